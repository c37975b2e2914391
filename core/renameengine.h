#pragma once

#include "filetable.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace zorvane {

// Rename mode renames every listed file in its own folder; copy mode copies it into a target folder.
enum class ApplyMode { Rename, Copy };

// What a run did so far: the failure lines in row order and the number of rows that read "成功".
struct ApplyResult {
    QList<QByteArray> failureLines;
    int successCount = 0;
};

// Called after each row with the number of rows handled so far.
using ProgressCallback = std::function<void(int rowsDone)>;

// Applies the new names of every row, top to bottom: sets each row's outcome and, after a successful
// rename, copies the new name into the old-name cell. targetFolder is used in copy mode only.
// result is filled row by row, so a run cut short by an exception still tells what it did.
// A failed row never stops the run; no file is ever replaced in rename mode, and in copy mode only a
// file that stood in the target folder before the run, is listed in no row and may be written.
void ApplyNewNames(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, ApplyResult &result,
                   const ProgressCallback &progress = {});

// "<source>--><target> 原因:<result text>"
QByteArray failureLine(const QByteArray &source, const QByteArray &target, RowOutcome outcome);

// "成功替换 N 个文件"
QString summaryText(int successCount);

// True when the new name and extension form one plain file name: no '/', no NUL byte, and not
// "." or "..". Anything else would reach another folder or another path than the cells show.
bool isPlainFileName(const QByteArray &newName, const QByteArray &extension);

} // namespace zorvane
