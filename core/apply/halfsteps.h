#pragma once

#include "journal.h"

// Steps a kill cut between the two halves of a rename (see RenameHalf), or while an undo put them
// back: each is finished or taken back on the disk as far as its state in the journal tells, so that
// no file is left under two names, under a placeholder's name or beside one.
namespace zorvane {

// True for the states a run leaves a step in while its rename is under way (Linked, Held).
bool isRunHalf(StepState state);
// True for the states an undo leaves a step in while putting it back (Undoing, UndoLinked, UndoHeld).
bool isUndoHalf(StepState state);

// A run's step left Linked or Held: Done once its file has its new name only (the old name, where it
// still names the file, removed), Failed once the file keeps its old name only (a placeholder that
// is still empty removed).
StepState settleRunHalf(const JournalStep &step, StepState state);

// An undo's step left Undoing, UndoLinked or UndoHeld: Undone once the file is back under its old
// name only (a copy: removed), Done once it is still under the run's name only, as the undo found it.
StepState settleUndoHalf(JournalKind kind, const JournalStep &step, StepState state);

// Settles every step of journal a killed undo left half done, in the journal file at path and in
// journal's states.
void settleUndoHalves(const QByteArray &path, Journal &journal);

} // namespace zorvane
