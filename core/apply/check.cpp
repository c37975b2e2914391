#include "check.h"

#include "applyorder.h"
#include "fileops.h"
#include "gather/folderscan.h"
#include "gather/foldersnapshot.h"
#include "list/nameindex.h"

#include <QHash>
#include <QSet>

#include <climits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorvane {

namespace {

// Blank after trimming: only characters of code 0 to 32, which are single bytes in UTF-8.
bool isBlank(const QByteArray &text)
{
    for (const char c : text) {
        if (uchar(c) > 32)
            return false;
    }
    return true;
}

bool isProblem(RowOutcome outcome)
{
    return outcome != RowOutcome::Runnable && outcome != RowOutcome::ReplacesFile
            && outcome != RowOutcome::Unchanged;
}

bool ownedByUser(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && st.st_uid == ::geteuid();
}

// The folders a check reads, each listed once, with whether a run may write into them.
class Folders
{
public:
    explicit Folders(FolderSnapshots *shared)
        : m_shared(shared)
    {
    }

    int indexOf(const QByteArray &folder)
    {
        // Rows of one folder mostly follow each other.
        if (m_last >= 0 && m_snapshots[size_t(m_last)]->folder() == folder)
            return m_last;
        const auto found = m_index.constFind(folder);
        if (found != m_index.cend())
            return m_last = found.value();
        m_last = int(m_snapshots.size());
        m_snapshots.push_back(m_shared ? m_shared->get(folder) : std::make_shared<const FolderSnapshot>(folder));
        m_writable.push_back(::access(folder.isEmpty() ? "." : folder.constData(), W_OK) == 0);
        m_index.insert(folder, m_last);
        return m_last;
    }

    const FolderSnapshot &operator[](int index) const { return *m_snapshots[size_t(index)]; }
    bool writable(int index) const { return m_writable[size_t(index)]; }
    int count() const { return int(m_snapshots.size()); }

private:
    FolderSnapshots *m_shared;
    std::vector<std::shared_ptr<const FolderSnapshot>> m_snapshots;
    std::vector<bool> m_writable;
    QHash<QByteArray, int> m_index;
    int m_last = -1;
};

// What a row would do: put the file of one name at another, both numbered among the names of the
// target folder that the rows meet (MetNames), so as that folder compares names. In copy mode the
// source is numbered only for a file of that folder. The names' bytes stay in the row's cells.
struct RowPlan {
    int folder = -1;    // set for every row the run makes a file operation for
    int source = -1;
    int target = -1;
    bool blank = false; // a blank new name: a run may carry it out, the check warns all the same
};

// One name of a folder as the rows of a run meet it; a byte, as a large folder has a million.
struct NameState {
    bool existed : 1 = false;   // a file stood there when checked
    bool present : 1 = false;   // a file stands there at this point of the run
    bool movedAway : 1 = false; // a runnable row moves its file from there
    bool copied : 1 = false;    // copy mode: a copy of the run was written there
    quint8 targets : 2 = 0;     // rows that put their file there, counted up to two

    static NameState there(bool there)
    {
        NameState state;
        state.existed = state.present = there;
        return state;
    }
};
static_assert(sizeof(NameState) == 1);

// The names of one folder that rows meet, numbered, with their states: an entry of the folder by its
// number in the folder's snapshot, any other name after those, so that only names the folder lacks
// are stored again.
class MetNames
{
public:
    int numberOf(const FolderSnapshot &folder, const QByteArray &name, const QByteArray &key)
    {
        if (m_states.empty())
            m_states.assign(size_t(folder.keyCount()), NameState::there(true));
        const int entry = folder.keyNumber(key);
        if (entry >= 0)
            return entry;
        const int number = folder.keyCount() + m_others.insert(key);
        if (number == int(m_states.size())) {
            const bool there = folder.holds(name, key); // a folder that could not be listed is asked
            m_states.push_back(NameState::there(there));
        }
        return number;
    }
    NameState &operator[](int number) { return m_states[size_t(number)]; }

private:
    NameIndex m_others;
    std::vector<NameState> m_states;
};

class Check
{
public:
    Check(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, bool ordered, FolderSnapshots *snapshots)
        : m_table(table)
        , m_mode(mode)
        , m_ordered(ordered && mode == ApplyMode::Rename)
        , m_targetFolder(mode == ApplyMode::Copy ? AddSlash(targetFolder) : QByteArray())
        , m_folders(snapshots)
        , m_plans(size_t(table.rowCount()))
    {
    }

