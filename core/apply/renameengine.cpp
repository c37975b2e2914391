#include "renameengine.h"

#include "applyorder.h"
#include "batchesahead.h"
#include "failurereason.h"
#include "fileops.h"
#include "folderrename.h"
#include "rowgroups.h"
#include "gather/folderscan.h"
#include "gather/openpaths.h"
#include "gather/tempfile.h"
#include "list/displayname.h"
#include "list/release.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <unistd.h>
#include <vector>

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
            folder + table.cell(ColNewName, row) + table.targetExtension(row).toByteArray()};
}

// A folder, a name and an extension as one path, in one allocation.
QByteArray joinedPath(QByteArrayView folder, QByteArrayView name, QByteArrayView extension)
{
    QByteArray path;
    path.reserve(folder.size() + name.size() + extension.size());
    return path.append(folder).append(name).append(extension);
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

// One file operation of a run, and what is known of it before it is made. Paths are absolute and
// canonical, so the journal names these files wherever undo runs.
struct Operation {
    int row;
    QByteArray source;
    QByteArray target;
    QByteArray temporary;   // see JournalStep
    bool finishesRow = true; // false for the step of a cycle's file into its temporary name
    QByteArray fallBackTo;  // where the file goes back when this step fails
    std::optional<FileStamp> moved; // rename: the row's file, as it was before the run
    quint32 links = 0;
    StepRole role = StepRole::Direct;
    quint32 mode = 0; // rename: the source's mode as planned, 0 when it was not there
    // Plain rename runs: the file is looked at again as the step runs, as an earlier step of the run
    // may put it under the source only then (a chain c→e, e→d within the run).
    bool lookAgain = false;
};

// What the run does next: a row settled without a file operation, or an operation.
struct Entry {
    int row;
    int operation; // -1 for a settled row
};

// One run over the rows.
class Run final : private GroupedRun
{
public:
    Run(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, ApplyResult &result,
        const ApplyOptions &options)
        : m_table(table)
        , m_mode(mode)
        , m_targetFolder(mode == ApplyMode::Copy ? AddSlash(targetFolder) : QByteArray())
        , m_result(result)
        , m_journal(options.journal)
        , m_cancel(options.cancel)
        , m_runTag(newRunTag())
        , m_ordered(options.ordered && mode == ApplyMode::Rename)
        , m_stampsAhead(mode == ApplyMode::Rename && !m_ordered)
        , m_folders(mode == ApplyMode::Rename ? options.folders : nullptr)
        , m_rowGroups(options.groups, *this)
    {
        if (mode == ApplyMode::Copy) {
            m_sources = listedFiles(table);
            m_targetCase = folderCaseRule(m_targetFolder);
            if (m_targetCase != CaseRule::Exact)
                m_sourceKeys = listedPathKeys(table);
        }
        planRows();
        if (m_ordered) {
            orderOperations();
            m_operationCount = m_operations.size(); // with the steps of cycles through a temporary name
        } else {
            m_entries = m_rowOrder;
        }
        setUpGroups();
    }

    void execute(const ProgressCallback &progress)
    {
        m_progress = progress;
        const int folderSteps = m_folders ? m_folders->steps() : 0;
        if (m_operationCount == 0 && folderSteps == 0)
            m_journal = nullptr; // a run that touches no file keeps the last run's journal for undo
        if (m_journal && !m_journal->start(m_mode == ApplyMode::Copy ? JournalKind::Copy : JournalKind::Rename,
                                           int(m_operationCount) + folderSteps))
            throw std::runtime_error(m_journal->errorText().toStdString());
        const auto batches = doublingBatches(m_entries.size(), firstBatch, largestBatch);
        // A copy looks at its target just before the batch; renames are prepared on another thread.
        BatchesAhead ahead(batches, [this](size_t from, size_t to) { return prepare(from, to); },
                           m_mode == ApplyMode::Rename);
        for (size_t batch = 0; batch < batches.size() && !m_result.cancelled; ++batch) {
            // Batches are prepared ahead, so the journal may have gone since this one was written.
            const bool prepared = ahead.waitFor(batch);
            if (!prepared || (m_journal && !m_journal->stillAtPath())) {
                ahead.stop();
                if (prepared)
                    m_journal->flush(); // fails, and says why
                m_rowGroups.abandonOpenGroups();
                throw std::runtime_error(m_journal ? m_journal->errorText().toStdString() : "");
            }
            for (size_t i = batches[batch].first; i < batches[batch].second; ++i) {
                if (m_aside == 0 && m_rowGroups.openCount() == 0 && isCancelled(m_cancel)) {
                    ahead.stop();
                    leaveUndone(i);
                    break;
                }
                perform(m_entries[i]);
            }
        }
        ahead.stop(); // the journal is the folders' once no batch is being prepared
        if (m_folders && !m_result.cancelled)
            m_folders->run(m_journal);
        if (m_mode == ApplyMode::Copy && !m_copied.isEmpty())
            syncFileSystemOf(m_targetFolder); // published copies must not come back empty after a power cut
        if (m_journal)
            m_journal->finish();
    }

    std::vector<Operation> takeOperations() { return std::move(m_operations); }

private:
    // The journal grows in batches, each on the disk before its first file operation; batches
    // double so that short runs start at once and long ones wait for the disk only a few times.
    static constexpr size_t firstBatch = 64;
    static constexpr size_t largestBatch = 32768;

    void planRows()
    {
        const int rows = m_table.rowCount();
        m_settled.assign(size_t(rows), RowOutcome::None);
        m_rowOrder.reserve(size_t(rows));
        // Room for every operation from the start: an unordered run's operations are made while their
        // batch is prepared, on another thread, and must never move the ones the run is performing.
        m_operations.reserve(size_t(rows));
        QSet<FileId> ownFiles; // ordered runs: the files rows before have taken, by identity
        QSet<QByteArray> ownNames; // and by name, where identities are not stable (FUSE, exFAT)
        PathKeys sourceKeys{folderCaseRule};
        for (int row = 0; row < rows; ++row) {
            const QByteArrayView newName = m_table.cellView(ColNewName, row);
            RowOutcome settled = RowOutcome::None;
            if (newName.isEmpty())
                settled = RowOutcome::Unchanged;
            else if (!isPlainFileName(newName, m_table.targetExtension(row)))
                settled = RowOutcome::FailedDuplicate;
            else if (targetIsSource(row))
                settled = RowOutcome::Unchanged;
            if (settled == RowOutcome::None && m_ordered)
                settled = planOrdered(row, ownFiles, ownNames, sourceKeys);
            m_settled[size_t(row)] = settled;
            if (settled != RowOutcome::None) {
                m_rowOrder.push_back({row, -1});
                continue;
            }
            m_rowOrder.push_back({row, int(m_operationCount++)});
        }
    }

    // An ordered run looks at each file in the plan: its operations are made here, with the stamps
    // that order them.
    RowOutcome planOrdered(int row, QSet<FileId> &ownFiles, QSet<QByteArray> &ownNames, PathKeys &sourceKeys)
    {
        Operation operation = plannedOperation(row);
        operation.moved = stampOf(operation.source, &operation.links, &operation.mode);
        // An ordered run moves each file once: a file listed twice would be moved back and forth by
        // steps that undo each other.
        if (operation.moved) {
            const bool newFile = insertNew(ownFiles, FileId{operation.moved->device, operation.moved->inode});
            const bool newName = insertNew(ownNames, sourceKeys.key(operation.source));
            if (!newFile || !newName)
                return RowOutcome::FailedDuplicate;
        }
        m_operations.push_back(std::move(operation));
        return RowOutcome::None;
    }

    // A row's operation, its paths built (ordered runs need them in the plan, the others build them
    // when their batch is prepared: for a rename on the preparing thread, while the batch before is
    // renamed).
    Operation plannedOperation(int row)
    {
        Operation operation{row, canonicalSource(row), {}, {}, true, {}, {}, 0, StepRole::Direct};
        const QByteArray folder = canonical(m_mode == ApplyMode::Rename ? m_table.cell(ColFolder, row)
                                                                        : m_targetFolder);
        operation.target =
                joinedPath(folder, m_table.cellView(ColNewName, row), m_table.targetExtension(row));
        if (m_mode == ApplyMode::Copy || differInCaseOnly(operation.source, operation.target))
            operation.temporary = newTemporaryName(folder);
        return operation;
    }

    // The row's target path is its source path: both name one folder (a '/' ends each folder, and
    // names hold none) and the names agree.
    bool targetIsSource(int row) const
    {
        if (m_mode == ApplyMode::Copy && m_table.cellView(ColFolder, row) != QByteArrayView(m_targetFolder))
            return false;
        return m_table.cellView(ColOldName, row) == m_table.cellView(ColNewName, row)
               && m_table.cellView(ColExtension, row) == m_table.targetExtension(row);
    }

    template <typename T>
    static bool insertNew(QSet<T> &set, const T &id)
    {
        const qsizetype before = set.size();
        set.insert(id);
        return set.size() > before;
    }

    QByteArray canonical(const QByteArray &folder)
    {
        auto found = m_canonicalFolders.constFind(folder);
        if (found == m_canonicalFolders.cend())
            found = m_canonicalFolders.insert(folder, AddSlash(canonicalFolder(folder)));
        return *found;
    }

    QByteArray canonicalSource(int row)
    {
        return joinedPath(canonical(m_table.cell(ColFolder, row)), m_table.cellView(ColOldName, row),
                          m_table.cellView(ColExtension, row));
    }

    QByteArray newTemporaryName(const QByteArray &folder)
    {
        return temporaryName(folder, m_runTag, m_temporaries++);
    }

    // Rows without a file operation first, then the renames in an order in which they can succeed.
    void orderOperations()
    {
        QList<Move> moves;
        moves.reserve(qsizetype(m_operations.size()));
        for (const Operation &operation : m_operations)
            moves.append({operation.source, operation.target});
        std::vector<Operation> rowOperations;
        rowOperations.swap(m_operations);
        for (const Entry &entry : m_rowOrder) {
            if (entry.operation < 0)
                m_entries.push_back(entry);
        }
        QHash<int, QByteArray> aside; // per row of a cycle: where its file steps aside
        for (const OrderedStep &step : orderMoves(moves, folderCaseRule)) {
            Operation operation = rowOperations[size_t(step.move)];
            if (step.kind == OrderedStep::IntoTemporary) {
                operation.target = newTemporaryName(folderOf(operation.source));
                operation.temporary.clear();
                operation.finishesRow = false;
                operation.role = StepRole::IntoTemporary;
                aside.insert(operation.row, operation.target);
            } else if (step.kind == OrderedStep::FromTemporary) {
                operation.fallBackTo = operation.source;
                operation.source = aside.value(operation.row);
                operation.temporary.clear();
                operation.role = StepRole::FromTemporary;
            }
            m_entries.push_back({operation.row, int(m_operations.size())});
            m_operations.push_back(operation);
        }
    }

    // Makes the entries [from, to) ready: a rename's file is looked at (unless the plan did), and
    // every step is in the journal on the disk before the first of them is made.
    bool prepare(size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i) {
            if (m_entries[i].operation < 0) {
                noteMissingFile(m_entries[i].row);
                continue;
            }
            if (!m_ordered) // operations come in their numbers' order
                m_operations.push_back(plannedOperation(m_entries[i].row));
            Operation &operation = m_operations[size_t(m_entries[i].operation)];
            if (m_stampsAhead) {
                operation.moved = stampOf(operation.source, &operation.links, &operation.mode);
                operation.lookAgain = !operation.moved || m_plannedTargets.contains(operation.source);
                m_plannedTargets.insert(operation.target);
            }
            if (!m_journal)
                continue;
            JournalStep step{operation.source, operation.target, operation.temporary, std::nullopt,
                             operation.moved, operation.links, operation.role};
            if (m_mode == ApplyMode::Copy)
                step.replaced = stampOf(operation.target);
            m_journal->plan(step);
        }
        return !m_journal || m_journal->flush();
    }

    // A row left alone reads "保持不变" only while its file is there: a list gone out of date (its files
    // renamed or undone elsewhere) names files that are not, and such rows say so.
    void noteMissingFile(int row)
    {
        if (m_settled[size_t(row)] != RowOutcome::Unchanged)
            return;
        const QByteArray path = m_table.path(row);
        if (!path.isEmpty() && !fileIdOf(path)) // a blank row names no file
            m_settled[size_t(row)] = RowOutcome::SourceMissing;
    }

    // The rows from entry index `from` on are not run: a cancel point has no file of a cycle aside,
    // so each of them is still untouched.
    void leaveUndone(size_t from)
    {
        m_result.cancelled = true;
        for (size_t i = from; i < m_entries.size(); ++i) {
            const Entry &entry = m_entries[i];
            const bool planned = entry.operation >= 0 && m_journal && entry.operation < m_journal->plannedSteps();
            if (planned)
                m_journal->setState(entry.operation, StepState::Failed);
            // an operation not made yet is a whole row's
            if (entry.operation < 0 || size_t(entry.operation) >= m_operations.size()
                || m_operations[size_t(entry.operation)].finishesRow)
                m_table.setOutcome(entry.row, RowOutcome::NotRun);
        }
    }

    void perform(const Entry &entry)
    {
        if (entry.operation < 0) {
            finishRow(entry.row, m_settled[size_t(entry.row)]);
            return;
        }
        const Operation &operation = m_operations[size_t(entry.operation)];
        if (!operation.finishesRow)
            ++m_aside;
        else if (!operation.fallBackTo.isEmpty())
            --m_aside;
        if (const int group = m_rowGroups.groupOf(entry.row); group >= 0) {
            performInGroup(entry, operation, group);
            return;
        }
        if (m_settled[size_t(entry.row)] != RowOutcome::None) {
            // a cycle's file that could not step aside stays where it is
            if (m_journal)
                m_journal->setState(entry.operation, StepState::Failed);
            return;
        }
        if (operation.fallBackTo.isEmpty())
            makeOwnerWritable(operation.source, operation.mode);
        const bool done = fileOperation(entry.operation, operation);
        if (!done)
            noteFailureReason(entry.row, operation);
        if (!done && !operation.fallBackTo.isEmpty())
            renameNoReplace(operation.source, operation.fallBackTo);
        if (m_journal)
            m_journal->setState(entry.operation, done ? StepState::Done : StepState::Failed);
        if (!done)
            m_settled[size_t(entry.row)] = RowOutcome::FailedDuplicate;
        if (operation.finishesRow || !done)
            finishRow(entry.row, done ? RowOutcome::Success : RowOutcome::FailedDuplicate);
    }

    // Right after a failed file operation, while errno still tells its error.
    void noteFailureReason(int row, const Operation &operation)
    {
        const QString reason = operationFailureReason(operation.source, operation.target, errno);
        if (!reason.isEmpty())
            m_table.setFailureReason(row, reason);
    }

    bool fileOperation(int index, const Operation &operation)
    {
        errno = 0; // a copy refused before any call to the system leaves no error of its own
        if (m_mode == ApplyMode::Rename) {
            if (operation.lookAgain)
                lookAgain(index);
            return renameNoReplace(operation.source, operation.target, operation.temporary,
                                   m_journal ? m_journal->halvesOf(index) : RenameHalves());
        }
        if (!copyMayReplace(operation) || (!mayReplace(index) && fileIdOf(operation.target)))
            return false;
        CopyRecord copy;
        if (!copyReplacing(operation.source, operation.target, operation.temporary, &copy.stamp,
                           m_journal ? &copy.hash : nullptr))
            return false;
        m_copied.insert(copiedKey(operation.target));
        if (m_rowGroups.groupOf(operation.row) >= 0)
            m_copyStamps.insert(index, copy.stamp);
        if (m_journal)
            m_journal->recordCopy(index, copy);
        return true;
    }

    // The step's file as it is now, recorded before the step where the plan saw another or none, so
    // that undo knows the very file this step moves.
    void lookAgain(int index)
    {
        Operation &operation = m_operations[size_t(index)];
        quint32 links = 0, mode = 0;
        const std::optional<FileStamp> now = stampOf(operation.source, &links, &mode);
        if (!now || (now == operation.moved && links == operation.links))
            return;
        operation.moved = now;
        operation.links = links;
        operation.mode = mode;
        if (m_journal)
            m_journal->recordMoved(index, *now, links);
    }

    // A copy replaces a file that stood in the target folder before, but never an earlier copy of
    // this run, a file listed for this run (its own copy would then take the replaced content), or a
    // file the user may not write.
    bool copyMayReplace(const Operation &operation) const
    {
        if (m_copied.contains(copiedKey(operation.target)))
            return false;
        const std::optional<FileId> id = fileIdOf(operation.target);
        if (!id)
            return true;
        // FUSE gives each spelling of a name its own inode number, so there the names must tell. This
        // holds a copy onto its own source under another letter case too: the source would be
        // replaced while it is read (which brings exfat-fuse down), and change its name.
        if (m_targetCase != CaseRule::Exact && m_sourceKeys.contains(copiedKey(operation.target)))
            return false;
        const bool ownSource = id == fileIdOf(operation.source);
        return (ownSource || !m_sources.contains(*id)) && !isWriteProtected(operation.target);
    }

    // Paths compared the way the target folder compares names.
    QByteArray copiedKey(const QByteArray &target) const
    {
        return m_pathKeys.key(target);
    }

    QSet<QByteArray> listedPathKeys(const FileTable &table)
    {
        QSet<QByteArray> keys;
        for (int row = 0; row < table.rowCount(); ++row)
            keys.insert(copiedKey(canonicalSource(row)));
        return keys;
    }

    void finishRow(int row, RowOutcome outcome) override
    {
        if (outcome == RowOutcome::Success && m_mode == ApplyMode::Rename)
            m_table.setRenamed(row, outcome);
        else
            m_table.setOutcome(row, outcome);
        if (outcome == RowOutcome::Success) {
            ++m_result.successCount;
        } else if (isFailure(outcome)) {
            const RowPaths paths = rowPaths(m_table, row, m_mode, m_targetFolder);
            m_result.failureLines.append(
                    failureLine(paths.source, paths.target, outcome, m_table.failureReason(row)));
        }
        if (m_progress)
            m_progress(++m_rowsDone);
    }

    void setUpGroups()
    {
        for (const Entry &entry : m_entries) {
            if (entry.operation >= 0)
                m_rowGroups.addOperation(entry.row, entry.operation);
        }
        for (int row = 0; row < int(m_settled.size()); ++row) {
            if (isFailure(m_settled[size_t(row)]) && m_settled[size_t(row)] != RowOutcome::None)
                m_rowGroups.failBeforeStart(row);
        }
    }

    bool mayReplace(int operation) const
    {
        return m_rowGroups.mayReplace(m_operations[size_t(operation)].row, operation);
    }

    void performInGroup(const Entry &entry, const Operation &operation, int group)
    {
        const bool groupFailed = m_rowGroups.start(group);
        RowOutcome outcome = RowOutcome::FailedDuplicate;
        if (groupFailed || m_settled[size_t(entry.row)] != RowOutcome::None) {
            // A cycle's file waiting under its temporary name goes back to its own name.
            if (operation.role == StepRole::FromTemporary && m_settled[size_t(entry.row)] == RowOutcome::None)
                renameNoReplace(operation.source, operation.fallBackTo);
            if (m_journal)
                m_journal->setState(entry.operation, StepState::Failed);
        } else {
            if (operation.fallBackTo.isEmpty())
                makeOwnerWritable(operation.source, operation.mode);
            const bool done = fileOperation(entry.operation, operation);
            if (!done)
                noteFailureReason(entry.row, operation);
            if (!done && !operation.fallBackTo.isEmpty())
                renameNoReplace(operation.source, operation.fallBackTo);
            if (m_journal)
                m_journal->setState(entry.operation, done ? StepState::Done : StepState::Failed);
            if (done)
                outcome = RowOutcome::Success;
        }
        if (outcome != RowOutcome::Success)
            m_settled[size_t(entry.row)] = RowOutcome::FailedDuplicate;
        m_rowGroups.settle(group, entry.row, entry.operation, outcome, operation.finishesRow);
    }

    bool undoOperation(int index) override
    {
        const Operation &operation = m_operations[size_t(index)];
        if (m_mode == ApplyMode::Rename) {
            const QByteArray &home = operation.fallBackTo.isEmpty() ? operation.source : operation.fallBackTo;
            return renameNoReplace(operation.target, home, operation.temporary);
        }
        // Only the group's last operation may replace a file, and it is never taken back: a copy
        // taken back replaced nothing and is removed only while it is the copy this run wrote.
        const auto written = m_copyStamps.constFind(index);
        if (written == m_copyStamps.cend() || stampOf(operation.target) != *written
            || ::unlink(operation.target.constData()) != 0)
            return false;
        m_copied.remove(copiedKey(operation.target));
        return true;
    }

    int rowOfOperation(int operation) const override
    {
        return m_operations[size_t(operation)].row;
    }

    void markFailed(int operation) override
    {
        if (m_journal)
            m_journal->setState(operation, StepState::Failed);
    }

    FileTable &m_table;
    const ApplyMode m_mode;
    const QByteArray m_targetFolder;
    ApplyResult &m_result;
    JournalWriter *m_journal;
    const CancelFlag *m_cancel;
    int m_aside = 0; // files of cycles waiting under their temporary name
    const QByteArray m_runTag;
    const bool m_ordered;
    const bool m_stampsAhead; // the rename's files are looked at while batches are prepared, not in the plan
    FolderPass *const m_folders;
    RowGroups m_rowGroups;
    QHash<int, FileStamp> m_copyStamps; // copy mode: what grouped operations wrote
    QHash<QByteArray, QByteArray> m_canonicalFolders; // folder cells as the journal names them
    int m_temporaries = 0;
    ProgressCallback m_progress;
    int m_rowsDone = 0;

    std::vector<RowOutcome> m_settled; // per row: its outcome once known without (more) file operations
    std::vector<Entry> m_rowOrder;
    std::vector<Entry> m_entries;
    std::vector<Operation> m_operations;
    size_t m_operationCount = 0; // planned, made or not

    QSet<QByteArray> m_copied; // targets this run has written
    QSet<QByteArray> m_plannedTargets; // plain rename runs: the targets of the steps prepared so far
    QSet<FileId> m_sources;    // copy mode: the files the list names
    QSet<QByteArray> m_sourceKeys; // and their paths, where the target folder ignores letter case
    CaseRule m_targetCase = CaseRule::Exact;
    mutable PathKeys m_pathKeys{[this](const QByteArray &) { return m_targetCase; }};
};

} // namespace

