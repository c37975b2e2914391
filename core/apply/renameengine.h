#pragma once

#include "journal.h"
#include "list/cancel.h"
#include "list/filetable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace zorvane {

class FolderPass;

// Rename mode renames every listed file in its own folder; copy mode copies it into a target folder.
enum class ApplyMode { Rename, Copy };

// What a run did so far: the failure lines in row order and the number of rows that read "成功".
struct ApplyResult {
    QStringList failureLines;
    int successCount = 0;
    bool cancelled = false; // stopped by the cancel flag; the rows not reached read "未执行"
};

// Called after each row with the number of rows handled so far.
using ProgressCallback = std::function<void(int rowsDone)>;

// Beyond the plain run: a journal for undo, and an order in which chains and swaps succeed.
struct ApplyOptions {
    // Every file operation is written down here, and on the disk, before it is made. A journal
    // that cannot be written ends the run (std::runtime_error) before the next batch of files.
    JournalWriter *journal = nullptr;
    // Rename mode: rows run in an order in which a row whose target is another row's file waits
    // for that row, and swaps and cycles pass through a temporary name in their folder.
    bool ordered = false;
    // Set from another thread: the run stops between two rows (never while a file of a cycle waits
    // under its temporary name). The rows not reached read "未执行", their planned journal steps are
    // marked as not made, and the journal ends as that of a finished run, so undo takes back exactly
    // the rows done.
    const CancelFlag *cancel = nullptr;
    // Per row, rows moved as one (a photo and its companion files): rows of one group number (>= 0)
    // succeed or fail together. A group with a failed row does not start; when a row of it fails
    // during the run, the rows of the group already carried out go back and every row of the group
    // reads a failure; rows of a group finish when the group does, and a cancel waits for open groups.
    // In copy mode only the group's last file operation may replace a file, so that going back never
    // needs a replaced file. -1: a row of its own.
    const std::vector<int> *groups = nullptr;
    // Rename mode: folders renamed once every row is done, as steps of the same journal (see
    // FolderPass). A cancelled run leaves them.
    FolderPass *folders = nullptr;
};

// Applies the new names of every row, top to bottom: sets each row's outcome and, after a successful
// rename, copies the new name into the old-name cell. targetFolder is used in copy mode only.
// result is filled row by row, so a run cut short by an exception still tells what it did.
// A failed row never stops the run; no file is ever replaced in rename mode, and in copy mode only a
// file that stood in the target folder before the run, is listed in no row and may be written.
void ApplyNewNames(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, ApplyResult &result,
                   const ProgressCallback &progress = {}, const ApplyOptions &options = {});

// "<source>--><target> 原因:<result text>", the paths as the shared name display shows them: each
// undecodable byte as \xHH and control characters escaped, so the line names exactly these two paths
// and never breaks in two. A reason the run knows (FileTable::failureReason) follows in brackets:
// "原因:失败,文件重复 (目录不可写)".
QString failureLine(const QByteArray &source, const QByteArray &target, RowOutcome outcome,
                    const QString &reason = {});

// "成功替换 N 个文件"
QString summaryText(int successCount);

// True when the new name and extension form one plain file name: no '/', no NUL byte, and not
// "." or "..". Anything else would reach another folder or another path than the cells show.
bool isPlainFileName(QByteArrayView newName, QByteArrayView extension);

} // namespace zorvane