    CheckCounts run(const ProgressCallback &progress, const CancelFlag *cancel)
    {
        const int rows = m_table.rowCount();
        for (int row = 0; row < rows; ++row) {
            if (row % 1024 == 0) {
                throwIfCancelled(cancel);
                if (progress)
                    progress(row);
            }
            m_table.setOutcome(row, ownVerdict(row));
        }
        if (m_ordered)
            failRepeatedSources();
        m_names.resize(size_t(m_folders.count()));
        if (m_mode == ApplyMode::Rename)
            foreseeRenames();
        else
            foreseeCopies();
        CheckCounts counts;
        for (int row = 0; row < rows; ++row) {
            RowOutcome outcome = m_table.outcome(row);
            if (m_plans[size_t(row)].blank && !isProblem(outcome)) {
                outcome = RowOutcome::IllegalName;
                m_table.setOutcome(row, outcome);
            }
            if (outcome == RowOutcome::Runnable || outcome == RowOutcome::ReplacesFile)
                ++counts.runnable;
            else if (isProblem(outcome))
                ++counts.problems;
        }
        return counts;
    }

private:
    // A row the run leaves alone reads "保持不变" only while its file is there, as the run tells it.
    RowOutcome unchangedOrMissing(int row) const
    {
        const QByteArray path = m_table.path(row);
        return path.isEmpty() || fileIdOf(path) ? RowOutcome::Unchanged : RowOutcome::SourceMissing;
    }

    // What the row's own cells and files decide, before rows meet each other; Runnable when nothing.
    RowOutcome ownVerdict(int row)
    {
        const QByteArray newName = m_table.cell(ColNewName, row);
        const QByteArray extension = m_table.cell(ColExtension, row);
        if (newName.isEmpty())
            return unchangedOrMissing(row);
        const QByteArray targetExtension = m_table.targetExtension(row).toByteArray();
        if (!isPlainFileName(newName, targetExtension))
            return RowOutcome::IllegalName;
        const QByteArray rowFolder = m_table.cell(ColFolder, row);
        const QByteArray targetFolder = m_mode == ApplyMode::Rename ? rowFolder : m_targetFolder;
        const QByteArray sourceName = m_table.cell(ColOldName, row) + extension;
        const QByteArray targetName = newName + targetExtension;
        if (rowFolder == targetFolder && sourceName == targetName)
            return unchangedOrMissing(row);

        RowPlan &plan = m_plans[size_t(row)];
        plan.folder = m_folders.indexOf(targetFolder);
        m_names.resize(size_t(m_folders.count()));
        const FolderSnapshot &target = m_folders[plan.folder];
        plan.blank = isBlank(newName);
        const bool ownFolder = rowFolder == targetFolder; // always so in rename mode
        const QByteArray sourceKey = ownFolder ? target.key(sourceName) : QByteArray();
        if (ownFolder)
            plan.source = metNames(plan.folder).numberOf(target, sourceName, sourceKey);
        plan.target = metNames(plan.folder).numberOf(target, targetName, target.key(targetName));
        if (!m_folders.writable(plan.folder))
            return RowOutcome::FolderNotWritable;
        if (m_mode == ApplyMode::Rename && target.keepsOthersFiles() && !ownedByUser(rowFolder + sourceName))
            return RowOutcome::FolderNotWritable;
        const NameFit fit = nameFit(targetName, target.rules());
        if (fit == NameFit::Refused)
            return RowOutcome::IllegalName;
        if (fit == NameFit::TooLong || targetFolder.size() + targetName.size() >= PATH_MAX)
            return RowOutcome::NameTooLong;
        // Last, as an earlier row of the run may yet put a file there (see mayRun).
        if (!sourceThere(rowFolder, sourceName, plan))
            return RowOutcome::SourceMissing;
        return RowOutcome::Runnable;
    }

    // An ordered run moves each file once, so a row whose file an earlier row already moves fails
    // before the run starts: steps moving one file back and forth would undo each other.
    void failRepeatedSources()
    {
        QSet<QPair<int, int>> moved;
        for (int row = 0; row < m_table.rowCount(); ++row) {
            RowPlan &plan = m_plans[size_t(row)];
            if (plan.folder < 0 || !stateOf(plan, plan.source).existed)
                continue;
            const QPair<int, int> file{plan.folder, plan.source};
            if (!moved.contains(file)) {
                moved.insert(file);
                continue;
            }
            m_table.setOutcome(row, RowOutcome::SourceMissing);
            plan.folder = -1; // no step of the run is the row's

        }
    }

    // A rename moves whatever entry the name has; a copy reads a regular file, through a link too.
    bool sourceThere(const QByteArray &rowFolder, const QByteArray &sourceName, const RowPlan &plan)
    {
        if (m_mode == ApplyMode::Rename)
            return stateOf(plan, plan.source).existed;
        const FolderSnapshot &source = m_folders[m_folders.indexOf(rowFolder)];
        return source.holdsRegularFile(sourceName, source.key(sourceName));
    }