void ApplyNewNames(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, ApplyResult &result,
                   const ProgressCallback &progress, const ApplyOptions &options)
{
    result = {};
    table.clearFailureReasons();
    Run run(table, mode, targetFolder, result, options);
    run.execute(progress);
    // Its paths, two a row, are freed on another thread: the caller has no reason to wait for it.
    releaseInBackground(run.takeOperations());
}

QString failureLine(const QByteArray &source, const QByteArray &target, RowOutcome outcome, const QString &reason)
{
    const QString line = exactName(source) + QStringLiteral("-->") + exactName(target) + QStringLiteral(" 原因:")
            + QString::fromUtf8(resultText(outcome));
    return reason.isEmpty() ? line : line + QStringLiteral(" (") + reason + u')';
}

QString summaryText(int successCount)
{
    return QStringLiteral("成功替换 %1 个文件").arg(successCount);
}

bool isPlainFileName(QByteArrayView newName, QByteArrayView extension)
{
    const auto plainPart = [](QByteArrayView part) { return !part.contains('/') && !part.contains('\0'); };
    const qsizetype size = newName.size() + extension.size();
    const auto onlyDots = [](QByteArrayView part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c == '.'; });
    };
    const bool dots = size > 0 && size <= 2 && onlyDots(newName) && onlyDots(extension); // "." or ".."
    return plainPart(newName) && plainPart(extension) && !dots;
}

} // namespace zorvane
