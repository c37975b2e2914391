#include "halfsteps.h"

#include "fileops.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// True when the two names still name one file, as a hard link made by the step left them. Through
// sshfs two names of one file show different inode numbers, so where inode numbers do not last the
// file's type, size and modification time (shared by both names, to the nanosecond) tell instead.
bool oneFileUnderBoth(const QByteArray &kept, const QByteArray &second)
{
    struct stat a, b;
    if (::lstat(kept.constData(), &a) != 0 || ::lstat(second.constData(), &b) != 0 || !S_ISREG(a.st_mode)
        || !S_ISREG(b.st_mode))
        return false;
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    return !inodesLast(kept) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
            && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Removes the placeholder a rename made at path, while it is one: an empty file or an empty folder.
void removePlaceholderAt(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
        ::rmdir(path.constData()); // refused unless empty
    else if (S_ISREG(st.st_mode) && st.st_size == 0)
        ::unlink(path.constData());
}

// The second half of a link and unlink from `from` to `to`, as a kill may have left it.
bool finishLinked(const QByteArray &from, const QByteArray &to)
{
    if (!exists(to))
        return false; // the link was taken back: the file keeps its old name
    if (exists(from) && oneFileUnderBoth(to, from))
        ::unlink(from.constData());
    return true;
}

// A rename from `from` onto a placeholder at `to`, as a kill may have left it.
bool finishHeld(const QByteArray &from, const QByteArray &to)
{
    if (!exists(from))
        return exists(to); // the rename was made
    removePlaceholderAt(to);
    return false;
}

} // namespace

bool isRunHalf(StepState state)
{
    return state == StepState::Linked || state == StepState::Held;
}

bool isUndoHalf(StepState state)
{
    return state == StepState::Undoing || state == StepState::UndoLinked || state == StepState::UndoHeld;
}

StepState settleRunHalf(const JournalStep &step, StepState state)
{
    switch (state) {
    case StepState::Linked:
        return finishLinked(step.source, step.target) ? StepState::Done : StepState::Failed;
    case StepState::Held:
        return finishHeld(step.source, step.target) ? StepState::Done : StepState::Failed;
    default:
        return state;
    }
}

StepState settleUndoHalf(JournalKind kind, const JournalStep &step, StepState state)
{
    switch (state) {
    case StepState::Undoing: {
        // The undo's rename was whole (renameat2) or not made yet; a copy's removal the same.
        const bool undone = !exists(step.target) && (kind == JournalKind::Copy || exists(step.source));
        return undone ? StepState::Undone : StepState::Done;
    }
    case StepState::UndoLinked:
        return finishLinked(step.target, step.source) ? StepState::Undone : StepState::Done;
    case StepState::UndoHeld:
        return finishHeld(step.target, step.source) ? StepState::Undone : StepState::Done;
    default:
        return state;
    }
}

void settleUndoHalves(const QByteArray &path, Journal &journal)
{
    std::optional<JournalStates> states;
    for (qsizetype i = 0; i < journal.steps.size(); ++i) {
        StepState &state = journal.states[size_t(i)];
        if (!isUndoHalf(state))
            continue;
        if (!states)
            states.emplace(path, journal);
        state = settleUndoHalf(journal.kind, journal.steps[i], state);
        states->set(int(i), state);
    }
}

} // namespace zorvane
