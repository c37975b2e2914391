#include "undo.h"

#include "fileops.h"
#include "folderinodes.h"
#include "halfsteps.h"
#include "journalstatus.h"
#include "gather/folderscan.h"
#include "gather/openpaths.h"
#include "gather/tempfile.h"
#include "list/displayname.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

QString undoLine(const QByteArray &now, const QByteArray &was, const char *reason)
{
    return exactName(now) + QStringLiteral("-->") + exactName(was) + QStringLiteral(" 原因:")
            + QString::fromUtf8(reason);
}

bool exists(const QByteArray &path)
{
    return stampOf(path).has_value();
}

// The step under way when the run was cut short: the first one whose outcome the journal does not
// know. The run made its steps one after the other, so no step after it was begun.
qsizetype stepUnderWay(const Journal &journal)
{
    for (qsizetype i = 0; i < journal.steps.size(); ++i) {
        const StepState state = journal.states[size_t(i)];
        if (state == StepState::Unknown || isRunHalf(state))
            return i;
    }
    return -1;
}

bool wasMade(const Journal &journal, qsizetype step, qsizetype underWay)
{
    const StepState state = journal.states[size_t(step)];
    return state == StepState::Done || isUndoHalf(state) || (step == underWay && state != StepState::Failed);
}

// Tells the file a step moved from any other. Where inode numbers last, the file's identity tells;
// elsewhere (memory cards, FUSE) the size and modification time the file had before the run.
class MovedFile
{
public:
    bool at(const QByteArray &path, const JournalStep &step, quint32 *links = nullptr)
    {
        if (!step.moved)
            return false;
        const std::optional<FileStamp> now = stampOf(path, links);
        if (!now)
            return false;
        if (inodesLastAt(path))
            return now->device == step.moved->device && now->inode == step.moved->inode;
        return now->size == step.moved->size && now->modifiedNs == step.moved->modifiedNs;
    }

    // The run left the file under both names: a rename by link and unlink cut off between its two
    // calls, told from a second name the file had before by its number of names.
    bool underBothNames(const JournalStep &step)
    {
        quint32 links = 0;
        return inodesLastAt(step.target) && at(step.target, step, &links) && links > step.links
                && at(step.source, step);
    }

    // The step's file stands at its target and no longer under its old name, as the step left it;
    // a file that had both names before the run was not moved by it. Where names differ in case
    // only, a case-insensitive file system finds the file under both.
    bool movedOn(const JournalStep &step)
    {
        return at(step.target, step) && (differInCaseOnly(step.source, step.target) || !at(step.source, step));
    }

    bool inodesLastAt(const QByteArray &path)
    {
        // Steps come folder by folder: the last folder's answer is kept at hand.
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArrayView folder = slash < 0 ? QByteArrayView("./") : QByteArrayView(path).first(slash + 1);
        if (m_lastFolder.isNull() || folder != QByteArrayView(m_lastFolder)) {
            m_lastFolder = folder.toByteArray();
            auto found = m_inodesLast.constFind(m_lastFolder);
            if (found == m_inodesLast.cend())
                found = m_inodesLast.insert(m_lastFolder, inodesLast(m_lastFolder));
            m_lastAnswer = *found;
        }
        return m_lastAnswer;
    }

private:
    QHash<QByteArray, bool> m_inodesLast;
    QByteArray m_lastFolder;
    bool m_lastAnswer = true;
};

// Per temporary name of a cycle, the name its file had before it stepped aside.
QHash<QByteArray, QByteArray> asideNames(const Journal &journal)
{
    QHash<QByteArray, QByteArray> names;
    for (const JournalStep &step : journal.steps) {
        if (step.role == StepRole::IntoTemporary)
            names.insert(step.target, step.source);
    }
    return names;
}

// A folder's listing being read on another thread, while the journal is: with many files both take
// a while, and the undo needs both before its first step.
struct ListingAhead {
    QByteArray folder; // as the undo keys its listings: ending with '/'
    std::future<std::unique_ptr<FolderInodes>> listing;
};

