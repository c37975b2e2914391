#include "readers.h"

#include "csvtext.h"
#include "list/displayname.h"
#include "sheetbuilder.h"

#include "gather/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>

namespace zorvane::workbook {

namespace {

QString binaryFile(const QString &path)
{
    return QStringLiteral("文件 %1 不是可读的工作簿: 它含有二进制数据").arg(path);
}

// A control character no text file holds: all but tab, line feed, vertical tab, form feed,
// carriage return and the end-of-file mark (Ctrl+Z) of old systems.
bool isBinaryControl(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != 0x0B && c != u'\f' && c != u'\r' && c != 0x1A) || c == 0x7F;
}

// What bytes read as UTF-16 hold when they are no text: characters no text holds (unassigned,
// private use), or a lone surrogate (which the decoder replaces).
bool isNoText(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_NotAssigned || category == QChar::Other_PrivateUse || c == QChar::ReplacementCharacter;
}

// The bytes of bytes that are binary control characters.
qsizetype binaryControls(QByteArrayView bytes)
{
    static const auto isControl = [] {
        std::array<quint8, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[size_t(c)] = isBinaryControl(char16_t(c)) ? 1 : 0;
        return table;
    }();
    qsizetype count = 0;
    for (const char c : bytes)
        count += isControl[uchar(c)];
    return count;
}

// Counts the characters of a text that no text holds: a binary file is full of them, while a
// table may hold a few (a control character in a name, which the export writes as it is).
class BinaryCount
{
public:
    void add(qsizetype characters, qsizetype strange)
    {
        m_characters += characters;
        m_strange += strange;
    }
    bool isBinary() const { return m_strange >= 16 && m_strange * 100 > m_characters; }

private:
    qint64 m_characters = 0;
    qint64 m_strange = 0;
};

// Decodes bytes in pieces and appends their UTF-8 to out, counting what no text holds (with utf16,
// also what no UTF-16 text holds).
void appendAsUtf8(QByteArray &out, QByteArrayView bytes, QStringDecoder &decoder, bool utf16, BinaryCount &count)
{
    constexpr qsizetype piece = 1 << 20;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const QString text = decoder(bytes.sliced(at, std::min(piece, bytes.size() - at)));
        count.add(text.size(), std::count_if(text.cbegin(), text.cend(), [utf16](QChar c) {
                      return isBinaryControl(c.unicode()) || (utf16 && isNoText(c));
                  }));
        out += text.toUtf8();
    }
}

// The file's text as UTF-8 (what was read is released): UTF-16 when it starts with a UTF-16
// byte-order mark (what a spreadsheet saves as "Unicode text"), UTF-8 when it is valid UTF-8 (a
// byte-order mark dropped), otherwise GB18030, the code page a spreadsheet writes "CSV" in on a
// Chinese system. A NUL byte, or more than a few control characters, means a binary file, which
// no spreadsheet writes as text.
QByteArray utf8Text(QByteArray bytes, const QString &path)
{
    BinaryCount count;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        QByteArray text;
        appendAsUtf8(text, QByteArrayView(bytes).sliced(2), decoder, true, count);
        if (count.isBinary())
            throw WorkbookError(binaryFile(path));
        return text;
    }
    // A binary file shows itself in its first bytes; a table is not counted through to its end.
    const QByteArrayView start = QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 1 << 16));
    count.add(start.size(), binaryControls(start));
    if (bytes.contains('\0') || count.isBinary())
        throw WorkbookError(binaryFile(path));
    if (bytes.startsWith("\xEF\xBB\xBF") && isValidUtf8(QByteArrayView(bytes).sliced(3))) {
        bytes.remove(0, 3);
        return bytes;
    }
    if (isValidUtf8(bytes))
        return bytes;
    QStringDecoder gb18030("GB18030");
    QByteArray text;
    appendAsUtf8(text, bytes, gb18030, false, count);
    return text;
}

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// How often each delimiter occurs, outside quotes, in each of the first records.
struct DelimiterCounts {
    static constexpr char candidates[] = {',', ';', '\t'}; // the first wins a tie
    std::vector<std::array<int, 3>> perRecord;
};

DelimiterCounts countDelimiters(QByteArrayView text, int records)
{
    DelimiterCounts counts;
    std::array<int, 3> current{};
    bool quoted = false;
    for (qsizetype i = 0; i < text.size() && int(counts.perRecord.size()) < records; ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted; // a doubled quote toggles twice and so changes nothing
        } else if (!quoted && isLineBreak(c)) {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            counts.perRecord.push_back(current);
            current = {};
        } else if (!quoted) {
            for (int k = 0; k < 3; ++k)
                current[k] += c == DelimiterCounts::candidates[k] ? 1 : 0;
        }
    }
    if (int(counts.perRecord.size()) < records && current != std::array<int, 3>{})
        counts.perRecord.push_back(current);
    return counts;
}

