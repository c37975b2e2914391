// OpenDocument spreadsheets (.ods): the tables of content.xml. The text a cell shows is stored in
// its paragraphs, written by the spreadsheet through the cell's own format, so it is taken as is;
// the typed value serves only where a producer left the paragraphs out.
#include "numberformat.h"
#include "sheetbuilder.h"
#include "ziparchive.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace zorvane::workbook {

namespace {

const QByteArray contentPart = "content.xml";
const QString officeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString tableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString textNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
constexpr int maxNesting = 64;
// A cell holds at most this many characters in the spreadsheets that write .ods files.
constexpr qint64 maxCellLength = 32767;

qint64 repeatCount(const QXmlStreamReader &xml, const QString &ns, QLatin1String attribute)
{
    bool ok = false;
    const qint64 count = xml.attributes().value(ns, attribute).toLongLong(&ok);
    return ok && count > 1 ? count : 1;
}

bool isXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// A paragraph's text: the XML whitespace of the file collapses to one blank and is dropped at the
// paragraph's start, while the blanks, tabs and line breaks of the cell are written as elements.
class ParagraphText
{
public:
    void addLiteral(QStringView text)
    {
        for (const QChar c : text) {
            if (isXmlSpace(c)) {
                if (m_collapsing)
                    continue;
                m_collapsing = true;
                append(u' ');
            } else {
                m_collapsing = false;
                append(c);
            }
        }
    }
    void addExplicit(QChar c, qint64 count = 1)
    {
        for (qint64 i = 0; i < count && m_text.size() < maxCellLength; ++i)
            m_text.append(c);
        m_collapsing = false;
    }
    QString take() { return std::move(m_text); }

private:
    void append(QChar c)
    {
        if (m_text.size() < maxCellLength)
            m_text.append(c);
    }
    QString m_text;
    bool m_collapsing = true; // at the start, literal whitespace is dropped
};

void readParagraphContent(QXmlStreamReader &xml, ParagraphText &text, int depth)
{
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
            text.addLiteral(xml.text());
            break;
        case QXmlStreamReader::EndElement:
            return;
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name == u"s")
                text.addExplicit(u' ', repeatCount(xml, textNs, QLatin1String("c")));
            else if (name == u"tab")
                text.addExplicit(u'\t');
            else if (name == u"line-break")
                text.addExplicit(u'\n');
            if (name == u"note" || name == u"annotation" || depth >= maxNesting)
                xml.skipCurrentElement();
            else
                readParagraphContent(xml, text, depth + 1); // spans, links, fields: their text counts
            break;
        }
        default:
            break;
        }
    }
}

QString formatTime(QStringView duration)
{
    // PT13H45M30S, as ODF writes a time of day
    static const QRegularExpression pattern(QStringLiteral("^PT(\\d+)H(\\d+)M(\\d+)(?:\\.\\d+)?S$"));
    const auto match = pattern.match(duration.toString());
    if (!match.hasMatch())
        return duration.toString();
    return QStringLiteral("%1:%2:%3").arg(match.captured(1), match.captured(2).rightJustified(2, u'0'),
                                           match.captured(3).rightJustified(2, u'0'));
}

// The cell's text from its typed value, for a producer that wrote no paragraph.
QString valueText(const QXmlStreamAttributes &attributes)
{
    const QStringView type = attributes.value(officeNs, QLatin1String("value-type"));
    if (type == u"float" || type == u"currency" || type == u"percentage") {
        const double value = attributes.value(officeNs, QLatin1String("value")).toDouble();
        return type == u"percentage" ? formatNumber(value * 100, QStringLiteral("General")) + u'%'
                                     : formatNumber(value, QStringLiteral("General"));
    }
    if (type == u"date") {
        QString date = attributes.value(officeNs, QLatin1String("date-value")).toString();
        if (date.endsWith(u"T00:00:00"))
            date.chop(9);
        return date.replace(u'T', u' ');
    }
    if (type == u"time")
        return formatTime(attributes.value(officeNs, QLatin1String("time-value")));
    if (type == u"boolean")
        return attributes.value(officeNs, QLatin1String("boolean-value")) == u"true" ? QStringLiteral("TRUE")
                                                                     : QStringLiteral("FALSE");
    return attributes.value(officeNs, QLatin1String("string-value")).toString();
}