// The folder the status record says a rename run's files are in, read ahead. Nothing when there is no
// record (the run has not ended) or nothing to undo.
ListingAhead listRunFolderAhead(const QByteArray &path, const CancelFlag *cancel)
{
    const std::optional<JournalStatus> status = readJournalStatus(path);
    if (!status || status->undone || status->files == 0 || status->kind != JournalKind::Rename
        || status->folder.isEmpty())
        return {};
    QByteArray folder = status->folder.endsWith('/') ? status->folder : status->folder + '/';
    try {
        auto listing = std::async(std::launch::async,
                                  [folder, cancel] { return std::make_unique<FolderInodes>(folder, cancel); });
        return {std::move(folder), std::move(listing)};
    } catch (const std::system_error &) {
        return {}; // no thread to spare: the undo reads the folder itself
    }
}

// One undo of a run.
class Undo
{
public:
    Undo(const QByteArray &path, const Journal &journal, const UndoControl &control, ListingAhead ahead)
        : m_journal(journal)
        , m_control(control)
        , m_states(path, journal)
        , m_underWay(stepUnderWay(journal))
        , m_asideNames(asideNames(journal))
        , m_ahead(std::move(ahead))
    {
    }

    UndoResult run()
    {
        const int steps = int(m_journal.steps.size());
        // Room for every step at once: a list of many thousands moved as it grows costs more than it holds.
        m_result.undoneSteps.reserve(steps);
        if (m_journal.kind == JournalKind::Rename)
            m_result.renamedBack.reserve(steps);
        for (int i = steps - 1; i >= 0; --i) {
            if (m_openCycles.isEmpty() && isCancelled(m_control.cancel)) {
                m_result.cancelled = true;
                break;
            }
            if (wasMade(m_journal, i, m_underWay)) {
                if (m_journal.kind == JournalKind::Rename)
                    undoRename(i);
                else
                    undoCopy(i);
            }
            // The step that took a cycle's file aside ends what undoing the cycle set going.
            if (m_journal.steps[i].role == StepRole::IntoTemporary)
                m_openCycles.remove(m_journal.steps[i].target);
            if (m_control.progress)
                m_control.progress(steps - i, steps);
        }
        return m_result;
    }

private:
    void undoRename(int index)
    {
        const JournalStep &step = m_journal.steps[index];
        if (FolderInodes *entries = listingShowsMovedOn(index)) {
            m_states.set(index, StepState::Undoing);
            if (renameNoReplace(step.target, step.source, {}, halvesOf(index))) {
                putBack(index, step.target, step.source, false);
                entries->renamed(nameOf(step.target), nameOf(step.source));
                return;
            }
            // The folder changed since it was read: the disk tells.
            m_states.set(index, m_journal.states[size_t(index)]);
        }
        if (m_file.underBothNames(step)) {
            m_states.set(index, StepState::Undoing);
            if (::unlink(step.target.constData()) == 0)
                putBack(index, {}, {}, false);
            else
                m_states.set(index, m_journal.states[size_t(index)]);
            return;
        }
        // A change of case cut off on its way through the detour.
        if (!step.temporary.isEmpty() && m_file.at(step.temporary, step)) {
            moveBack(index, step.temporary, {}, true);
            return;
        }
        if (m_file.movedOn(step)) {
            moveBack(index, step.target, step.temporary, false);
            return;
        }
        reportNotFound(index);
    }

    // Records the first half of a rename back in two halves before the second is made.
    RenameHalves halvesOf(int index)
    {
        return [this, index](RenameHalf half) {
            m_states.set(index, half == RenameHalf::Linked ? StepState::UndoLinked : StepState::UndoHeld);
        };
    }

    // The common step: one the run made and recorded, whose old name the folder's listing shows free
    // and whose file stands at the target just now. Another program may put a file of its own under
    // the run's name at any time (an atomic save, a sync client), so the target is looked at on the
    // disk right before the rename back, never taken from the listing. The listing, or nothing when
    // the disk must be asked.
    FolderInodes *listingShowsMovedOn(int index)
    {
        const JournalStep &step = m_journal.steps[index];
        if (m_journal.states[size_t(index)] != StepState::Done || step.role != StepRole::Direct
            || !step.temporary.isEmpty() || !step.moved)
            return nullptr;
        const QByteArrayView folder = folderPart(step.target);
        if (folder != folderPart(step.source) || differInCaseOnly(step.source, step.target)
            || !m_file.inodesLastAt(step.target))
            return nullptr;
        FolderInodes *entries = listingOf(folder);
        const bool shown = entries->listed() && entries->device() == step.moved->device
                && entries->inodeAt(nameOf(step.source)) == 0 && m_file.at(step.target, step);
        return shown ? entries : nullptr;
    }

