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

} // namespace

void restoreNamesInList(FileTable &table, const QList<QPair<QByteArray, QByteArray>> &renamedBack)
{
    if (renamedBack.isEmpty())
        return;
    // Folders go back first in an undo, and the files' paths are those under the old folders.
    followFolderUndo(table, renamedBack);
    // Follows each listed file through the undo's renames in their order: a file that went back
    // through a temporary name moves twice. The journal names files by absolute paths.
    QHash<QByteArray, QByteArray> canonical;
    QHash<QByteArray, int> rowAt = rowsByPath(table, canonical);
    QHash<int, QByteArray> moved;
    for (const auto &[now, was] : renamedBack) {
        const auto found = rowAt.constFind(now);
        if (found == rowAt.cend())
            continue;
        const int row = *found;
        rowAt.erase(found);
        rowAt.insert(was, row);
        moved.insert(row, was);
    }
    for (auto it = moved.cbegin(); it != moved.cend(); ++it) {
        const int row = it.key();
        const PathParts parts = splitPath(it.value());
        if (parts.folder != canonical.value(table.cell(ColFolder, row)))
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
