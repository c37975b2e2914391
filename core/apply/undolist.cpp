// How the list follows an undo: rows of files put back show their old names again.
#include "undo.h"

#include "folderrename.h"

#include "gather/folderscan.h"
#include "gather/openpaths.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace zorvane {

namespace {

// Each row by its file's absolute path; canonical takes each folder cell's absolute form.
QHash<QByteArray, int> rowsByPath(const FileTable &table, QHash<QByteArray, QByteArray> &canonical)
{
    QHash<QByteArray, int> rowAt;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QByteArray folder = table.cell(ColFolder, row);
        auto found = canonical.constFind(folder);
        if (found == canonical.cend())
            found = canonical.insert(folder, AddSlash(canonicalFolder(folder)));
        rowAt.insert(*found + table.cell(ColOldName, row) + table.cell(ColExtension, row), row);
    }
    return rowAt;
}

// Where each file the undo moved stands now, by its path when the undo began: the renames followed in
// their order, a file that went back through a temporary name moving twice. Every rename succeeded, so
// a file renamed from a path no earlier rename put one at stood there from the start. Only the files
// moved are kept, so an undo stopped early costs little however long the list.
QHash<QByteArray, QByteArray> endsOfMoves(const QList<QPair<QByteArray, QByteArray>> &renamedBack)
{
    QHash<QByteArray, QByteArray> startOf; // a moved file's path now -> its path at the start
    startOf.reserve(renamedBack.size());
    for (const auto &[now, was] : renamedBack) {
        const auto moved = startOf.constFind(now);
        QByteArray start = moved == startOf.cend() ? now : *moved;
        if (moved != startOf.cend())
            startOf.erase(moved);
        startOf.insert(was, std::move(start));
    }
    QHash<QByteArray, QByteArray> endOf;
    endOf.reserve(startOf.size());
    for (auto it = startOf.cbegin(); it != startOf.cend(); ++it)
        endOf.insert(it.value(), it.key());
    return endOf;
}

} // namespace

void restoreNamesInList(FileTable &table, const QList<QPair<QByteArray, QByteArray>> &renamedBack)
{
    if (renamedBack.isEmpty())
        return;
    // Folders go back first in an undo, and the files' paths are those under the old folders.
    followFolderUndo(table, renamedBack);
    const QHash<QByteArray, QByteArray> endOf = endsOfMoves(renamedBack);
    // The journal names files by absolute paths: each folder cell's absolute form, asked once.
    QHash<QByteArray, QByteArray> canonical;
    QByteArray path; // one buffer for every row's path
    for (int row = 0; row < table.rowCount(); ++row) {
        const QByteArray folder = table.cell(ColFolder, row);
        auto absolute = canonical.constFind(folder);
        if (absolute == canonical.cend())
            absolute = canonical.insert(folder, AddSlash(canonicalFolder(folder)));
        const QByteArrayView extension = table.cellView(ColExtension, row);
        path.truncate(0);
        path.append(*absolute).append(table.cellView(ColOldName, row)).append(extension);
        const auto end = endOf.constFind(path);
        if (end == endOf.cend())
            continue;
        const PathParts parts = splitPath(*end);
        if (parts.folder != *absolute)
            continue;
        table.setCell(ColOldName, row, parts.oldName);
        table.setCell(ColExtension, row, parts.extension); // a rename may have changed it
        table.setOutcome(row, RowOutcome::None);
    }
}

void clearUndoneCopies(FileTable &table, const QList<QByteArray> &sources)
{
    if (sources.isEmpty())
        return;
    const QSet<QByteArray> copied(sources.cbegin(), sources.cend());
    for (int row = 0; row < table.rowCount(); ++row) {
        if (copied.contains(table.path(row)))
            table.setOutcome(row, RowOutcome::None);
    }
}

bool listNamesFilesOf(const FileTable &table, const Journal &journal)
{
    QHash<QByteArray, QByteArray> canonical;
    const QHash<QByteArray, int> rowAt = rowsByPath(table, canonical);
    return std::any_of(journal.steps.cbegin(), journal.steps.cend(), [&rowAt](const JournalStep &step) {
        return rowAt.contains(step.source) || rowAt.contains(step.target);
    });
}

QList<QPair<QByteArray, QByteArray>> renamedBackOf(const Journal &journal)
{
    QList<QPair<QByteArray, QByteArray>> renamed;
    if (journal.kind != JournalKind::Rename)
        return renamed;
    for (const UndoneStep &undone : journal.undoneSteps) {
        const JournalStep &step = journal.steps[undone.step];
        if (undone.fromDetour)
            renamed.append({step.temporary, step.source});
        else if (!step.target.isEmpty())
            renamed.append({step.target, step.source});
    }
    return renamed;
}

} // namespace zorvane