    FolderInodes *listingOf(QByteArrayView folder)
    {
        if (!m_lastListing || folder != m_lastListing->first) {
            auto found = m_listings.find(folder.toByteArray());
            if (found == m_listings.end())
                found = m_listings.emplace(folder.toByteArray(), readListing(folder)).first;
            m_lastListing = &*found;
        }
        return m_lastListing->second.get();
    }

    std::unique_ptr<FolderInodes> readListing(QByteArrayView folder)
    {
        if (m_ahead.listing.valid() && folder == QByteArrayView(m_ahead.folder))
            return m_ahead.listing.get();
        return std::make_unique<FolderInodes>(folder.toByteArray());
    }

    static QByteArrayView folderPart(const QByteArray &path)
    {
        return QByteArrayView(path).first(path.lastIndexOf('/') + 1);
    }
    static QByteArrayView nameOf(const QByteArray &path)
    {
        return QByteArrayView(path).sliced(path.lastIndexOf('/') + 1);
    }

    void moveBack(int index, const QByteArray &from, const QByteArray &detour, bool fromDetour)
    {
        const JournalStep &step = m_journal.steps[index];
        m_states.set(index, StepState::Undoing);
        const RenameHalves halves = from == step.target ? halvesOf(index) : RenameHalves();
        if (renameNoReplace(from, step.source, detour, halves)) {
            putBack(index, from, step.source, fromDetour);
            if (step.role == StepRole::FromTemporary) {
                m_tookFrom.insert(step.source, index);
                m_openCycles.insert(step.source);
            }
            return;
        }
        const auto took = m_tookFrom.constFind(from);
        if (step.role == StepRole::IntoTemporary && took != m_tookFrom.cend() && returnToTarget(*took)) {
            m_states.set(index, m_journal.states[size_t(index)]);
            m_result.failureLines.append(undoLine(m_journal.steps[*took].target, step.source, "原名称已被占用"));
            ++m_result.left;
            return;
        }
        m_states.set(index, m_journal.states[size_t(index)]);
        m_result.failureLines.append(undoLine(from, step.source, "原名称已被占用"));
        ++m_result.left;
    }

    // A cycle is undone as a whole or its file goes back where this undo found it: it never stays
    // under a temporary name.
    bool returnToTarget(int fromStep)
    {
        const JournalStep &step = m_journal.steps[fromStep];
        if (!renameNoReplace(step.source, step.target))
            return false;
        m_states.set(fromStep, StepState::Done);
        m_result.renamedBack.append({step.source, step.target});
        m_result.undoneSteps.removeIf([fromStep](const UndoneStep &undone) { return undone.step == fromStep; });
        return true;
    }

    void putBack(int index, const QByteArray &from, const QByteArray &to, bool fromDetour)
    {
        m_states.set(index, StepState::Undone);
        m_result.restored += m_journal.steps[index].role != StepRole::FromTemporary;
        m_result.undoneSteps.append({index, fromDetour});
        if (!from.isEmpty())
            m_result.renamedBack.append({from, to});
    }

    void reportNotFound(int index)
    {
        const JournalStep &step = m_journal.steps[index];
        if (m_journal.states[size_t(index)] != StepState::Done)
            return;
        // A cycle's file missing at its target is told once, under the names the user knows.
        if (step.role == StepRole::IntoTemporary && m_missingAside.contains(step.target))
            return;
        if (step.role == StepRole::FromTemporary)
            m_missingAside.insert(step.source);
        const QByteArray was = m_asideNames.value(step.source, step.source);
        m_result.failureLines.append(
                undoLine(step.target, was, exists(step.target) ? "文件已被替换" : "文件已不存在"));
        ++m_result.filesNotFound;
    }

