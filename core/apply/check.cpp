#include "check.h"

#include "gather/folderscan.h"
#include "gather/foldersnapshot.h"
#include "list/nameindex.h"

#include <QHash>

#include <climits>
#include <fcntl.h>
#include <memory>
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
    return outcome != RowOutcome::Runnable && outcome != RowOutcome::Unchanged;
}

bool userMayReplace(const QByteArray &path)
{
    return ::faccessat(AT_FDCWD, path.constData(), W_OK, 0) == 0;
}

// The folders a check reads, each listed once, with whether a run may write into them.
class Folders
{
public:
    int indexOf(const QByteArray &folder)
    {
        // Rows of one folder mostly follow each other.
        if (m_last >= 0 && m_snapshots[size_t(m_last)]->folder() == folder)
            return m_last;
        const auto found = m_index.constFind(folder);
        if (found != m_index.cend())
            return m_last = found.value();
        m_last = int(m_snapshots.size());
        m_snapshots.push_back(std::make_unique<FolderSnapshot>(folder));
        m_writable.push_back(::access(folder.isEmpty() ? "." : folder.constData(), W_OK) == 0);
        m_index.insert(folder, m_last);
        return m_last;
    }

    const FolderSnapshot &operator[](int index) const { return *m_snapshots[size_t(index)]; }
    bool writable(int index) const { return m_writable[size_t(index)]; }
    int count() const { return int(m_snapshots.size()); }

private:
    std::vector<std::unique_ptr<FolderSnapshot>> m_snapshots;
    std::vector<bool> m_writable;
    QHash<QByteArray, int> m_index;
    int m_last = -1;
};

// What a row would do, once its own cells passed: put the file named sourceKey at targetKey, both as
// the target folder compares names. In copy mode sourceKey is set only for a file of that folder.
struct RowPlan {
    int folder = -1;
    QByteArray sourceName;
    QByteArray sourceKey;
    QByteArray targetName;
    QByteArray targetKey;
    int source = -1; // numbers of the two names among the folder's names met by the rows
    int target = -1;
};

// One name of a folder as the rows of a run meet it.
struct NameState {
    bool existed = false; // a file stood there when checked
    bool present = false; // a file stands there at this point of the run
    int targets = 0;      // rows that put their file there
    int owner = -1;       // the first row whose file it is
};

// The names of one folder that rows meet, numbered, with their states.
class MetNames
{
public:
    // The number of a name, entered with whether the folder holds it when it is new.
    int numberOf(const FolderSnapshot &folder, const QByteArray &name, const QByteArray &key)
    {
        const int number = m_index.insert(key);
        if (number == int(m_states.size())) {
            const bool there = folder.holds(name, key);
            m_states.push_back({there, there, 0, -1});
        }
        return number;
    }
    // The same for a name known to be in the folder.
    int numberOfHeld(const QByteArray &key)
    {
        const int number = m_index.insert(key);
        if (number == int(m_states.size()))
            m_states.push_back({true, true, 0, -1});
        return number;
    }
    void reserve(int count)
    {
        m_index.reserve(count);
        m_states.reserve(size_t(count));
    }
    NameState &operator[](int number) { return m_states[size_t(number)]; }

private:
    NameIndex m_index;
    std::vector<NameState> m_states;
};

class Check
{
public:
    Check(FileTable &table, ApplyMode mode, const QByteArray &targetFolder)
        : m_table(table)
        , m_mode(mode)
        , m_targetFolder(mode == ApplyMode::Copy ? AddSlash(targetFolder) : QByteArray())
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
        m_names.resize(size_t(m_folders.count()));
        if (m_mode == ApplyMode::Rename)
            foreseeRenames();
        else
            foreseeCopies();
        CheckCounts counts;
        for (int row = 0; row < rows; ++row) {
            const RowOutcome outcome = m_table.outcome(row);
            if (outcome == RowOutcome::Runnable)
                ++counts.runnable;
            else if (isProblem(outcome))
                ++counts.problems;
        }
        return counts;
    }

