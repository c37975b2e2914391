#include "renameengine.h"

#include "applyorder.h"
#include "batchesahead.h"
#include "fileops.h"
#include "folderrename.h"
#include "gather/folderscan.h"
#include "gather/openpaths.h"
#include "tempfile.h"
#include "list/displayname.h"
#include "list/release.h"

#include <QHash>
#include <QSet>

#include <algorithm>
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
};

// What the run does next: a row settled without a file operation, or an operation.
struct Entry {
    int row;
    int operation; // -1 for a settled row
};

// One run over the rows.
class Run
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
        , m_groups(options.groups)
        , m_folders(mode == ApplyMode::Rename ? options.folders : nullptr)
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
                abandonOpenGroups();
                throw std::runtime_error(m_journal ? m_journal->errorText().toStdString() : "");
            }
            for (size_t i = batches[batch].first; i < batches[batch].second; ++i) {
                if (m_aside == 0 && m_openGroups == 0 && isCancelled(m_cancel)) {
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
            if (m_entries[i].operation < 0)
                continue;
            if (!m_ordered) // operations come in their numbers' order
                m_operations.push_back(plannedOperation(m_entries[i].row));
            Operation &operation = m_operations[size_t(m_entries[i].operation)];
            if (m_stampsAhead)
                operation.moved = stampOf(operation.source, &operation.links, &operation.mode);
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
        if (const int group = groupOf(entry.row); group >= 0) {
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
        if (!done && !operation.fallBackTo.isEmpty())
            renameNoReplace(operation.source, operation.fallBackTo);
        if (m_journal)
            m_journal->setState(entry.operation, done ? StepState::Done : StepState::Failed);
        if (!done)
            m_settled[size_t(entry.row)] = RowOutcome::FailedDuplicate;
        if (operation.finishesRow || !done)
            finishRow(entry.row, done ? RowOutcome::Success : RowOutcome::FailedDuplicate);
    }

    bool fileOperation(int index, const Operation &operation)
    {
        if (m_mode == ApplyMode::Rename)
            return renameNoReplace(operation.source, operation.target, operation.temporary);
        if (!copyMayReplace(operation) || (!mayReplace(index) && fileIdOf(operation.target)))
            return false;
        CopyRecord copy;
        if (!copyReplacing(operation.source, operation.target, operation.temporary, &copy.stamp,
                           m_journal ? &copy.hash : nullptr))
            return false;
        m_copied.insert(copiedKey(operation.target));
        if (groupOf(operation.row) >= 0)
            m_copyStamps.insert(index, copy.stamp);
        if (m_journal)
            m_journal->recordCopy(index, copy);
        return true;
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

    void finishRow(int row, RowOutcome outcome)
    {
        if (outcome == RowOutcome::Success && m_mode == ApplyMode::Rename)
            m_table.setRenamed(row, outcome);
        else
            m_table.setOutcome(row, outcome);
        if (outcome == RowOutcome::Success) {
            ++m_result.successCount;
        } else if (isFailure(outcome)) {
            const RowPaths paths = rowPaths(m_table, row, m_mode, m_targetFolder);
            m_result.failureLines.append(failureLine(paths.source, paths.target, outcome));
        }
        if (m_progress)
            m_progress(++m_rowsDone);
    }

    // Rows moved as one (ApplyOptions::groups): their operations run as usual, and each group keeps
    // what it has done so that a failed member takes the others back.
    struct GroupRun {
        int left = 0;            // file operations not yet performed
        int lastOperation = -1;  // copy mode: the only one that may replace a file
        bool started = false;
        bool failed = false;
        std::vector<int> done;   // operations carried out that finish a row
        std::vector<std::pair<int, RowOutcome>> rows; // outcomes waiting for the group's end
    };

    int groupOf(int row) const
    {
        return m_groups && size_t(row) < m_groups->size() ? (*m_groups)[size_t(row)] : -1;
    }

    void setUpGroups()
    {
        if (!m_groups)
            return;
        int count = 0;
        for (const int group : *m_groups)
            count = std::max(count, group + 1);
        m_groupRuns.resize(size_t(count));
        // Operations are numbered in the order the run performs them.
        for (const Entry &entry : m_entries) {
            if (const int group = groupOf(entry.row); entry.operation >= 0 && group >= 0) {
                ++m_groupRuns[size_t(group)].left;
                m_groupRuns[size_t(group)].lastOperation = entry.operation;
            }
        }
        // A row that fails before any file operation keeps its whole group from starting.
        for (int row = 0; row < int(m_settled.size()); ++row) {
            if (groupOf(row) >= 0 && isFailure(m_settled[size_t(row)]) && m_settled[size_t(row)] != RowOutcome::None)
                m_groupRuns[size_t(groupOf(row))].failed = true;
        }
    }

    bool mayReplace(int operation) const
    {
        const int group = groupOf(m_operations[size_t(operation)].row);
        return group < 0 || m_groupRuns[size_t(group)].lastOperation == operation;
    }

    void performInGroup(const Entry &entry, const Operation &operation, int group)
    {
        GroupRun &run = m_groupRuns[size_t(group)];
        if (!run.started) {
            run.started = true;
            ++m_openGroups;
        }
        RowOutcome outcome = RowOutcome::FailedDuplicate;
        if (run.failed || m_settled[size_t(entry.row)] != RowOutcome::None) {
            // A cycle's file waiting under its temporary name goes back to its own name.
            if (operation.role == StepRole::FromTemporary && m_settled[size_t(entry.row)] == RowOutcome::None)
                renameNoReplace(operation.source, operation.fallBackTo);
            if (m_journal)
                m_journal->setState(entry.operation, StepState::Failed);
        } else {
            if (operation.fallBackTo.isEmpty())
                makeOwnerWritable(operation.source, operation.mode);
            const bool done = fileOperation(entry.operation, operation);
            if (!done && !operation.fallBackTo.isEmpty())
                renameNoReplace(operation.source, operation.fallBackTo);
            if (m_journal)
                m_journal->setState(entry.operation, done ? StepState::Done : StepState::Failed);
            if (done) {
                outcome = RowOutcome::Success;
                if (operation.finishesRow)
                    run.done.push_back(entry.operation);
            }
        }
        if (outcome != RowOutcome::Success)
            m_settled[size_t(entry.row)] = RowOutcome::FailedDuplicate;
        if (operation.finishesRow || outcome != RowOutcome::Success)
            holdOutcome(run, entry.row, outcome);
        if (outcome != RowOutcome::Success && !run.failed)
            takeBack(run);
        if (--run.left == 0)
            endGroup(run);
    }

    static void holdOutcome(GroupRun &run, int row, RowOutcome outcome)
    {
        for (auto &held : run.rows) {
            if (held.first == row) {
                held.second = outcome;
                return;
            }
        }
        run.rows.emplace_back(row, outcome);
    }

    // A member failed: the members carried out go back, last first, and read a failure. One that
    // cannot go back (its old name taken meanwhile) stays where it is and reads its success.
    void takeBack(GroupRun &run)
    {
        run.failed = true;
        for (auto it = run.done.rbegin(); it != run.done.rend(); ++it) {
            if (!undoOperation(*it))
                continue;
            if (m_journal)
                m_journal->setState(*it, StepState::Failed);
            holdOutcome(run, m_operations[size_t(*it)].row, RowOutcome::FailedDuplicate);
        }
        run.done.clear();
    }

    bool undoOperation(int index)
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

    void endGroup(GroupRun &run)
    {
        --m_openGroups;
        for (const auto &[row, outcome] : run.rows)
            finishRow(row, outcome);
        run.rows = {};
        run.done = {};
    }

    // The journal failed between two batches: groups under way go back before the run ends.
    void abandonOpenGroups()
    {
        for (GroupRun &run : m_groupRuns) {
            if (!run.started || run.left == 0)
                continue;
            takeBack(run);
            run.left = 0;
            endGroup(run);
        }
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
    const std::vector<int> *m_groups;
    FolderPass *const m_folders;
    std::vector<GroupRun> m_groupRuns;
    int m_openGroups = 0;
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
    Run run(table, mode, targetFolder, result, options);
    run.execute(progress);
    // Its paths, two a row, are freed on another thread: the caller has no reason to wait for it.
    releaseInBackground(run.takeOperations());
}

QString failureLine(const QByteArray &source, const QByteArray &target, RowOutcome outcome)
{
    return exactName(source) + QStringLiteral("-->") + exactName(target) + QStringLiteral(" 原因:")
            + QString::fromUtf8(resultText(outcome));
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