    void undoCopy(int index)
    {
        const JournalStep &step = m_journal.steps[index];
        if (!step.temporary.isEmpty())
            ::unlink(step.temporary.constData()); // only this run ever makes that name
        const bool done = m_journal.states[size_t(index)] == StepState::Done;
        const std::optional<FileStamp> now = stampOf(step.target);
        if (!now) {
            if (done) {
                m_result.failureLines.append(undoLine(step.target, step.source, "副本已不存在"));
                ++m_result.filesNotFound;
            }
            return;
        }
        if (!isRunsCopy(index, *now)) {
            if (done)
                m_result.failureLines.append(undoLine(step.target, step.source, "副本已被修改,未删除"));
            return;
        }
        if (step.replaced) {
            // The copy took the place of a file that is gone; the copy stays rather than leave nothing.
            m_states.set(index, StepState::Undone);
            m_result.undoneSteps.append({index, false});
            m_result.failureLines.append(undoLine(step.target, step.source, "原文件已被复制替换,无法恢复"));
            return;
        }
        m_states.set(index, StepState::Undoing);
        if (::unlink(step.target.constData()) == 0) {
            putBack(index, {}, {}, false);
            m_result.copiesRemoved.append(step.source);
        } else {
            m_states.set(index, m_journal.states[size_t(index)]);
            m_result.failureLines.append(undoLine(step.target, step.source, "无法删除副本"));
            ++m_result.left;
        }
    }

    // The file at a copy's target is the copy the run wrote, with every byte as written. A copy cut
    // off before its record was written is recognised by its content being its source's.
    bool isRunsCopy(int index, const FileStamp &now)
    {
        const JournalStep &step = m_journal.steps[index];
        const auto record = m_journal.copies.constFind(index);
        if (record == m_journal.copies.cend()) {
            const QByteArray sourceHash = contentHash(step.source);
            return !sourceHash.isEmpty() && contentHash(step.target) == sourceHash;
        }
        if (m_file.inodesLastAt(step.target)
            && (now.device != record->stamp.device || now.inode != record->stamp.inode))
            return false;
        return now.size == record->stamp.size && contentHash(step.target, record->hashKind) == record->hash;
    }

    const Journal &m_journal;
    const UndoControl &m_control;
    JournalStates m_states;
    const qsizetype m_underWay;
    const QHash<QByteArray, QByteArray> m_asideNames;
    MovedFile m_file;
    QHash<QByteArray, int> m_tookFrom; // temporary name -> the step whose file this undo put there
    QSet<QByteArray> m_missingAside;
    QSet<QByteArray> m_openCycles; // temporary names this undo put a cycle's file under, not yet left
    std::map<QByteArray, std::unique_ptr<FolderInodes>> m_listings; // by folder, read when first needed
    std::pair<const QByteArray, std::unique_ptr<FolderInodes>> *m_lastListing = nullptr;
    ListingAhead m_ahead;
    UndoResult m_result;
};

// A cycle cut off while its file stood under a temporary name is finished: its remaining steps
// move files the run had planned to move onto names the cycle frees. Where that cannot be done, the
// file goes back to its own name if that is free.
void finishCycle(const Journal &journal, qsizetype aside, JournalStates &states, MovedFile &file)
{
    const JournalStep &into = journal.steps[aside];
    for (qsizetype k = aside + 1; k < journal.steps.size(); ++k) {
        const JournalStep &step = journal.steps[k];
        const StepState state = journal.states[size_t(k)];
        if (state == StepState::Failed || state == StepState::Undone)
            break;
        const bool made = state == StepState::Done || file.at(step.target, step)
                || (file.at(step.source, step) && renameNoReplace(step.source, step.target, step.temporary));
        if (!made)
            break;
        states.set(int(k), StepState::Done);
        if (step.role == StepRole::FromTemporary && step.source == into.target)
            return;
    }
    if (file.at(into.target, into) && renameNoReplace(into.target, into.source))
        states.set(int(aside), StepState::Undone);
}

