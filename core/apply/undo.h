#pragma once

#include "journal.h"
#include "list/filetable.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>

// Undoing the last run from its journal, and tidying up after a run that was cut short.
namespace zorvane {

struct UndoResult {
    int restored = 0;                               // files back under their old names, copies removed
    QStringList failureLines;                       // "<now>--><was> 原因:<reason>", names as shown
    QList<QPair<QByteArray, QByteArray>> renamedBack; // (path during the run, path restored)
    QList<QByteArray> copiesRemoved;                  // the sources whose copy was removed
};

// Undoes a run, last step first: a renamed file goes back to its old name unless a file has taken
// that name meanwhile; a copy is removed only while it is still what the run wrote. Steps the run
// did not make are left alone; steps already undone are passed over, so a second undo does nothing.
UndoResult undoRun(const Journal &journal);

// After a run that was cut short: removes the temporary copies it left and finishes a rename left
// under both names. Nothing else is removed.
void settleRun(const Journal &journal);

// The number of steps of the run that made a change: those done, and those of a run cut short
// whose target stands.
int changedSteps(const Journal &journal);

// True when the journal at path holds a run with changes that is not undone yet.
bool hasUndoableRun(const QByteArray &path);

// At start: when the run of the journal at path did not finish and no other window is running it,
// tidies it up (settleRun), marks it so, and gives the number of files it changed; else 0.
int settleUnfinishedRun(const QByteArray &path);

// The list follows an undo: a row that names a file under the name the run gave it names it under
// its old name again, and its result is cleared.
void restoreNamesInList(FileTable &table, const QList<QPair<QByteArray, QByteArray>> &renamedBack);

// The list follows the undo of a copy run: rows of files whose copy was removed lose their result.
void clearUndoneCopies(FileTable &table, const QList<QByteArray> &sources);

// What undoLastRun() found.
enum class UndoStatus { Undone, NothingToUndo, Busy };

// Undoes the run of the journal at path and marks it undone.
UndoStatus undoJournal(const QByteArray &path, UndoResult &result);

} // namespace zorvane
