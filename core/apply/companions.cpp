#include "companions.h"

#include "gather/folderscan.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <dirent.h>
#include <sys/stat.h>

namespace zorvane {

namespace {

// Lower case, '.' included.
const char *const companionExtensions[] = {
        // sidecars: Adobe and darktable, Apple's edits, camera thumbnails, RawTherapee, DxO, ON1
        ".xmp", ".aae", ".thm", ".pp3", ".dop", ".on1",
        // JPEG and HEIC
        ".jpg", ".jpeg", ".heic", ".heif", ".hif",
        // raw files
        ".3fr", ".arw", ".cr2", ".cr3", ".crw", ".dcr", ".dng", ".erf", ".fff", ".gpr", ".iiq", ".kdc",
        ".mef", ".mos", ".mrw", ".nef", ".nrw", ".orf", ".ori", ".pef", ".raf", ".raw", ".rw2", ".rwl",
        ".sr2", ".srf", ".srw", ".x3f"};

// Sidecars named after a file's whole name: IMG_0001.CR2.xmp.
const char *const wholeNameSidecars[] = {".xmp", ".pp3", ".dop"};

bool inList(QByteArrayView extension, const char *const *begin, const char *const *end)
{
    return std::any_of(begin, end, [extension](const char *known) {
        return extension.compare(QByteArrayView(known), Qt::CaseInsensitive) == 0;
    });
}

bool isWholeNameSidecar(QByteArrayView extension)
{
    return inList(extension, std::begin(wholeNameSidecars), std::end(wholeNameSidecars));
}

bool isProblem(RowOutcome outcome)
{
    return outcome != RowOutcome::None && outcome != RowOutcome::Runnable && outcome != RowOutcome::ReplacesFile
            && outcome != RowOutcome::Unchanged;
}

bool isCarriedOut(RowOutcome outcome)
{
    return outcome == RowOutcome::Runnable || outcome == RowOutcome::ReplacesFile || outcome == RowOutcome::Success;
}

// A file that moves with a group: its name, and what follows the group's stem in it.
struct Companion {
    QByteArray name;
    QByteArray suffix;
};

struct Group {
    QByteArray folder;
    QByteArray stem;
    std::vector<int> rows; // in list order
    std::vector<Companion> companions;
    bool namesDiffer = false;
    bool datesDiffer = false; // the rows named after their dates got different ones: different shots
    QByteArray newStem; // what the stem becomes; empty for no new name
    int first = 0; // where its members start among the run's rows
    int members() const { return int(rows.size() + companions.size()); }
};

// What the rows of a group whose rows would take different stems read.
RowOutcome apartOutcome(const Group &group)
{
    return group.datesDiffer ? RowOutcome::CompanionDatesDiffer : RowOutcome::CompanionNamesDiffer;
}

bool isNamedByDate(NameSource source)
{
    return source != NameSource::None && source != NameSource::NoDate;
}

// The list as a run with companions sees it: per group, its companions and then its rows, each a row
// of a table of its own, so the check and the engine treat every member as they treat a row.
class Expansion
{
public:
    Expansion(const FileTable &table, FolderSnapshots &snapshots)
        : m_list(table)
    {
        const std::vector<int> groupOfRow = stemGroups(table);
        std::vector<int> groupAt(size_t(table.rowCount()), -1);
        for (int row = 0; row < table.rowCount(); ++row) {
            const int firstRow = groupOfRow[size_t(row)];
            if (groupAt[size_t(firstRow)] < 0) {
                groupAt[size_t(firstRow)] = int(m_groups.size());
                m_groups.push_back({table.cell(ColFolder, row), table.cell(ColOldName, firstRow), {}, {}, false, false, {}, 0});
            }
            m_groups[size_t(groupAt[size_t(firstRow)])].rows.push_back(row);
        }
        findCompanions(snapshots);
        for (Group &group : m_groups)
            compareNewStems(group);
        build();
    }

    FileTable &table() { return m_table; }
    const std::vector<Group> &groups() const { return m_groups; }
    // Per row of the run: the list's row, or -1 for a companion.
    int listRow(int row) const { return m_listRow[size_t(row)]; }
    // Per row of the run: the group number the engine keeps together, or -1 for a row on its own.
    const std::vector<int> &engineGroups() const { return m_engineGroups; }

    // Keeps a group out of the run: its members get no new name.
    void standBack(const Group &group)
    {
        for (int member = group.first; member < group.first + group.members(); ++member)
            m_table.setCell(ColNewName, member, {});
    }

private:
    // Each folder of the list is read once; each of its entries is looked up twice at most.
    void findCompanions(FolderSnapshots &snapshots)
    {
        QHash<QByteArray, std::vector<int>> groupsOfFolder;
        for (int group = 0; group < int(m_groups.size()); ++group)
            groupsOfFolder[m_groups[size_t(group)].folder].push_back(group);
        for (auto it = groupsOfFolder.cbegin(); it != groupsOfFolder.cend(); ++it)
            findInFolder(*snapshots.get(it.key()), it.value());
        for (Group &group : m_groups) {
            std::sort(group.companions.begin(), group.companions.end(),
                      [](const Companion &a, const Companion &b) { return a.name < b.name; });
        }
    }

