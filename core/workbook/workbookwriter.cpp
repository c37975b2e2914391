/*
 * Checks a grid's row count against its format, writes the grid into a TempFile beside the target,
 * and publishes that file over the target only after the data is written and synced. writeWorkbook
 * wraps the caller's progress callback so that each progress report is also a cancellation point.
 * It also prefixes the writers' errors with the shown path and the format. The helpers sheetText,
 * reportProgress and systemReason are shared with the per-format writers.
 */
#include "workbookwriter.h"

#include "gather/tempfile.h"
#include "list/displayname.h"
#include "list/errortext.h"
#include "writers.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane::workbook {

namespace {

// columnLetters calls this with 64 + n, so 1 gives 'A' and 26 gives 'Z'.
QChar letter(int code)
{
    return QChar(char16_t(code));
}

// The process's umask, read without changing it (umask() can only be read by setting it).
mode_t currentUmask()
{
    // Parses the value after "Umask:" as octal; if the file cannot be opened or has no such line,
    // 022 is used.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        // Files under /proc report no size, so they are read to their end rather than by lines.
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    return 022;
}

// A replaced file keeps its permissions; a new one gets those any new file of the user gets.
mode_t modeForTarget(const QByteArray &path)
{
    struct stat st;
    // stat follows links, and only a regular file's mode is copied, including its setuid, setgid
    // and sticky bits. Example: with umask 022 a new file gets 0666 & ~022 = 0644.
    if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return 0666 & ~currentUmask();
}

// The extension named in error messages; Csv leaves the switch and gets the same text as the
// fallback.
QString formatName(WorkbookFormat format)
{
    switch (format) {
    case WorkbookFormat::Xls:
        return QStringLiteral(".xls");
    case WorkbookFormat::Xlsx:
        return QStringLiteral(".xlsx");
    case WorkbookFormat::Csv:
        break;
    }
    return QStringLiteral(".csv");
}

void checkRowLimit(int rowCount, WorkbookFormat format)
{
    // A grid of exactly the limit passes, and one row more is refused. .csv is never refused.
    if (format == WorkbookFormat::Xls && rowCount > xlsMaxRows)
        throw ExportError(QStringLiteral("列表共 %1 行(含标题行),超过 .xls 工作表最多 %2 行的上限;"
                                         "请保存为 .xlsx 格式")
                                  .arg(rowCount)
                                  .arg(xlsMaxRows));
    if (format == WorkbookFormat::Xlsx && rowCount > xlsxMaxRows)
        throw ExportError(QStringLiteral("列表共 %1 行(含标题行),超过 .xlsx 工作表最多 %2 行的上限;"
                                         "请保存为 .csv 格式")
                                  .arg(rowCount)
                                  .arg(xlsxMaxRows));
}

void writeFormat(const TempFile &file, const SheetGrid &grid, WorkbookFormat format,
                 const WriteProgress &progress)
{
    // .xlsx goes by path because its library opens the file itself; the other two formats write to
    // the open descriptor.
    switch (format) {
    case WorkbookFormat::Xls:
        writeXls(file.fd(), grid, progress);
        return;
    case WorkbookFormat::Xlsx:
        writeXlsx(file.reopenPath(), grid, progress);
        return;
    case WorkbookFormat::Csv:
        writeCsv(file.fd(), grid, progress);
        return;
    }
}

} // namespace

QString columnLetters(int k)
{
    // Example: k = 28 gives 28 / 26 = 1 → 'A' and 28 % 26 = 2 → 'B', so "AB". k = 52 leaves
    // remainder 0, so the first letter is 63 + 2 → 'A' and the second is 'Z', giving "AZ".
    if (k <= 26)
        return letter(64 + k);
    if (k % 26 != 0)
        return QString(letter(64 + k / 26)) + letter(64 + k % 26);
    return QString(letter(63 + k / 26)) + u'Z';
}

QString rangeAddress(int columnCount, int rowCount)
{
    // Example: 3 columns and 10 rows give "A1:C10".
    return QStringLiteral("A1:") + columnLetters(columnCount) + QString::number(rowCount);
}

std::optional<WorkbookFormat> formatOfFileName(QByteArrayView fileName)
{
    // The name is lower-cased once so ".XLS" also matches. ".xlsx" does not end in ".xls", so the
    // checks never overlap.
    const QByteArray lower = fileName.toByteArray().toLower();
    if (lower.endsWith(".xls"))
        return WorkbookFormat::Xls;
    if (lower.endsWith(".xlsx"))
        return WorkbookFormat::Xlsx;
    if (lower.endsWith(".csv"))
        return WorkbookFormat::Csv;
    return std::nullopt;
}

int SheetGrid::columnWidth(int /*column*/) const
{
    // Every column gets 10 characters unless a subclass overrides this.
    return 10;
}

QString sheetText(const SheetGrid &grid, int row, int column)
{
    QString text = grid.text(row, column);
    text.remove(u'\r');
    // Example: in a 40000-unit text whose unit 32766 (the last kept) is a high surrogate, the cut
    // is at 32766 units, so the pair is dropped whole.
    if (text.size() > cellTextLimit)
        text.truncate(text.at(cellTextLimit - 1).isHighSurrogate() ? cellTextLimit - 1 : cellTextLimit);
    return text;
}

void reportProgress(const WriteProgress &progress, int row)
{
    // Rows 0, 4096, 8192 and so on report; an empty callback is skipped.
    if (progress && row % 4096 == 0)
        progress(row);
}

QString systemReason(int error)
{
    return systemErrorText(error);
}

void writeWorkbook(const SheetGrid &grid, const QByteArray &path, WorkbookFormat format,
                   const WriteProgress &progress, const CancelFlag *cancel)
{
    // The limit is checked first, so a too-long grid never creates a temporary file.
    checkRowLimit(grid.rowCount(), format);
    const QString shownPath = exactName(path);
    TempFile file(folderOf(path));
    if (!file.valid())
        throw ExportError(QStringLiteral("无法保存 %1: %2").arg(shownPath, systemReason(errno)));
    (void)::fchmod(file.fd(), modeForTarget(path)); // file systems without permissions refuse it
    // The writers report progress between rows, where stopping leaves only the temporary file,
    // which goes with it.
    const WriteProgress reportOrStop = [&](int rowsDone) {
        // A cancel therefore takes effect at each progress report a writer makes, as a
        // WorkCancelled thrown from inside the writer.
        throwIfCancelled(cancel);
        if (progress)
            progress(rowsDone);
    };
    // Only ExportError is rewrapped with path and format; WorkCancelled passes through unchanged.
    try {
        writeFormat(file, grid, format, reportOrStop);
    } catch (const ExportError &error) {
        throw ExportError(QStringLiteral("无法保存 %1 (%2 格式): %3")
                                  .arg(shownPath, formatName(format), error.message()));
    }
    // A cancel set after the writer's last report still stops here, before the target is replaced.
    throwIfCancelled(cancel);
    // fsync comes before publish so the content is on disk before it replaces the target; errno is
    // taken from whichever step failed.
    if (::fsync(file.fd()) != 0 || !file.publish(path))
        throw ExportError(QStringLiteral("无法保存 %1: %2").arg(shownPath, systemReason(errno)));
    // A final report with the full row count, since the writers report only every 4096 rows.
    if (progress)
        progress(grid.rowCount());
}

} // namespace zorvane::workbook