// At a table-cell or covered-table-cell: its shown text; the reader ends on the cell's end.
QString readCell(QXmlStreamReader &xml)
{
    const QXmlStreamAttributes attributes = xml.attributes();
    QStringList paragraphs;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"p" || xml.name() == u"h") {
            ParagraphText text;
            readParagraphContent(xml, text, 0);
            paragraphs.append(text.take());
        } else {
            xml.skipCurrentElement(); // comments, drawings
        }
    }
    if (paragraphs.isEmpty())
        return valueText(attributes);
    return paragraphs.join(u'\n');
}

struct RowCell {
    qint64 column;
    qint64 repeat;
    QString text;
};

// At a table-row: reads it and puts it, as often as it repeats, from sheet row `row` on.
void readRow(QXmlStreamReader &xml, qint64 row, qint64 repeat, SheetBuilder &builder)
{
    std::vector<RowCell> cells;
    qint64 column = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() != u"table-cell" && xml.name() != u"covered-table-cell") {
            xml.skipCurrentElement();
            continue;
        }
        const qint64 count = repeatCount(xml, tableNs, QLatin1String("number-columns-repeated"));
        QString text = readCell(xml);
        if (!text.isEmpty())
            cells.push_back({column, count, std::move(text)});
        column += qMin(count, SheetBuilder::maxCells);
    }
    for (qint64 r = 0; r < repeat && !cells.empty(); ++r)
        for (const RowCell &cell : cells)
            for (qint64 c = 0; c < cell.repeat; ++c)
                builder.setCell(row + r, cell.column + c, cell.text);
}

// Reads the rows of a table or of a row group inside it; returns the row after the last one.
qint64 readRows(QXmlStreamReader &xml, qint64 row, SheetBuilder &builder, int depth)
{
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == u"table-row") {
            const qint64 repeat = qMin(repeatCount(xml, tableNs, QLatin1String("number-rows-repeated")), SheetBuilder::maxCells);
            readRow(xml, row, repeat, builder);
            row += repeat;
        } else if ((name == u"table-header-rows" || name == u"table-row-group" || name == u"table-rows")
                   && depth < maxNesting) {
            row = readRows(xml, row, builder, depth + 1);
        } else {
            xml.skipCurrentElement();
        }
    }
    return row;
}

// Moves the reader to the start of each table:table in turn; false after the last.
bool nextTable(QXmlStreamReader &xml)
{
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"table"
            && xml.namespaceUri() == tableNs)
            return true;
    }
    return false;
}

class OdsWorkbook : public WorkbookReader
{
public:
    explicit OdsWorkbook(std::unique_ptr<ZipArchive> archive)
        : m_archive(std::move(archive))
        , m_content(m_archive->member(contentPart))
    {
        QXmlStreamReader xml(m_content);
        while (nextTable(xml)) {
            m_names.append(xml.attributes().value(tableNs, QLatin1String("name")).toString());
            xml.skipCurrentElement();
        }
        m_archive->checkXml(xml, contentPart);
    }

    QStringList sheetNames() const override { return m_names; }

    Sheet readSheet(int index) override
    {
        if (index < 0 || index >= m_names.size())
            m_archive->fail(QStringLiteral("没有第 %1 个工作表").arg(index + 1));
        QXmlStreamReader xml(m_content);
        for (int i = 0; i <= index; ++i) {
            nextTable(xml);
            if (i < index)
                xml.skipCurrentElement();
        }
        SheetBuilder builder([this](const QString &problem) { m_archive->fail(problem); });
        readRows(xml, 0, builder, 0);
        m_archive->checkXml(xml, contentPart);
        return builder.finish();
    }

private:
    std::unique_ptr<ZipArchive> m_archive;
    QByteArray m_content;
    QStringList m_names;
};

} // namespace

std::unique_ptr<WorkbookReader> openOdsWorkbook(std::unique_ptr<ZipArchive> archive)
{
    return std::make_unique<OdsWorkbook>(std::move(archive));
}

} // namespace zorvane::workbook
