#include "readers.h"

#include "csvtext.h"
#include "list/displayname.h"

#include "gather/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace zorvane::workbook {

namespace {

// The file's text: UTF-16 when it starts with a UTF-16 byte-order mark (what a spreadsheet saves as
// "Unicode text"), UTF-8 when it is valid UTF-8 (a byte-order mark dropped), otherwise GB18030, the
// code page a spreadsheet writes "CSV" in on a Chinese system. A NUL byte anywhere else means a
// binary file, which no spreadsheet writes as text.
QString decodeText(const QByteArray &bytes, const QString &path)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        QString text = decoder(bytes);
        if (!decoder.hasError())
            return text.startsWith(QChar::ByteOrderMark) ? text.mid(1) : text;
    }
    if (bytes.contains('\0'))
        throw WorkbookError(QStringLiteral("文件 %1 不是可读的工作簿: 它含有二进制数据").arg(path));
    const QByteArrayView utf8Bom("\xEF\xBB\xBF");
    if (bytes.startsWith(utf8Bom)) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(utf8Bom.size());
        if (isValidUtf8(rest))
            return QString::fromUtf8(rest);
    }
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QStringDecoder gb18030("GB18030");
    return gb18030(bytes);
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// How often each delimiter occurs, outside quotes, in each of the first records.
struct DelimiterCounts {
    static constexpr QChar candidates[] = {u',', u';', u'\t'}; // the first wins a tie
    std::vector<std::array<int, 3>> perRecord;
};

DelimiterCounts countDelimiters(QStringView text, int records)
{
    DelimiterCounts counts;
    std::array<int, 3> current{};
    bool quoted = false;
    for (qsizetype i = 0; i < text.size() && int(counts.perRecord.size()) < records; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            quoted = !quoted; // a doubled quote toggles twice and so changes nothing
        } else if (!quoted && isLineBreak(c)) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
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
QChar delimiterByContent(QStringView text)
{
    const DelimiterCounts counts = countDelimiters(text, 20);
    if (counts.perRecord.empty())
        return u',';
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

// Splits delimited text into records of fields. Quotes follow what spreadsheets write and accept:
// a field that starts with a quote runs to the matching quote, "" inside it is one quote, and line
// breaks inside it belong to the field; text after the closing quote is kept; a quote left open
// takes the rest of the file.
class DelimitedParser
{
public:
    DelimitedParser(QStringView text, QChar delimiter)
        : m_text(text)
        , m_delimiter(delimiter)
    {
    }

    std::vector<QStringList> records()
    {
        std::vector<QStringList> result;
        while (m_pos < m_text.size())
            result.push_back(record());
        return result;
    }

private:
    QStringList record()
    {
        QStringList fields;
        for (;;) {
            fields.append(field());
            if (m_pos >= m_text.size())
                return fields;
            const QChar ender = m_text[m_pos++];
            if (ender == m_delimiter)
                continue;
            if (ender == u'\r' && m_pos < m_text.size() && m_text[m_pos] == u'\n')
                ++m_pos;
            return fields;
        }
    }

    // Reads one field, stopping before its delimiter or line break.
    QString field()
    {
        if (m_pos < m_text.size() && m_text[m_pos] == u'"')
            return quotedField();
        return unquotedRun().toString();
    }

    QStringView unquotedRun()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != m_delimiter && !isLineBreak(m_text[m_pos]))
            ++m_pos;
        return m_text.sliced(start, m_pos - start);
    }

    QString quotedField()
    {
        QString value;
        ++m_pos; // the opening quote
        for (;;) {
            const qsizetype quote = m_text.indexOf(u'"', m_pos);
            if (quote < 0) {
                value += m_text.sliced(m_pos);
                m_pos = m_text.size();
                return value;
            }
            value += m_text.sliced(m_pos, quote - m_pos);
            m_pos = quote + 1;
            if (m_pos < m_text.size() && m_text[m_pos] == u'"') {
                value += u'"';
                ++m_pos;
                continue;
            }
            value += unquotedRun();
            return value;
        }
    }

    QStringView m_text;
    QChar m_delimiter;
    qsizetype m_pos = 0;
};

// The number of leading cells of a record up to its last one that holds text.
int usedWidth(const QStringList &record)
{
    qsizetype width = record.size();
    while (width > 0 && record[width - 1].isEmpty())
        --width;
    return int(width);
}

// Records made into a sheet: trailing empty records and columns dropped, every row padded to the
// sheet's width.
Sheet sheetOf(std::vector<QStringList> records)
{
    while (!records.empty() && usedWidth(records.back()) == 0)
        records.pop_back();
    Sheet sheet;
    for (const QStringList &record : records)
        sheet.columnCount = std::max(sheet.columnCount, usedWidth(record));
    for (QStringList &record : records) {
        record.resize(sheet.columnCount);
        for (QString &field : record) {
            if (std::optional<QString> text = csvFormulaText(field))
                field = std::move(*text); // what the spreadsheet shows for ="007"
        }
    }
    if (records.empty())
        return sheet;
    sheet.titles = std::move(records.front());
    for (auto record = records.begin() + 1; record != records.end(); ++record) {
        record->resize(usedWidth(*record)); // the cells past a row's end read as empty
        sheet.rows.push_back(*record);
    }
    return sheet;
}

class CsvWorkbook : public WorkbookReader
{
public:
    CsvWorkbook(QString sheetName, Sheet sheet)
        : m_sheetName(std::move(sheetName))
        , m_sheet(std::move(sheet))
    {
    }

    QStringList sheetNames() const override { return {m_sheetName}; }

    Sheet readSheet(int index) override
    {
        if (index != 0)
            throw WorkbookError(QStringLiteral("表页 %1 不存在").arg(index + 1));
        return m_sheet;
    }

private:
    QString m_sheetName;
    Sheet m_sheet;
};

} // namespace

std::unique_ptr<WorkbookReader> openCsvWorkbook(const QString &path)
{
    RegularFile file(QFile::encodeName(path));
    const std::optional<QByteArray> read = file.readAll();
    if (!read)
        throw WorkbookError(QStringLiteral("无法读取文件 %1: %2").arg(path, file.failure()));
    const QByteArray &bytes = *read;
    const QString text = decodeText(bytes, path);
    if (looksLikeMarkup(text))
        return openHtmlWorkbook(path, text);
    const QFileInfo info(path);
    const QChar delimiter = info.suffix().compare(u"tsv", Qt::CaseInsensitive) == 0
                                ? QChar(u'\t')
                                : delimiterByContent(text);
    return std::make_unique<CsvWorkbook>(info.completeBaseName(),
                                         sheetOf(DelimitedParser(text, delimiter).records()));
}

} // namespace zorvane::workbook
