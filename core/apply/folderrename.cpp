#include "folderrename.h"

#include "fileops.h"
#include "gather/folderscan.h"
#include "gather/openpaths.h"
#include "gather/tempfile.h"
#include "list/displayname.h"
#include "list/errortext.h"

#include <QSet>

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>

namespace zorvane {

namespace {

qsizetype depthOf(const QByteArray &folder)
{
    return folder.count('/');
}

// The folder with its last name replaced: both end with '/'.
QByteArray renamedFolder(const QByteArray &folder, const QByteArray &newName)
{
    const qsizetype nameStart = folder.lastIndexOf('/', folder.size() - 2) + 1;
    return folder.first(nameStart) + newName + '/';
}

bool isFolder(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool entryExists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// Why a folder's rename failed, told right after it: the name taken, the folder gone, or the system's word.
QString failureReason(const QByteArray &source, const QByteArray &target, int error)
{
    if (entryExists(target))
        return QStringLiteral("目录名称已存在");
    if (!isFolder(source))
        return QStringLiteral("目录已不存在");
    return systemErrorText(error);
}

// Every folder the cells lie in, with each folder above it, each ending with '/'.
QSet<QByteArray> foldersOnPaths(const QSet<QByteArray> &cells)
{
    QSet<QByteArray> folders;
    for (const QByteArray &cell : cells) {
        for (qsizetype end = cell.indexOf('/'); end >= 0; end = cell.indexOf('/', end + 1))
            folders.insert(cell.first(end + 1));
    }
    return folders;
}

} // namespace

FolderPass::FolderPass(const QList<FolderRename> &renames)
    : m_renames(renames)
{
}

void FolderPass::run(JournalWriter *journal)
{
    // Folders of one depth do not lie in one another: their identities are taken together, and
    // renaming one changes the times of its parent only, a folder of the next level.
    for (qsizetype from = 0; from < m_renames.size();) {
        qsizetype to = from + 1;
        while (to < m_renames.size() && depthOf(m_renames[to].folder) == depthOf(m_renames[from].folder))
            ++to;
        renameLevel(from, to, journal);
        from = to;
    }
}

void FolderPass::renameLevel(qsizetype from, qsizetype to, JournalWriter *journal)
{
    struct Step {
        QByteArray source, target; // absolute, as the journal names them
        int index = -1;            // in the journal
    };
    QList<Step> steps;
    for (qsizetype i = from; i < to; ++i) {
        const FolderRename &rename = m_renames[i];
        // Only the folders above are resolved: the entry renamed is the one at this path.
        const QByteArray path = rename.folder.chopped(1);
        const QByteArray parent = AddSlash(canonicalFolder(folderOf(path)));
        Step step{parent + path.sliced(folderOf(path).size()), parent + rename.newName};
        if (journal) {
            JournalStep planned{step.source, step.target, {}, std::nullopt};
            planned.moved = stampOf(step.source, &planned.links);
            step.index = journal->plannedSteps();
            journal->plan(planned);
        }
        steps.append(step);
    }
    if (journal && !journal->flush())
        throw std::runtime_error(journal->errorText().toStdString());
    for (qsizetype i = from; i < to; ++i) {
        const Step &step = steps[i - from];
        const FolderRename &rename = m_renames[i];
        const QByteArray after = renamedFolder(rename.folder, rename.newName);
        const bool done = isFolder(step.source)
                && renameNoReplace(step.source, step.target, {}, journal ? journal->halvesOf(step.index) : RenameHalves());
        const int error = errno;
        if (journal)
            journal->setState(step.index, done ? StepState::Done : StepState::Failed);
        if (done)
            m_renamed.append({rename.folder, after});
        else
            m_failureLines.append(exactName(rename.folder) + QStringLiteral("-->") + exactName(after)
                                  + QStringLiteral(" 原因:") + failureReason(step.source, step.target, error));
    }
}

void followFolderMoves(FileTable &table, const FolderMoves &moves)
{
    for (const auto &[before, after] : moves)
        table.replaceFolder(before, after);
}

void followFolderUndo(FileTable &table, const QList<QPair<QByteArray, QByteArray>> &renamedBack)
{
    QSet<QByteArray> cells = table.distinctFolders();
    QSet<QByteArray> folders = foldersOnPaths(cells);
    for (const auto &[now, was] : renamedBack) {
        const QByteArray folder = AddSlash(now);
        if (!folders.contains(folder))
            continue;
        const QByteArray back = AddSlash(was);
        table.replaceFolder(folder, back);
        QSet<QByteArray> moved;
        for (const QByteArray &cell : std::as_const(cells))
            moved.insert(cell.startsWith(folder) ? back + cell.sliced(folder.size()) : cell);
        cells = moved;
        folders = foldersOnPaths(cells);
    }
}

QString folderRunSummary(const FolderPass &pass)
{
    QString text = QStringLiteral(", 转换 %1 个目录").arg(pass.renamed().size());
    if (!pass.failureLines().isEmpty())
        text += QStringLiteral(", %1 个目录失败").arg(pass.failureLines().size());
    return text;
}

} // namespace zorvane