    MetNames &metNames(int folder) { return m_names[size_t(folder)]; }
    // The file name a row moves or copies, and the one it gives the file.
    QByteArray sourceNameOf(int row) const { return m_table.cell(ColOldName, row) + m_table.cell(ColExtension, row); }
    QByteArray targetNameOf(int row) const { return m_table.cell(ColNewName, row) + m_table.targetExtension(row).toByteArray(); }
    NameState &stateOf(const RowPlan &plan, int number) { return metNames(plan.folder)[number]; }

    bool isRunnable(int row) const { return m_table.outcome(row) == RowOutcome::Runnable; }
    // Runnable, or wanting only a source that an earlier row of the run may put there.
    bool mayRun(int row) const { return isRunnable(row) || m_table.outcome(row) == RowOutcome::SourceMissing; }

    // Counts the runnable rows that put their file at each target, and in rename mode notes the
    // sources whose file a runnable row moves away.
    void countTargets()
    {
        for (int row = 0; row < m_table.rowCount(); ++row) {
            const RowPlan &plan = m_plans[size_t(row)];
            if (plan.folder < 0 || !isRunnable(row))
                continue;
            NameState &target = stateOf(plan, plan.target);
            if (target.targets < 2)
                ++target.targets;
            if (m_mode == ApplyMode::Rename)
                stateOf(plan, plan.source).movedAway = true;
        }
    }

    // Renames take effect one after the other, in the order of the run: a row meets the files as
    // the steps before it left them.
    void foreseeRenames()
    {
        countTargets();
        if (!m_ordered) {
            for (int row = 0; row < m_table.rowCount(); ++row) {
                if (m_plans[size_t(row)].folder >= 0 && mayRun(row))
                    foreseeStep({row, OrderedStep::Direct});
            }
            return;
        }
        m_aside.assign(m_plans.size(), false);
        for (const OrderedStep &step : orderedSteps()) {
            if (mayRun(step.move))
                foreseeStep(step);
        }
    }

    // The steps of an ordered run, each naming its row, worked out from the same names as the run's.
    QList<OrderedStep> orderedSteps()
    {
        QList<OrderedStep> steps;
        QList<Move> moves;
        std::vector<int> rowOfMove;
        for (int row = 0; row < m_table.rowCount(); ++row) {
            const RowPlan &plan = m_plans[size_t(row)];
            if (plan.folder < 0)
                continue;
            const QByteArray &folder = m_folders[plan.folder].folder();
            moves.append({folder + sourceNameOf(row), folder + targetNameOf(row)});
            rowOfMove.push_back(row);
        }
        const auto caseRuleOf = [this](const QByteArray &folder) {
            return m_folders[m_folders.indexOf(folder)].rules().caseRule;
        };
        for (const OrderedStep &step : orderMoves(moves, caseRuleOf))
            steps.append({rowOfMove[size_t(step.move)], step.kind});
        return steps;
    }

    void foreseeStep(const OrderedStep &step)
    {
        const int row = step.move;
        const RowPlan &plan = m_plans[size_t(row)];
        NameState &source = stateOf(plan, plan.source);
        NameState &target = stateOf(plan, plan.target);
        const bool caseOnly = plan.source == plan.target;
        RowOutcome blocked = RowOutcome::Runnable;
        switch (step.kind) {
        case OrderedStep::IntoTemporary:
            // A cycle's file steps aside under a name of its own; its row ends with the last step.
            if (!source.present) {
                m_table.setOutcome(row, RowOutcome::SourceMissing);
            } else {
                source.present = false;
                m_aside[size_t(row)] = true;
            }
            return;
        case OrderedStep::FromTemporary:
            if (!m_aside[size_t(row)])
                return;
            if (target.present) {
                blocked = RowOutcome::TargetExists;
                source.present = true; // the file goes back to its name
            } else {
                target.present = true;
            }
            break;
        case OrderedStep::Direct:
            if (!source.present)
                blocked = RowOutcome::SourceMissing;
            else if (!caseOnly && target.present)
                blocked = m_ordered ? RowOutcome::TargetExists : RowOutcome::OrderConflict;
            else if (!caseOnly) {
                source.present = false;
                target.present = true;
            }
            break;
        }
        m_table.setOutcome(row, renameVerdict(target, caseOnly, blocked));
    }

    static RowOutcome renameVerdict(const NameState &target, bool caseOnly, RowOutcome blocked)
    {
        if (!caseOnly && target.existed && !target.movedAway)
            return RowOutcome::TargetExists;
        if (target.targets > 1)
            return RowOutcome::DuplicateTarget;
        return blocked;
    }

