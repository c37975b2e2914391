#include "undo.h"

#include "fileops.h"
#include "list/displayname.h"

#include <QHash>
#include <QSet>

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

// The same file under two names (a rename by link and unlink cut off between the two).
bool linkedUnderBoth(const QByteArray &a, const QByteArray &b)
{
    struct stat sa, sb;
    return ::lstat(a.constData(), &sa) == 0 && ::lstat(b.constData(), &sb) == 0 && sa.st_dev == sb.st_dev
            && sa.st_ino == sb.st_ino && sa.st_nlink > 1;
}

// Counts as restored when undone: a step whose source is no earlier step's target. The step out of
// a temporary name puts back no file of its own.
std::vector<bool> restoringSteps(const Journal &journal)
{
    std::vector<bool> restoring;
    QSet<QByteArray> targets;
    for (qsizetype i = 0; i < journal.steps.size(); ++i) {
        restoring.push_back(!targets.contains(journal.steps[i].source));
        if (journal.states[size_t(i)] != StepState::Failed)
            targets.insert(journal.steps[i].target);
    }
    return restoring;
}

void undoRename(const JournalStep &step, StepState state, bool restoring, UndoResult &result)
{
    if (state == StepState::Failed)
        return;
    if (linkedUnderBoth(step.source, step.target)) {
        ::unlink(step.target.constData());
        result.restored += restoring;
        return;
    }
    // A change of case cut off on its way through the detour.
    if (!step.temporary.isEmpty() && exists(step.temporary)) {
        if (renameNoReplace(step.temporary, step.source))
            result.restored += restoring;
        else
            result.failureLines.append(undoLine(step.temporary, step.source, "原名称已被占用"));
        return;
    }
    if (!exists(step.target)) {
        if (state == StepState::Done && !exists(step.source))
            result.failureLines.append(undoLine(step.target, step.source, "文件已不存在"));
        return;
    }
    if (renameNoReplace(step.target, step.source, step.temporary)) {
        result.restored += restoring;
        result.renamedBack.append({step.target, step.source});
    } else if (state == StepState::Done) {
        result.failureLines.append(undoLine(step.target, step.source, "原名称已被占用"));
    }
}

// A copy is still what the run wrote when it is the file the run published, unchanged since; a
// copy whose stamp was not recorded is recognised by the size and time it took from its source.
bool isUnchangedCopy(const JournalStep &step, const FileStamp &now, const FileStamp *made)
{
    if (made)
        return now == *made;
    const std::optional<FileStamp> source = stampOf(step.source);
    return source && now.size == source->size && now.modifiedNs == source->modifiedNs;
}

void undoCopy(const Journal &journal, int index, UndoResult &result)
{
    const JournalStep &step = journal.steps[index];
    if (!step.temporary.isEmpty())
        ::unlink(step.temporary.constData()); // only this run ever makes that name
    const StepState state = journal.states[size_t(index)];
    const std::optional<FileStamp> now = stampOf(step.target);
    if (state == StepState::Failed || !now)
        return;
    if (step.replaced && now->device == step.replaced->device && now->inode == step.replaced->inode)
        return; // the file that stood there before; the copy was never published
    const auto made = journal.copies.constFind(index);
    if (isUnchangedCopy(step, *now, made == journal.copies.cend() ? nullptr : &*made)) {
        if (::unlink(step.target.constData()) == 0)
            ++result.restored;
        else
            result.failureLines.append(undoLine(step.target, step.source, "无法删除副本"));
    } else if (state == StepState::Done) {
        result.failureLines.append(undoLine(step.target, step.source, "副本已被修改,未删除"));
    }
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

} // namespace

UndoResult undoRun(const Journal &journal)
{
    UndoResult result;
    const std::vector<bool> restoring = restoringSteps(journal);
    for (qsizetype i = journal.steps.size() - 1; i >= 0; --i) {
        if (journal.kind == JournalKind::Rename)
            undoRename(journal.steps[i], journal.states[size_t(i)], restoring[size_t(i)], result);
        else
            undoCopy(journal, int(i), result);
    }
    return result;
}

void settleRun(const Journal &journal)
{
    for (const JournalStep &step : journal.steps) {
        if (journal.kind == JournalKind::Copy && !step.temporary.isEmpty())
            ::unlink(step.temporary.constData());
        else if (journal.kind == JournalKind::Rename && linkedUnderBoth(step.source, step.target))
            ::unlink(step.source.constData());
    }
}

int changedSteps(const Journal &journal)
{
    int count = 0;
    for (qsizetype i = 0; i < journal.steps.size(); ++i) {
        const StepState state = journal.states[size_t(i)];
        count += state == StepState::Done || (state == StepState::Unknown && exists(journal.steps[i].target));
    }
    return count;
}

bool hasUndoableRun(const QByteArray &path)
{
    const std::optional<Journal> journal = readJournalFile(path);
    return journal && !journal->undone && changedSteps(*journal) > 0;
}

int settleUnfinishedRun(const QByteArray &path)
{
    const JournalLock lock(path);
    if (!lock.locked())
        return 0;
    const std::optional<Journal> journal = readJournalFile(path);
    if (!journal || journal->finished || journal->settled || journal->undone)
        return 0;
    settleRun(*journal);
    appendJournalMark(path, JournalMark::Settled);
    return changedSteps(*journal);
}

void restoreNamesInList(FileTable &table, const QList<QPair<QByteArray, QByteArray>> &renamedBack)
{
    if (renamedBack.isEmpty())
        return;
    // Follows each listed file through the undo's renames in their order: a file that went back
    // through a temporary name moves twice.
    QHash<QByteArray, int> rowAt;
    for (int row = 0; row < table.rowCount(); ++row)
        rowAt.insert(table.path(row), row);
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
        if (parts.folder != table.cell(ColFolder, row) || parts.extension != table.cell(ColExtension, row))
            continue;
        table.setCell(ColOldName, row, parts.oldName);
        table.setOutcome(row, RowOutcome::None);
    }
}

UndoStatus undoJournal(const QByteArray &path, UndoResult &result)
{
    const JournalLock lock(path);
    if (!lock.exists())
        return UndoStatus::NothingToUndo;
    if (!lock.locked())
        return UndoStatus::Busy;
    const std::optional<Journal> journal = readJournalFile(path);
    if (!journal || journal->undone || changedSteps(*journal) == 0)
        return UndoStatus::NothingToUndo;
    result = undoRun(*journal);
    appendJournalMark(path, JournalMark::Undone);
    return UndoStatus::Undone;
}

} // namespace zorvane
