#include "renameengine.h"

#include "fileops.h"
#include "global.h"

#include <QSet>

namespace zorvane {

namespace {

// The two paths of a row: where its file is, and where the run puts it.
struct RowPaths {
    QByteArray source;
    QByteArray target;
};

RowPaths rowPaths(const FileTable &table, int row, ApplyMode mode, const QByteArray &targetFolder)
{
    const QByteArray folder = mode == ApplyMode::Rename ? table.cell(ColFolder, row) : targetFolder;
    return {table.path(row),
            folder + table.cell(ColNewName, row) + table.cell(ColExtension, row)};
}

bool isFailure(RowOutcome outcome)
{
    return outcome != RowOutcome::Success && outcome != RowOutcome::Unchanged;
}

// The files a copy run must not replace, known by identity so that another spelling of a path
// (a link in the chosen folder's path, a doubled '/') is no way round.
QSet<FileId> listedFiles(const FileTable &table)
{
    QSet<FileId> files;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (const std::optional<FileId> id = fileIdOf(table.path(row)))
            files.insert(*id);
    }
    return files;
}

// One run's walk over the rows.
class Run
{
public:
    Run(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, ApplyResult &result)
        : m_table(table)
        , m_mode(mode)
        , m_targetFolder(mode == ApplyMode::Copy ? AddSlash(targetFolder) : QByteArray())
        , m_result(result)
    {
        if (mode == ApplyMode::Copy)
            m_sources = listedFiles(table);
    }

    void applyRow(int row)
    {
        const QByteArray newName = m_table.cell(ColNewName, row);
        const RowPaths paths = rowPaths(m_table, row, m_mode, m_targetFolder);
        const RowOutcome outcome = outcomeOf(newName, m_table.cell(ColExtension, row), paths);
        m_table.setOutcome(row, outcome);
        if (outcome == RowOutcome::Success) {
            ++m_result.successCount;
            if (m_mode == ApplyMode::Rename)
                m_table.setCell(ColOldName, row, newName);
        } else if (isFailure(outcome)) {
            m_result.failureLines.append(failureLine(paths.source, paths.target, outcome));
        }
    }

private:
    RowOutcome outcomeOf(const QByteArray &newName, const QByteArray &extension, const RowPaths &paths)
    {
        if (newName.isEmpty())
            return RowOutcome::Unchanged;
        if (!isPlainFileName(newName, extension))
            return RowOutcome::FailedDuplicate;
        if (paths.source == paths.target)
            return RowOutcome::Unchanged;
        if (m_mode == ApplyMode::Copy && !copyMayReplace(paths))
            return RowOutcome::FailedDuplicate;
        makeOwnerWritable(paths.source);
        return fileOperation(paths) ? RowOutcome::Success : RowOutcome::FailedDuplicate;
    }

    // A copy replaces a file that stood in the target folder before, but never an earlier copy of
    // this run, a file listed for this run (its own copy would then take the replaced content), or a
    // file the user may not write.
    bool copyMayReplace(const RowPaths &paths) const
    {
        if (m_copied.contains(paths.target))
            return false;
        const std::optional<FileId> id = fileIdOf(paths.target);
        if (!id)
            return true;
        const bool ownSource = id == fileIdOf(paths.source);
        return (ownSource || !m_sources.contains(*id)) && !isWriteProtected(paths.target);
    }

    bool fileOperation(const RowPaths &paths)
    {
        if (m_mode == ApplyMode::Rename)
            return renameNoReplace(paths.source, paths.target);
        if (!copyReplacing(paths.source, paths.target))
            return false;
        m_copied.insert(paths.target);
        return true;
    }

    FileTable &m_table;
    const ApplyMode m_mode;
    const QByteArray m_targetFolder;
    ApplyResult &m_result;
    QSet<QByteArray> m_copied; // targets this run has written
    QSet<FileId> m_sources;    // copy mode: the files the list names
};



} // namespace

void ApplyNewNames(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, ApplyResult &result,
                   const ProgressCallback &progress)
{
    result = {};
    Run run(table, mode, targetFolder, result);
    const int rows = table.rowCount();
    for (int row = 0; row < rows; ++row) {
        run.applyRow(row);
        if (progress)
            progress(row + 1);
    }
}

QByteArray failureLine(const QByteArray &source, const QByteArray &target, RowOutcome outcome)
{
    return source + "-->" + target + " 原因:" + resultText(outcome);
}

QString summaryText(int successCount)
{
    return QStringLiteral("成功替换 %1 个文件").arg(successCount);
}

bool isPlainFileName(const QByteArray &newName, const QByteArray &extension)
{
    const QByteArray name = newName + extension;
    return !name.contains('/') && !name.contains('\0') && name != "." && name != "..";
}

} // namespace zorvane
