#pragma once

#include "gather/foldersnapshot.h"
#include "list/filetable.h"
#include "renameengine.h"

#include <QByteArray>
#include <QString>

namespace zorvane {

// What a check found: rows a run would carry out, and rows it would fail. Rows the run would leave
// alone ("保持不变") count in neither.
struct CheckCounts {
    int runnable = 0;
    int problems = 0;
};

// Foresees, changing nothing on the disk, what a run of ApplyNewNames in mode (copy mode into
// targetFolder; rename mode in the order the run uses when ordered) would meet in each row, and
// writes it as the row's outcome:
// - Unchanged where the run would leave the row alone (no new name, or the target is the source)
//   and its file is there (else SourceMissing, as the run tells it);
// - IllegalName: the name holds '/' or a NUL byte, is "." or "..", the new name is blank, or the
//   target's file system refuses it (FAT and exFAT: " * : < > ? \ |, control characters, bytes
//   that are not UTF-8);
// - SourceMissing: the row's file is not there (in copy mode: is no regular file), or an earlier
//   row of the run takes it away first (the same file listed twice);
// - FolderNotWritable: the folder the name goes into cannot be written (permissions, read-only
//   mount), or its sticky bit keeps this user from moving another user's file;
// - NameTooLong: longer than the target folder's file system allows, or a path over PATH_MAX;
// - TargetExists: a file stands at the target and the run would not replace it: in rename mode any
//   file that no row moves away first; in copy mode a folder, a file the user may not replace, or
//   a file of the list (known by identity too: another spelling of its path, a hard link);
// - DuplicateTarget: two or more rows would put their file at one target;
// - OrderConflict (plain rename mode): the target is the file of another row that is still there
//   when this row's turn comes (a chain in the wrong order, a swap, a cycle);
// - ReplacesFile (copy mode): carried out, replacing a file that stands at the target;
// - Runnable otherwise.
// Targets compare as their folder's file system compares names (see foldedName). Each folder
// involved is listed once; rows are then checked in memory. progress is told the rows looked at, now
// and then; once cancel is set the check throws WorkCancelled, leaving outcomes of some rows written.
// Folders are taken from snapshots when given, so that work around the check reads each folder once.
CheckCounts checkNewNames(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, bool ordered = false,
                          const ProgressCallback &progress = {}, const CancelFlag *cancel = nullptr,
                          FolderSnapshots *snapshots = nullptr);

// "检查: N 个可执行, M 个有问题"
QString checkSummaryText(const CheckCounts &counts);

} // namespace zorvane