    void findInFolder(const FolderSnapshot &folder, const std::vector<int> &groups)
    {
        QHash<QByteArray, int> byStem;
        QSet<QByteArray> listed; // the rows' own names, which are never companions
        // The names of the groups' files with their extensions in lower case, as whole-name sidecars
        // name them in any letter case.
        QHash<QByteArray, int> byWholeName;
        for (const int group : groups) {
            const Group &g = m_groups[size_t(group)];
            byStem.insert(g.stem, group);
            for (const int row : g.rows) {
                listed.insert(m_list.cell(ColOldName, row) + m_list.cell(ColExtension, row));
                byWholeName.insert(m_list.cell(ColOldName, row) + m_list.cell(ColExtension, row).toLower(), group);
            }
        }
        std::vector<QByteArray> sidecars; // whole-name sidecars, matched once every companion is known
        for (int entry = 0; entry < folder.entryCount(); ++entry) {
            const QByteArrayView name = folder.entryName(entry);
            const qsizetype dot = name.lastIndexOf('.');
            if (dot <= 0)
                continue;
            const QByteArrayView extension = name.sliced(dot);
            if (!isCompanionExtension(extension))
                continue;
            const QByteArray spelled = name.toByteArray();
            if (listed.contains(spelled) || !isFile(folder, entry, spelled))
                continue;
            if (isWholeNameSidecar(extension)) {
                sidecars.push_back(spelled);
            } else if (const int group = byStem.value(spelled.left(dot), -1); group >= 0) {
                addCompanion(m_groups[size_t(group)], spelled);
                byWholeName.insert(spelled.left(dot) + spelled.mid(dot).toLower(), group);
            }
        }
        for (const QByteArray &spelled : sidecars) {
            const QByteArray rest = spelled.left(spelled.lastIndexOf('.'));
            const qsizetype dot = rest.lastIndexOf('.');
            int group = dot > 0 ? byWholeName.value(rest.left(dot) + rest.mid(dot).toLower(), -1) : -1;
            if (group < 0)
                group = byStem.value(rest, -1);
            if (group >= 0)
                addCompanion(m_groups[size_t(group)], spelled);
        }
    }

    static void addCompanion(Group &group, const QByteArray &name)
    {
        group.companions.push_back({name, name.mid(group.stem.size())});
    }