    // Copies leave their sources in place and never replace a file of the list, a folder, or a file
    // the user may not replace; in the list's own folder a copy may make the source of a later row.
    void foreseeCopies()
    {
        const FolderSnapshot &folder = m_folders[m_folders.indexOf(m_targetFolder)];
        m_names.resize(size_t(m_folders.count()));
        const CaseRule rule = folder.rules().caseRule;
        m_pathKeys = std::make_unique<PathKeys>([rule](const QByteArray &) { return rule; });
        for (int row = 0; row < m_table.rowCount(); ++row) {
            const QByteArray path = m_table.path(row);
            if (const std::optional<FileId> id = fileIdOf(path))
                m_listedFiles.insert(*id);
            if (rule != CaseRule::Exact)
                m_listedKeys.insert(m_pathKeys->key(path));
        }
        countTargets();
        for (int row = 0; row < m_table.rowCount(); ++row) {
            if (!mayRun(row))
                continue;
            const RowPlan &plan = m_plans[size_t(row)];
            if (!isRunnable(row) && !copiedEarlier(plan))
                continue;
            const RowOutcome outcome = foreseeCopy(row, plan);
            m_table.setOutcome(row, outcome);
            NameState &target = stateOf(plan, plan.target);
            // The first of rows with one target writes it; the run refuses the others.
            if (outcome != RowOutcome::TargetExists && !target.copied)
                target.copied = target.present = true;
        }
    }

    // True when the row's source is the target of an earlier copy of the run, into its own folder.
    bool copiedEarlier(const RowPlan &plan)
    {
        return plan.source >= 0 && stateOf(plan, plan.source).copied;
    }

    RowOutcome foreseeCopy(int row, const RowPlan &plan)
    {
        const FolderSnapshot &folder = m_folders[plan.folder];
        const NameState &target = stateOf(plan, plan.target);
        if (target.copied)
            return RowOutcome::DuplicateTarget;
        bool replaces = false;
        if (target.existed) {
            const QByteArray targetPath = folder.folder() + targetNameOf(row);
            const RowOutcome kept = keptTarget(folder, targetPath, m_table.path(row));
            if (kept == RowOutcome::TargetExists)
                return kept;
            replaces = kept == RowOutcome::ReplacesFile;
        }
        if (target.targets > 1)
            return RowOutcome::DuplicateTarget;
        return replaces ? RowOutcome::ReplacesFile : RowOutcome::Runnable;
    }

    // What a copy meets at a target that stands already: TargetExists where it would not replace
    // it, Runnable where the target is its own source under another name, else ReplacesFile.
    RowOutcome keptTarget(const FolderSnapshot &folder, const QByteArray &targetPath, const QByteArray &sourcePath)
    {
        // FUSE gives each spelling of a name its own inode number, so there the names must tell; the
        // run keeps a copy off its own source under another letter case as well.
        if (folder.rules().caseInsensitive() && m_listedKeys.contains(m_pathKeys->key(targetPath)))
            return RowOutcome::TargetExists;
        const std::optional<FileId> id = fileIdOf(targetPath);
        const bool ownSource = id && id == fileIdOf(sourcePath);
        if (id && !ownSource && m_listedFiles.contains(*id))
            return RowOutcome::TargetExists;
        struct stat st;
        if (isWriteProtected(targetPath) || (::lstat(targetPath.constData(), &st) == 0 && S_ISDIR(st.st_mode)))
            return RowOutcome::TargetExists;
        if (folder.keepsOthersFiles() && !ownedByUser(targetPath))
            return RowOutcome::TargetExists;
        return ownSource ? RowOutcome::Runnable : RowOutcome::ReplacesFile;
    }

    FileTable &m_table;
    const ApplyMode m_mode;
    const bool m_ordered;
    const QByteArray m_targetFolder;
    Folders m_folders;
    std::vector<RowPlan> m_plans;
    std::vector<MetNames> m_names; // per folder
    std::vector<bool> m_aside;     // per row: its file stands under a temporary name
    QSet<FileId> m_listedFiles;    // copy mode: the files of the list
    QSet<QByteArray> m_listedKeys; // and their paths, where the target folder ignores letter case
    std::unique_ptr<PathKeys> m_pathKeys; // copy mode: paths as the target folder compares them
};

} // namespace

CheckCounts checkNewNames(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, bool ordered,
                          const ProgressCallback &progress, const CancelFlag *cancel, FolderSnapshots *snapshots)
{
    const CheckCounts counts = Check(table, mode, targetFolder, ordered, snapshots).run(progress, cancel);
    if (progress)
        progress(table.rowCount());
    return counts;
}

QString checkSummaryText(const CheckCounts &counts)
{
    return QStringLiteral("检查: %1 个可执行, %2 个有问题").arg(counts.runnable).arg(counts.problems);
}

} // namespace zorvane