// Comma, semicolon (a spreadsheet's CSV where the comma is the decimal mark) or tab: among those
// the title record holds, the one that splits the first records most evenly (as often in each as
// in the titles), then the one that occurs most; a comma when the titles hold none.
char delimiterByContent(QByteArrayView text)
{
    const DelimiterCounts counts = countDelimiters(text, 20);
    if (counts.perRecord.empty())
        return ',';
    int best = 0;
    std::pair<int, int> bestScore{-1, -1};
    for (int k = 0; k < 3; ++k) {
        const int inTitles = counts.perRecord.front()[k];
        if (inTitles == 0)
            continue;
        const int even = int(std::count_if(counts.perRecord.cbegin(), counts.perRecord.cend(),
                                           [&](const std::array<int, 3> &record) { return record[k] == inTitles; }));
        const std::pair<int, int> score{even, inTitles};
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    return DelimiterCounts::candidates[best];
}

// Splits delimited UTF-8 text into the cells of a sheet, in place: each field's text is written
// over the text already read (it is never longer than its field), the fields one after another,
// so the text becomes the sheet's block of cell texts and no cell is copied. Quotes follow what
// spreadsheets write and accept: a field that starts with a quote runs to the matching quote, ""
// inside it is one quote, and line breaks inside it belong to the field; text after the closing
// quote is kept; a quote left open takes the rest of the file. The first record is the titles.
class InPlaceParser
{
public:
    InPlaceParser(QByteArray text, char delimiter, const QString &path)
        : m_text(std::move(text))
        , m_data(m_text.data())
        , m_size(m_text.size())
        , m_path(path)
    {
        m_stops.fill(false);
        m_stops[uchar(delimiter)] = m_stops['\n'] = m_stops['\r'] = true;
        m_delimiter = delimiter;
    }

    Sheet parse()
    {
        if (m_size > SheetRows::maxTextBytes)
            tooLarge(QStringLiteral("文件超过 %1 字节").arg(SheetRows::maxTextBytes));
        reserveRows();
        while (m_read < m_size)
            record();
        Sheet sheet;
        sheet.columnCount = m_columnCount;
        sheet.titles = std::move(m_titles);
        sheet.titles.resize(m_columnCount);
        m_text.truncate(m_write);
        m_rows.takeText(std::move(m_text));
        sheet.rows = std::move(m_rows);
        return sheet;
    }

private:
    [[noreturn]] void tooLarge(const QString &problem) const
    {
        throw WorkbookError(QStringLiteral("%1 中的表格无法读取: %2").arg(m_path, problem));
    }

    // Room for about as many rows as the text has lines, each with as many cells as the first line
    // has fields: growing the rows' vectors step by step would copy them again and again.
    void reserveRows()
    {
        const QByteArrayView text(m_data, m_size);
        const qsizetype lines = text.count('\n') + 1;
        const qsizetype firstLine = std::max<qsizetype>(text.indexOf('\n'), 0);
        const qsizetype fields = text.first(firstLine).count(char(m_delimiter)) + 1;
        const qsizetype cells = std::min<qsizetype>(lines * fields, SheetBuilder::maxCells);
        m_rows.reserve(size_t(std::min<qsizetype>(lines, SheetBuilder::maxRows)), size_t(cells), 0);
    }

    void record()
    {
        for (int column = 0;; ++column) {
            field(column);
            if (m_read >= m_size)
                break;
            const char ender = m_data[m_read++];
            if (ender == '\r' && m_read < m_size && m_data[m_read] == '\n')
                ++m_read;
            if (isLineBreak(ender))
                break;
        }
        ++m_row;
    }

    void field(int column)
    {
        const qsizetype start = m_write;
        if (m_read < m_size && m_data[m_read] == '"')
            quotedPart();
        unquotedRun();
        keepField(column, start);
    }

    // The text up to the next quote that is not doubled, the quotes dropped.
    void quotedPart()
    {
        ++m_read; // the opening quote
        for (;;) {
            const char *quote = static_cast<const char *>(std::memchr(m_data + m_read, '"', size_t(m_size - m_read)));
            const qsizetype end = quote ? quote - m_data : m_size;
            move(end);
            if (!quote)
                return;
            m_read = end + 1;
            if (m_read >= m_size || m_data[m_read] != '"')
                return;
            m_data[m_write++] = '"';
            ++m_read;
        }
    }

    // Copies byte by byte as it looks for the field's end: most fields are short.
    void unquotedRun()
    {
        char *const data = m_data;
        qsizetype read = m_read, write = m_write;
        while (read < m_size && !m_stops[uchar(data[read])])
            data[write++] = data[read++];
        m_read = read;
        m_write = write;
    }

    // Writes the text read up to end at the write position.
    void move(qsizetype end)
    {
        const qsizetype length = end - m_read;
        if (m_write != m_read && length > 0)
            std::memmove(m_data + m_write, m_data + m_read, size_t(length));
        m_write += length;
        m_read = end;
    }

    // The field written from start on becomes a cell; an empty one leaves nothing.
    void keepField(int column, qsizetype start)
    {
        if (m_write == start)
            return;
        if (m_row >= SheetBuilder::maxRows || column >= SheetBuilder::maxColumns)
            tooLarge(QStringLiteral("单元格超出工作表的范围 (%1 行, %2 列)").arg(SheetBuilder::maxRows).arg(SheetBuilder::maxColumns));
        if (++m_cells > SheetBuilder::maxCells)
            tooLarge(QStringLiteral("工作表太大: 超过 %1 个单元格").arg(SheetBuilder::maxCells));
        m_columnCount = std::max(m_columnCount, column + 1);
        unguard(start);
        if (m_row == 0) { // the titles are kept as texts
            if (column >= m_titles.size())
                m_titles.resize(column + 1);
            m_titles[column] = QString::fromUtf8(m_data + start, m_write - start);
            m_write = start;
            return;
        }
        for (; m_placedRows < m_row; ++m_placedRows)
            m_rows.startRow();
        m_rows.appendCellEndingAt(column, m_write);
    }

    // What the spreadsheet shows for a field written to be shown exactly ("\u2060007", ="007"),
    // written over the field (it is shorter).
    void unguard(qsizetype start)
    {
        static const QByteArray mark = QString(QChar(csvGuardMark)).toUtf8();
        const QByteArrayView field(m_data + start, m_write - start);
        if (!field.startsWith(mark) && !field.startsWith("=\""))
            return;
        const std::optional<QString> text = csvCellText(QString::fromUtf8(field));
        if (!text)
            return;
        const QByteArray utf8 = text->toUtf8();
        std::memcpy(m_data + start, utf8.constData(), size_t(utf8.size()));
        m_write = start + utf8.size();
    }

    QByteArray m_text;
    char *m_data;
    qsizetype m_size;
    const QString &m_path;
    std::array<bool, 256> m_stops{}; // the bytes that end an unquoted run
    char m_delimiter;
    qsizetype m_read = 0;
    qsizetype m_write = 0;
    qint64 m_row = 0;
    qint64 m_placedRows = 0; // the data rows started: record 0 is the titles
    qint64 m_cells = 0;
    int m_columnCount = 0;
    QStringList m_titles;
    SheetRows m_rows;
};

// A CSV file: its text is read when the workbook opens, to tell its format and refuse a binary
// file, and split into its sheet when that is read, in place.
class CsvWorkbook : public WorkbookReader
{
public:
    CsvWorkbook(QString path, std::optional<QByteArray> text, char delimiter)
        : m_path(std::move(path))
        , m_text(std::move(text))
        , m_delimiter(delimiter)
    {
    }

    QStringList sheetNames() const override { return {QFileInfo(m_path).completeBaseName()}; }

    Sheet readSheet(int index) override
    {
        if (index != 0)
            throw WorkbookError(QStringLiteral("表页 %1 不存在").arg(index + 1));
        // The text read at opening serves the first read; a later one reads the file again.
        QByteArray text = m_text ? std::move(*m_text) : readText(m_path);
        m_text.reset();
        return InPlaceParser(std::move(text), m_delimiter, m_path).parse();
    }

    static QByteArray readText(const QString &path)
    {
        RegularFile file(QFile::encodeName(path));
        std::optional<QByteArray> read = file.readAll();
        if (!read)
            throw WorkbookError(QStringLiteral("无法读取文件 %1: %2").arg(path, file.failure()));
        return utf8Text(std::move(*read), path);
    }

private:
    QString m_path;
    std::optional<QByteArray> m_text;
    char m_delimiter;
};

} // namespace

std::unique_ptr<WorkbookReader> openCsvWorkbook(const QString &path)
{
    QByteArray text = CsvWorkbook::readText(path);
    const QByteArrayView head = QByteArrayView(text).first(std::min<qsizetype>(text.size(), 4096));
    if (looksLikeMarkup(QString::fromUtf8(head)))
        return openHtmlWorkbook(path, QString::fromUtf8(text));
    const char delimiter = QFileInfo(path).suffix().compare(u"tsv", Qt::CaseInsensitive) == 0
                               ? '\t'
                               : delimiterByContent(QByteArrayView(text).first(std::min<qsizetype>(text.size(), 1 << 20)));
    return std::make_unique<CsvWorkbook>(path, std::optional(std::move(text)), delimiter);
}

} // namespace zorvane::workbook