    // A regular file or a link; a folder never moves with a photo.
    static bool isFile(const FolderSnapshot &folder, int entry, const QByteArray &name)
    {
        const int type = folder.entryTypeAt(entry);
        if (type != DT_UNKNOWN)
            return type == DT_REG || type == DT_LNK;
        struct stat st;
        return ::lstat((folder.folder() + name).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
    }

    // What follows the stem in a row's old name: ".CR3" for a listed whole-name sidecar.
    QByteArrayView tailOf(const Group &group, int row) const
    {
        return m_list.cellView(ColOldName, row).sliced(group.stem.size());
    }

    // A listed sidecar without a new name of its own follows its group, as a companion does.
    bool follows(const Group &group, int row) const
    {
        return !tailOf(group, row).isEmpty() && m_list.cellView(ColNewName, row).isEmpty();
    }

    // The stem a row has after the run: its new name less its tail, or its old stem where it gets
    // none; nothing when the new name does not end with the tail (a sidecar named apart from its file).
    std::optional<QByteArray> stemAfter(const Group &group, int row) const
    {
        const QByteArrayView newName = m_list.cellView(ColNewName, row);
        if (newName.isEmpty())
            return group.stem;
        const QByteArrayView tail = tailOf(group, row);
        if (!newName.endsWith(tail) || newName.size() == tail.size())
            return std::nullopt;
        return newName.chopped(tail.size()).toByteArray();
    }

    // Whether the rows would take new names of different stems, and whether the rows named after
    // their dates differ among themselves: files of one stem but different shots.
    void compareNewStems(Group &group) const
    {
        int lead = -1; // the first row with a name of its own
        std::optional<QByteArray> first;
        std::optional<std::optional<QByteArray>> firstDated;
        for (const int row : group.rows) {
            if (follows(group, row))
                continue;
            const std::optional<QByteArray> stem = stemAfter(group, row);
            if (lead < 0) {
                lead = row;
                first = stem;
                group.namesDiffer = !stem;
            } else if (!stem || first != stem) {
                group.namesDiffer = true;
            }
            if (!isNamedByDate(m_list.nameSource(row)))
                continue;
            if (!firstDated)
                firstDated = stem;
            else if (*firstDated != stem)
                group.datesDiffer = true;
        }
        if (first && !group.namesDiffer && !m_list.cellView(ColNewName, lead).isEmpty())
            group.newStem = *first;
    }

    void build()
    {
        int count = 0;
        for (const Group &group : m_groups)
            count += group.members();
        m_table.fillGrid(PathList(count));
        m_listRow.reserve(size_t(count));
        m_engineGroups.reserve(size_t(count));
        int member = 0;
        for (int number = 0; number < int(m_groups.size()); ++number) {
            Group &group = m_groups[size_t(number)];
            group.first = member;
            const int engineGroup = group.members() > 1 ? number : -1;
            for (const Companion &companion : group.companions) {
                setRow(member++, group.folder, group.stem, companion.suffix, group.newStem);
                m_listRow.push_back(-1);
                m_engineGroups.push_back(engineGroup);
            }
            for (const int row : group.rows) {
                setRow(member, group.folder, m_list.cell(ColOldName, row), m_list.cell(ColExtension, row),
                       newNameInRun(group, row));
                m_table.setNewExtension(member++, m_list.newExtension(row));
                m_listRow.push_back(row);
                m_engineGroups.push_back(engineGroup);
            }
        }
    }

    QByteArray newNameInRun(const Group &group, int row) const
    {
        if (group.namesDiffer)
            return {};
        if (!follows(group, row))
            return m_list.cell(ColNewName, row);
        return group.newStem.isEmpty() ? QByteArray() : group.newStem + tailOf(group, row).toByteArray();
    }

    void setRow(int row, const QByteArray &folder, const QByteArray &oldName, const QByteArray &extension,
                const QByteArray &newName)
    {
        m_table.setCell(ColFolder, row, folder);
        m_table.setCell(ColOldName, row, oldName);
        m_table.setCell(ColExtension, row, extension);
        m_table.setCell(ColNewName, row, newName);
    }

    const FileTable &m_list;
    std::vector<Group> m_groups;
    FileTable m_table;
    std::vector<int> m_listRow;
    std::vector<int> m_engineGroups;
};

// Progress over the run's rows told as rows of the list.
ProgressCallback listProgress(const ProgressCallback &progress, int listRows, int runRows)
{
    if (!progress)
        return {};
    return [progress, listRows, runRows](int done) {
        progress(runRows == 0 ? listRows : int(qint64(done) * listRows / runRows));
    };
}

// What keeps a group from running, as the check left its members: the first member's problem, or in
// copy mode a member before the last one that would replace a file (going back could not restore it).
RowOutcome groupProblem(const Group &group, const FileTable &run, ApplyMode mode)
{
    const int end = group.first + group.members();
    int last = -1;
    for (int member = group.first; member < end; ++member) {
        if (isProblem(run.outcome(member)))
            return run.outcome(member);
        if (isCarriedOut(run.outcome(member)))
            last = member;
    }
    for (int member = group.first; mode == ApplyMode::Copy && member < last; ++member) {
        if (run.outcome(member) == RowOutcome::ReplacesFile)
            return RowOutcome::TargetExists;
    }
    return RowOutcome::None;
}

// The companions' count goes to the group's first row carried out.
void nameCompanions(FileTable &table, const Group &group)
{
    for (const int row : group.rows) {
        if (isCarriedOut(table.outcome(row))) {
            table.setCompanions(row, int(group.companions.size()));
            return;
        }
    }
}

} // namespace

bool isCompanionExtension(QByteArrayView extension)
{
    return inList(extension, std::begin(companionExtensions), std::end(companionExtensions));
}

std::vector<int> stemGroups(const FileTable &table)
{
    std::vector<int> groups(size_t(table.rowCount()));
    QHash<QByteArray, int> firstOfStem;
    QHash<QByteArray, int> rowOfName; // folder, old name and the extension in lower case
    firstOfStem.reserve(table.rowCount());
    for (int row = 0; row < table.rowCount(); ++row) {
        // Folders end with '/' and names hold none, so the two together tell folder and stem apart.
        const QByteArray key = table.cell(ColFolder, row) + table.cell(ColOldName, row);
        groups[size_t(row)] = *firstOfStem.insert(key, firstOfStem.value(key, row));
        rowOfName.insert(key + table.cell(ColExtension, row).toLower(), row);
    }
    // A listed whole-name sidecar (IMG_0001.CR3.xmp, its old name IMG_0001.CR3) joins the group of
    // the listed file it names, in any letter case of that file's extension.
    std::vector<int> joined = groups;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (!isWholeNameSidecar(table.cellView(ColExtension, row)))
            continue;
        const QByteArray oldName = table.cell(ColOldName, row);
        const qsizetype dot = oldName.lastIndexOf('.');
        if (dot <= 0)
            continue;
        const auto named = rowOfName.constFind(table.cell(ColFolder, row) + oldName.left(dot)
                                               + oldName.mid(dot).toLower());
        if (named != rowOfName.cend() && *named != row)
            joined[size_t(row)] = groups[size_t(*named)];
    }
    return joined;
}

QByteArray groupTail(const FileTable &table, const std::vector<int> &groups, int row)
{
    const int group = size_t(row) < groups.size() ? groups[size_t(row)] : -1;
    if (group < 0 || group == row)
        return {};
    return table.cell(ColOldName, row).mid(table.cellView(ColOldName, group).size());
}

CheckCounts checkWithCompanions(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, bool ordered,
                                const ProgressCallback &progress, const CancelFlag *cancel,
                                FolderSnapshots *shared)
{
    FolderSnapshots own;
    FolderSnapshots &snapshots = shared ? *shared : own;
    Expansion run(table, snapshots);
    FileTable &runTable = run.table();
    const std::vector<Group> &groups = run.groups();
    const ProgressCallback told = listProgress(progress, table.rowCount(), runTable.rowCount());
    std::vector<RowOutcome> groupOutcome(groups.size(), RowOutcome::None);
    std::vector<RowOutcome> held(size_t(runTable.rowCount()), RowOutcome::None);
    // A group standing back changes what the rows around it meet, so the check goes again until no
    // further group stands back.
    for (bool again = true; again;) {
        checkNewNames(runTable, mode, targetFolder, ordered, told, cancel, &snapshots);
        again = false;
        for (size_t number = 0; number < groups.size(); ++number) {
            const Group &group = groups[number];
            if (group.members() < 2 || group.namesDiffer || groupOutcome[number] != RowOutcome::None)
                continue;
            groupOutcome[number] = groupProblem(group, runTable, mode);
            if (groupOutcome[number] == RowOutcome::None)
                continue;
            for (int member = group.first; member < group.first + group.members(); ++member)
                held[size_t(member)] = runTable.outcome(member);
            run.standBack(group);
            again = true;
        }
    }
    CheckCounts counts;
    for (size_t number = 0; number < groups.size(); ++number) {
        const Group &group = groups[number];
        for (int member = group.first + int(group.companions.size()); member < group.first + group.members();
             ++member) {
            RowOutcome outcome = runTable.outcome(member);
            if (group.namesDiffer)
                outcome = apartOutcome(group);
            else if (groupOutcome[number] != RowOutcome::None)
                outcome = isProblem(held[size_t(member)]) ? held[size_t(member)] : groupOutcome[number];
            table.setOutcome(run.listRow(member), outcome);
            if (isCarriedOut(outcome))
                ++counts.runnable;
            else if (isProblem(outcome))
                ++counts.problems;
        }
        nameCompanions(table, group);
    }
    return counts;
}

void applyWithCompanions(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, ApplyResult &result,
                         const ProgressCallback &progress, const ApplyOptions &options)
{
    FolderSnapshots snapshots;
    Expansion run(table, snapshots);
    FileTable &runTable = run.table();
    ApplyOptions grouped = options;
    grouped.groups = &run.engineGroups();
    // The list reads what the run did, also when the run ends early with an exception.
    const auto tellList = [&] {
        result.successCount = 0;
        const QByteArray copyFolder = AddSlash(targetFolder);
        for (const Group &group : run.groups()) {
            for (int member = group.first + int(group.companions.size()); member < group.first + group.members();
                 ++member) {
                const int row = run.listRow(member);
                RowOutcome outcome = runTable.outcome(member);
                if (group.namesDiffer) {
                    outcome = apartOutcome(group);
                    const QByteArray folder = mode == ApplyMode::Rename ? group.folder : copyFolder;
                    result.failureLines.append(failureLine(
                            table.path(row),
                            folder + table.cell(ColNewName, row) + table.targetExtension(row).toByteArray(), outcome));
                }
                if (outcome == RowOutcome::None)
                    continue; // not reached
                table.setOutcome(row, outcome);
                if (outcome != RowOutcome::Success)
                    continue;
                ++result.successCount;
                if (mode == ApplyMode::Rename) {
                    table.setCell(ColOldName, row, runTable.cell(ColOldName, member));
                    table.setCell(ColExtension, row, runTable.cell(ColExtension, member));
                }
            }
            nameCompanions(table, group);
        }
    };
    try {
        ApplyNewNames(runTable, mode, targetFolder, result,
                      listProgress(progress, table.rowCount(), runTable.rowCount()), grouped);
    } catch (...) {
        tellList();
        throw;
    }
    tellList();
}

} // namespace zorvane