private:
    // What the row's own cells and files decide, before rows meet each other; Runnable when nothing.
    RowOutcome ownVerdict(int row)
    {
        const QByteArray newName = m_table.cell(ColNewName, row);
        const QByteArray extension = m_table.cell(ColExtension, row);
        if (newName.isEmpty())
            return RowOutcome::Unchanged;
        if (!isPlainFileName(newName, extension))
            return RowOutcome::IllegalName;
        const QByteArray rowFolder = m_table.cell(ColFolder, row);
        const QByteArray targetFolder = m_mode == ApplyMode::Rename ? rowFolder : m_targetFolder;
        const QByteArray sourceName = m_table.cell(ColOldName, row) + extension;
        const QByteArray targetName = newName + extension;
        if (rowFolder == targetFolder && sourceName == targetName)
            return RowOutcome::Unchanged;
        if (isBlank(newName))
            return RowOutcome::IllegalName;

        RowPlan &plan = m_plans[size_t(row)];
        plan.folder = m_folders.indexOf(targetFolder);
        const FolderSnapshot &target = m_folders[plan.folder];
        plan.sourceName = sourceName;
        if (rowFolder == targetFolder)
            plan.sourceKey = target.key(sourceName);
        if (!sourceThere(rowFolder, sourceName, plan))
            return RowOutcome::SourceMissing;
        if (!m_folders.writable(plan.folder))
            return RowOutcome::FolderNotWritable;
        if (!target.nameFits(targetName) || targetFolder.size() + targetName.size() >= PATH_MAX)
            return RowOutcome::NameTooLong;
        plan.targetKey = target.key(targetName);
        plan.targetName = targetName;
        return RowOutcome::Runnable;
    }

    // A rename moves whatever entry the name has; a copy reads a regular file, through a link too.
    bool sourceThere(const QByteArray &rowFolder, const QByteArray &sourceName, const RowPlan &plan)
    {
        if (m_mode == ApplyMode::Rename)
            return m_folders[plan.folder].holds(sourceName, plan.sourceKey);
        const FolderSnapshot &source = m_folders[m_folders.indexOf(rowFolder)];
        return source.holdsRegularFile(sourceName, source.key(sourceName));
    }

    MetNames &metNames(int folder) { return m_names[size_t(folder)]; }
    NameState &stateOf(const RowPlan &plan, int number) { return metNames(plan.folder)[number]; }

    bool isRunnable(int row) const { return m_table.outcome(row) == RowOutcome::Runnable; }

    // Numbers every runnable row's target, and in rename mode its source, counting the rows that
    // put their file at each target and noting whose file each source is.
    void collectNames()
    {
        reserveNames();
        for (int row = 0; row < m_table.rowCount(); ++row) {
            if (!isRunnable(row))
                continue;
            RowPlan &plan = m_plans[size_t(row)];
            const FolderSnapshot &folder = m_folders[plan.folder];
            plan.target = metNames(plan.folder).numberOf(folder, plan.targetName, plan.targetKey);
            ++stateOf(plan, plan.target).targets;
            if (m_mode == ApplyMode::Rename) {
                plan.source = metNames(plan.folder).numberOfHeld(plan.sourceKey);
                NameState &source = stateOf(plan, plan.source);
                if (source.owner < 0)
                    source.owner = row;
            }
        }
    }

    // Room for a source and a target name of each runnable row of a folder.
    void reserveNames()
    {
        std::vector<int> rows(m_names.size());
        for (const RowPlan &plan : m_plans) {
            if (plan.folder >= 0)
                rows[size_t(plan.folder)] += 2;
        }
        for (size_t folder = 0; folder < m_names.size(); ++folder)
            m_names[folder].reserve(rows[folder]);
    }

    // Renames take effect one after the other: a row meets the files as the rows above it left them.
    void foreseeRenames()
    {
        collectNames();
        for (int row = 0; row < m_table.rowCount(); ++row) {
            if (isRunnable(row))
                m_table.setOutcome(row, foreseeRename(m_plans[size_t(row)]));
        }
    }

    RowOutcome foreseeRename(const RowPlan &plan)
    {
        NameState &target = stateOf(plan, plan.target);
        NameState &source = stateOf(plan, plan.source);
        const bool caseOnly = plan.source == plan.target;
        RowOutcome blocked = RowOutcome::Runnable;
        if (!caseOnly && !source.present)
            blocked = RowOutcome::SourceMissing;
        else if (!caseOnly && target.present)
            blocked = RowOutcome::OrderConflict;
        else if (!caseOnly) {
            source.present = false;
            target.present = true;
        }
        if (!caseOnly && target.existed && target.owner < 0)
            return RowOutcome::TargetExists;
        if (target.targets > 1)
            return RowOutcome::DuplicateTarget;
        return blocked;
    }

    // Copies leave their sources in place, so the order of the rows does not matter; a copy never
    // replaces a file of the list, a folder, or a file the user cannot write.
    void foreseeCopies()
    {
        const int target = m_folders.indexOf(m_targetFolder);
        m_names.resize(size_t(m_folders.count()));
        const FolderSnapshot &folder = m_folders[target];
        for (int row = 0; row < m_table.rowCount(); ++row) {
            if (m_table.cell(ColFolder, row) != m_targetFolder)
                continue;
            const QByteArray name = m_table.cell(ColOldName, row) + m_table.cell(ColExtension, row);
            const QByteArray key = folder.key(name);
            if (folder.holds(name, key)) {
                NameState &state = metNames(target)[metNames(target).numberOf(folder, name, key)];
                if (state.owner < 0)
                    state.owner = row;
            }
        }
        collectNames();
        for (int row = 0; row < m_table.rowCount(); ++row) {
            if (isRunnable(row))
                m_table.setOutcome(row, foreseeCopy(row, m_plans[size_t(row)]));
        }
    }

    RowOutcome foreseeCopy(int row, const RowPlan &plan)
    {
        const FolderSnapshot &folder = m_folders[plan.folder];
        const NameState &target = stateOf(plan, plan.target);
        if (target.owner >= 0 && target.owner != row && plan.targetKey != plan.sourceKey)
            return RowOutcome::TargetExists;
        if (target.existed
            && (folder.holdsFolder(plan.targetName, plan.targetKey)
                || !userMayReplace(folder.folder() + plan.targetName)))
            return RowOutcome::TargetExists;
        if (target.targets > 1)
            return RowOutcome::DuplicateTarget;
        return RowOutcome::Runnable;
    }

    FileTable &m_table;
    const ApplyMode m_mode;
    const QByteArray m_targetFolder;
    Folders m_folders;
    std::vector<RowPlan> m_plans;
    std::vector<MetNames> m_names; // per folder
};

} // namespace

CheckCounts checkNewNames(FileTable &table, ApplyMode mode, const QByteArray &targetFolder,
                          const ProgressCallback &progress, const CancelFlag *cancel)
{
    const CheckCounts counts = Check(table, mode, targetFolder).run(progress, cancel);
    if (progress)
        progress(table.rowCount());
    return counts;
}

QString checkSummaryText(const CheckCounts &counts)
{
    return QStringLiteral("检查: %1 个可执行, %2 个有问题").arg(counts.runnable).arg(counts.problems);
}

} // namespace zorvane