// Holds the journal's lock, so that no run of another window writes it meanwhile.
class JournalLock
{
public:
    explicit JournalLock(const QByteArray &path)
        : m_fd(::open(path.constData(), O_RDONLY | O_CLOEXEC))
    {
        m_locked = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~JournalLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;

    bool exists() const { return m_fd >= 0; }
    bool locked() const { return m_locked; }

private:
    int m_fd;
    bool m_locked = false;
};

bool isUnfinished(const Journal &journal)
{
    return !journal.finished && !journal.settled && !journal.undone;
}

// Keeps the status record beside the journal at path in step with the journal's run as summed up
// just now. Only under the journal's lock, so that no run changes the journal meanwhile.
void recordStatus(const QByteArray &path, const RunSummary &summary, bool undone)
{
    writeJournalStatus(path, {summary.runId, summary.startedMs, summary.kind, summary.folder,
                              undone ? 0 : summary.files, undone});
}

void recordStatus(const QByteArray &path, const Journal &journal, bool undone = false)
{
    recordStatus(path, summaryOf(journal), undone || journal.undone);
}

// A journal read in full, with what a question before its undo names.
struct ReadRun {
    Journal journal;
    RunSummary summary;
};

// Reads the journal at path in full. A run that ended gets its status record again from what was
// read (it was lost, or never written, as after an older version), so that the next start or undo
// reads the record instead of the journal.
std::optional<ReadRun> readRun(const QByteArray &path)
{
    const JournalLock lock(path);
    std::optional<Journal> journal = readJournalFile(path);
    if (!journal)
        return std::nullopt;
    ReadRun read{std::move(*journal), {}};
    read.summary = summaryOf(read.journal);
    if (lock.locked() && !isUnfinished(read.journal))
        recordStatus(path, read.summary, read.journal.undone);
    return read;
}

// Tidies up a run cut short and marks it so; gives the journal as it reads afterwards.
Journal settle(const QByteArray &path, const Journal &journal)
{
    settleRun(path, journal);
    appendJournalMark(path, JournalMark::Settled);
    Journal settled = readJournalFile(path).value_or(journal);
    recordStatus(path, settled);
    return settled;
}

} // namespace

UndoResult undoRun(const QByteArray &path, const Journal &journal, const UndoControl &control)
{
    Journal settled = journal;
    settleUndoHalves(path, settled);
    return Undo(path, settled, control, {}).run();
}

void settleRun(const QByteArray &path, const Journal &cutShort)
{
    Journal journal = cutShort; // its states as the tidy-up leaves them
    const qsizetype underWay = stepUnderWay(journal);
    JournalStates states(path, journal);
    // A rename cut between its halves is finished or taken back as its state tells, before a cycle
    // that goes on through it is looked at.
    for (qsizetype i = 0; i < journal.steps.size(); ++i) {
        if (StepState &state = journal.states[size_t(i)]; isRunHalf(state)) {
            state = settleRunHalf(journal.steps.at(i), state);
            states.set(int(i), state);
        }
    }
    MovedFile file;
    for (qsizetype i = 0; i < journal.steps.size(); ++i) {
        const JournalStep &step = journal.steps.at(i);
        if (journal.kind == JournalKind::Copy) {
            if (!step.temporary.isEmpty())
                ::unlink(step.temporary.constData());
            continue;
        }
        if (!wasMade(journal, i, underWay))
            continue;
        if (file.underBothNames(step))
            ::unlink(step.source.constData());
        else if (step.role == StepRole::IntoTemporary && file.at(step.target, step))
            finishCycle(journal, i, states, file);
    }
}

int changedSteps(const Journal &journal)
{
    const qsizetype underWay = stepUnderWay(journal);
    MovedFile file;
    int count = 0;
    for (qsizetype i = 0; i < journal.steps.size(); ++i) {
        const JournalStep &step = journal.steps[i];
        if (step.role == StepRole::FromTemporary || !wasMade(journal, i, underWay))
            continue;
        if (journal.states[size_t(i)] == StepState::Done || isUndoHalf(journal.states[size_t(i)]))
            ++count;
        else if (journal.kind == JournalKind::Rename)
            count += file.movedOn(step) || file.underBothNames(step)
                    || (!step.temporary.isEmpty() && file.at(step.temporary, step));
        else
            count += exists(step.target);
    }
    return count;
}

