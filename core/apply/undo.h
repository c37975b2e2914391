#pragma once

#include "journal.h"
#include "list/cancel.h"
#include "list/filetable.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>
#include <optional>

// Undoing the last run from its journal, and tidying up after a run that was cut short.
namespace zorvane {

struct UndoResult {
    int restored = 0;                               // files back under their old names, copies removed
    QStringList failureLines;                       // "<now>--><was> 原因:<reason>", names as shown
    QList<QPair<QByteArray, QByteArray>> renamedBack; // (path during the run, path restored)
    QList<UndoneStep> undoneSteps;                  // the steps put back, in their order
    QList<QByteArray> copiesRemoved;                // the sources whose copy was removed
    int filesNotFound = 0;                          // made steps whose file stands nowhere the run left it
    int left = 0;     // files still where the run left them, not put back (their old name taken): the
                      // run stays undoable, so a later undo can put them back
    bool cancelled = false;                         // stopped part way; the rest can still be undone
};

// How an undo reports and stops: reading gets the bytes of the journal read so far and its length
// while the journal is read; progress the steps looked at so far and the journal's number of steps
// afterwards. cancel, set from another thread, stops the reading, or the undo between two steps,
// never while a file of a cycle waits under its temporary name. The steps put back so far are
// recorded in the journal's states, so a later undo takes back the rest.
struct UndoControl {
    std::function<void(qint64 bytesRead, qint64 length)> reading;
    std::function<void(int stepsDone, int steps)> progress;
    const CancelFlag *cancel = nullptr;
};

// Undoes a run, last step first. A step is undone only when the run made it (recorded as done, or
// the step under way when the run was cut short) and the file at its target is the very file it
// moved: a renamed file goes back to its old name unless a file has taken that name meanwhile; a
// copy is removed only while its content is still what the run wrote. A cycle's file that cannot
// leave its temporary name goes back to where this undo found it. The states of the journal at path
// record each step put back, so a second undo does nothing and an undo cut short goes on.
UndoResult undoRun(const QByteArray &path, const Journal &journal, const UndoControl &control = {});

// After a run that was cut short: removes the temporary copies it left, finishes a rename left under
// both names, and finishes a cycle cut off while its file stood under a temporary name (recording
// those steps as done in the journal at path). Nothing else is removed.
void settleRun(const QByteArray &path, const Journal &journal);

// The number of files the run changed and has not put back: its steps made and not undone, the
// steps out of a temporary name not counted.
int changedSteps(const Journal &journal);

// What a question before an undo names: when, where and what the run was.
struct RunSummary {
    quint64 runId = 0;
    qint64 startedMs = 0;
    JournalKind kind = JournalKind::Rename;
    QByteArray folder; // where its files are: the folder all sources (rename) or targets (copy) share
    int files = 0;
};

RunSummary summaryOf(const Journal &journal);

// The run of the journal at path when it has changes that are not undone yet.
std::optional<RunSummary> undoableRun(const QByteArray &path);
bool hasUndoableRun(const QByteArray &path);

// The run of the journal at path when it was cut short, is not tidied up yet and changed files.
std::optional<RunSummary> unfinishedRun(const QByteArray &path);

// At start: when the run of the journal at path did not finish and no other window is running it,
// tidies it up (settleRun), marks it so, and tells what it changed.
std::optional<RunSummary> settleUnfinishedRun(const QByteArray &path);

// "撤销 12:03 在 /照片/春游 中的换名: 812 个文件?"
QString undoQuestion(const RunSummary &run);
// Why an undo put nothing back.
QString nothingRestoredText(const UndoResult &result);
// What an undo that put back some files and left others (result.left) did.
QString partlyUndoneText(const UndoResult &result);

// The list follows an undo: a row that names a file under the name the run gave it names it under
// its old name again, and its result is cleared. Rows and paths are compared as absolute paths.
void restoreNamesInList(FileTable &table, const QList<QPair<QByteArray, QByteArray>> &renamedBack);

// The list follows the undo of a copy run: rows of files whose copy was removed lose their result.
void clearUndoneCopies(FileTable &table, const QList<QByteArray> &sources);

// True when a row of the list names a file the journal's run moved or wrote.
bool listNamesFilesOf(const FileTable &table, const Journal &journal);

// The renames an undo recorded in the journal, as restoreNamesInList() takes them.
QList<QPair<QByteArray, QByteArray>> renamedBackOf(const Journal &journal);

// What undoJournal() found. Changed: the journal holds another run than the one asked about.
// NothingRestored: the run's files were not found where it left them; the journal stays undoable.
enum class UndoStatus { Undone, NothingToUndo, NothingRestored, Busy, Changed };

// Undoes the run of the journal at path (when expectedRunId is given, only that run) and marks it
// undone. A run cut short is tidied up first, and so is a step an undo killed part way left. An undo
// stopped by control's cancel flag gives Undone with result.cancelled set, and one that left files
// it could put back later (result.left) gives Undone too: both leave the run undoable for what they
// did not put back. A status record that says there is nothing to undo is believed without reading
// the journal.
UndoStatus undoJournal(const QByteArray &path, UndoResult &result, std::optional<quint64> expectedRunId = {},
                       const UndoControl &control = {});

} // namespace zorvane
