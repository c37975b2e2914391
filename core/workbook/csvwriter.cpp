// The .csv writer. The byte order mark makes spreadsheet applications read the file as UTF-8
// rather than in the system's code page; cells a spreadsheet would read as values or formulas get
// an invisible mark in front (csvtext.h).
#include "writers.h"

#include "csvtext.h"

#include <cerrno>
#include <unistd.h>

namespace zorvane::workbook {

namespace {

constexpr qsizetype flushSize = 1 << 20;

void writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw ExportError(systemReason(n < 0 ? errno : ENOSPC));
        data += n;
        left -= n;
    }
}

bool needsQuotes(const QString &field)
{
    for (const QChar c : field) {
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

void appendField(QByteArray &out, const QString &text)
{
    const QString field = csvSafeCell(text);
    if (!needsQuotes(field)) {
        out += field.toUtf8();
        return;
    }
    out += '"';
    out += QString(field).replace(QStringLiteral("\""), QStringLiteral("\"\"")).toUtf8();
    out += '"';
}

} // namespace

void writeCsv(int fd, const SheetGrid &grid, const WriteProgress &progress)
{
    QByteArray out("\xEF\xBB\xBF");
    out.reserve(flushSize + 65536);
    const int columns = grid.columnCount();
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int column = 0; column < columns; ++column) {
            if (column > 0)
                out += ',';
            appendField(out, sheetText(grid, row, column));
        }
        out += "\r\n";
        if (out.size() >= flushSize) {
            writeAll(fd, out);
            out.resize(0);
        }
        reportProgress(progress, row);
    }
    writeAll(fd, out);
}

} // namespace zorvane::workbook