RunSummary summaryOf(const Journal &journal)
{
    RunSummary summary;
    summary.runId = journal.runId;
    summary.startedMs = journal.startedMs;
    summary.kind = journal.kind;
    summary.files = changedSteps(journal);
    SharedFolder folder;
    for (const JournalStep &step : journal.steps)
        folder.add(journal.kind == JournalKind::Rename ? step.source : step.target);
    summary.folder = folder.folder();
    return summary;
}

std::optional<RunSummary> undoableRun(const QByteArray &path)
{
    if (const std::optional<JournalStatus> status = readJournalStatus(path)) {
        if (status->undone || status->files == 0)
            return std::nullopt;
        return RunSummary{status->runId, status->startedMs, status->kind, status->folder, status->files};
    }
    const std::optional<ReadRun> read = readRun(path);
    if (!read || read->journal.undone || read->summary.files == 0)
        return std::nullopt;
    return read->summary;
}

bool hasUndoableRun(const QByteArray &path)
{
    return undoableRun(path).has_value();
}

std::optional<RunSummary> unfinishedRun(const QByteArray &path)
{
    if (readJournalStatus(path))
        return std::nullopt; // only a run that ended has one
    const std::optional<ReadRun> read = readRun(path);
    if (!read || !isUnfinished(read->journal) || read->summary.files == 0)
        return std::nullopt;
    return read->summary;
}

std::optional<RunSummary> settleUnfinishedRun(const QByteArray &path)
{
    if (readJournalStatus(path))
        return std::nullopt;
    const JournalLock lock(path);
    if (!lock.locked())
        return std::nullopt;
    const std::optional<Journal> journal = readJournalFile(path);
    if (journal && !isUnfinished(*journal))
        recordStatus(path, *journal); // the next start reads the record instead
    if (!journal || !isUnfinished(*journal))
        return std::nullopt;
    const RunSummary summary = summaryOf(settle(path, *journal));
    return summary.files > 0 ? std::optional(summary) : std::nullopt;
}

UndoStatus undoJournal(const QByteArray &path, UndoResult &result, std::optional<quint64> expectedRunId,
                       const UndoControl &control)
{
    const JournalLock lock(path);
    if (!lock.exists())
        return UndoStatus::NothingToUndo;
    if (!lock.locked())
        return UndoStatus::Busy;
    if (const std::optional<JournalStatus> status = readJournalStatus(path)) {
        if (expectedRunId && status->runId != *expectedRunId)
            return UndoStatus::Changed;
        if (status->undone || status->files == 0)
            return UndoStatus::NothingToUndo;
    }
    ListingAhead ahead = listRunFolderAhead(path, control.cancel);
    std::optional<Journal> journal = readJournalFile(path, {control.reading, control.cancel});
    if (!journal && isCancelled(control.cancel)) {
        result.cancelled = true;
        return UndoStatus::Undone; // nothing put back: the run stays undoable as it was
    }
    if (!journal || journal->undone)
        return UndoStatus::NothingToUndo;
    if (expectedRunId && journal->runId != *expectedRunId)
        return UndoStatus::Changed;
    if (isUnfinished(*journal))
        journal = settle(path, *journal);
    settleUndoHalves(path, *journal);
    if (changedSteps(*journal) == 0) {
        recordStatus(path, *journal);
        return UndoStatus::NothingToUndo;
    }
    result = Undo(path, *journal, control, std::move(ahead)).run();
    if (result.undoneSteps.isEmpty() && !result.cancelled) {
        recordStatus(path, *journal);
        return UndoStatus::NothingRestored; // the journal stays, so the run can be undone once found
    }
    if (result.cancelled || result.left > 0) {
        // The states tell what was put back, as the journal would read now; the rest stays undoable.
        for (const UndoneStep &undone : std::as_const(result.undoneSteps))
            journal->states[size_t(undone.step)] = StepState::Undone;
        recordStatus(path, *journal);
        return UndoStatus::Undone;
    }
    appendUndoneMark(path, result.undoneSteps);
    recordStatus(path, *journal, true);
    return UndoStatus::Undone;
}

} // namespace zorvane
