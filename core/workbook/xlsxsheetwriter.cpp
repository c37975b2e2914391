// The .xlsx writer: libxlsxwriter in constant-memory mode, which writes each row out as it is
// finished, so a long list costs no more memory than a short one.
#include "writers.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace zorvane::workbook {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// True when text holds "_xHHHH_" at i: the form in which the format writes characters XML cannot
// hold, which a reader would turn back into a character.
bool escapeFormAt(const QString &text, qsizetype i)
{
    if (i + 7 > text.size() || text.at(i + 1) != u'x' || text.at(i + 6) != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        if (!isHexDigit(text.at(k)))
            return false;
    }
    return true;
}

// Characters XML cannot hold that libxlsxwriter does not escape itself: NUL would end its C string,
// U+FFFE and U+FFFF it passes on as they are.
bool needsOwnEscape(QChar c)
{
    return c.unicode() == 0 || c.unicode() >= 0xFFFE;
}

// libxlsxwriter writes control characters as "_xHHHH_" but leaves text that already has that form
// as it is; its underscore is written "_x005F_" so that the text reads back as it was.
QByteArray xlsxText(const QString &text)
{
    const bool plain = !text.contains(u"_x") && std::none_of(text.begin(), text.end(), needsOwnEscape);
    if (plain)
        return text.toUtf8();
    QString escaped;
    escaped.reserve(text.size() + 14);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (needsOwnEscape(c)) {
            escaped += QStringLiteral("_x") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0') + u'_';
            continue;
        }
        if (c == u'_' && escapeFormAt(text, i))
            escaped += u"_x005F";
        escaped += c;
    }
    return escaped.toUtf8();
}

// libxlsxwriter's own texts are English; its errors come back in the program's words.
[[noreturn]] void fail(lxw_error error)
{
    const int systemError = errno;
    if (error == LXW_ERROR_MEMORY_MALLOC_FAILED)
        throw ExportError(systemReason(ENOMEM));
    // Failures of the file itself (a full disk) come back as errors of the ZIP container.
    if (error >= LXW_ERROR_CREATING_XLSX_FILE && error <= LXW_ERROR_ZIP_CLOSE)
        throw ExportError(systemError != 0 ? systemReason(systemError) : QStringLiteral("无法写入 .xlsx 文件"));
    throw ExportError(QStringLiteral("写入 .xlsx 文件时出错 (libxlsxwriter 错误 %1)").arg(int(error)));
}

// libxlsxwriter prints each error on standard error as well, as "[ERROR]..." lines; the user learns
// of the failure from the ExportError alone. While it works, C's standard error stream goes to a
// null stream, opened once and never closed, so that another thread printing meanwhile still
// writes to an open stream.
class QuietStandardError
{
public:
    QuietStandardError()
        : m_lock(mutex())
        , m_saved(stderr)
    {
        static FILE *const nowhere = std::fopen("/dev/null", "w");
        if (nowhere)
            stderr = nowhere;
    }
    ~QuietStandardError() { stderr = m_saved; }
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;

private:
    static std::mutex &mutex()
    {
        static std::mutex quiet;
        return quiet;
    }

    std::lock_guard<std::mutex> m_lock;
    FILE *m_saved;
};

// The workbook, closed (and so written) by close(); freed without writing when a failure comes first.
class XlsxWorkbook
{
public:
    explicit XlsxWorkbook(const QByteArray &fileName)
    {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        m_workbook = workbook_new_opt(fileName.constData(), &options);
        if (!m_workbook)
            fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    }
    ~XlsxWorkbook()
    {
        if (m_workbook)
            lxw_workbook_free(m_workbook);
    }
    XlsxWorkbook(const XlsxWorkbook &) = delete;
    XlsxWorkbook &operator=(const XlsxWorkbook &) = delete;

    lxw_workbook *get() const { return m_workbook; }

    // libxlsxwriter keeps the sheet's rows in a temporary file whose writes it does not check: the
    // last row is pushed out and the file's state looked at before the workbook is put together.
    void checkRowStore(lxw_worksheet *sheet)
    {
        lxw_worksheet_write_single_row(sheet);
        if (std::fflush(sheet->optimize_tmpfile) != 0 || std::ferror(sheet->optimize_tmpfile))
            throw ExportError(systemReason(errno));
    }

    void close()
    {
        errno = 0;
        const lxw_error error = workbook_close(m_workbook); // frees the workbook whatever happens
        m_workbook = nullptr;
        if (error != LXW_NO_ERROR)
            fail(error);
    }

private:
    lxw_workbook *m_workbook = nullptr;
};

} // namespace

void writeXlsx(const QByteArray &fileName, const SheetGrid &grid, const WriteProgress &progress)
{
    const QuietStandardError quiet;
    XlsxWorkbook workbook(fileName);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.get(), "Sheet1");
    // Every column is given the text format, so what is typed into it later stays text too.
    lxw_format *text = workbook_add_format(workbook.get());
    if (!sheet || !text)
        fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    format_set_num_format(text, "@");
    const int columns = grid.columnCount();
    for (int column = 0; column < columns; ++column) {
        const lxw_error error = worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column),
                                                     grid.columnWidth(column), text);
        if (error != LXW_NO_ERROR)
            fail(error);
    }
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int column = 0; column < columns; ++column) {
            const QString cell = sheetText(grid, row, column);
            if (cell.isEmpty())
                continue;
            const lxw_error error = worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column),
                                                           xlsxText(cell).constData(), text);
            if (error != LXW_NO_ERROR)
                fail(error);
        }
        reportProgress(progress, row);
    }
    workbook.checkRowStore(sheet);
    workbook.close();
}

} // namespace zorvane::workbook
