// OpenDocument spreadsheets (.ods): the tables of content.xml. The text a cell shows is stored in
// its paragraphs, written by the spreadsheet through the cell's own format, so it is taken as is,
// except for numbers in General, which are shown as Excel shows them; the typed value serves also
// where a producer left the paragraphs out.
#include "numberformat.h"
#include "odsstyles.h"
#include "sheetbuilder.h"
#include "ziparchive.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace zorvane::workbook {

namespace {

const QByteArray contentPart = "content.xml";
const QByteArray stylesPart = "styles.xml";
const QString officeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString tableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString textNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
constexpr int maxNesting = 64;
// A cell holds at most this many characters in the spreadsheets that write .ods files.
constexpr qint64 maxCellLength = 32767;

// A repeat count, kept small enough that the positions it adds up to cannot overflow: beyond the
// grid is beyond the grid.
qint64 repeatCount(const QXmlStreamReader &xml, const QString &ns, QLatin1String attribute)
{
    bool ok = false;
    const qint64 count = xml.attributes().value(ns, attribute).toLongLong(&ok);
    return ok && count > 1 ? qMin(count, SheetBuilder::maxRows + 1) : 1;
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

bool isNumberType(QStringView valueType)
{
    return valueType == u"float" || valueType == u"currency" || valueType == u"percentage" || valueType == u"date"
           || valueType == u"time";
}

// The start column and default cell style of a run of columns.
struct ColumnStyle {
    qint64 firstColumn;
    QString cellStyle;
};

// Reads the rows of one table into a SheetBuilder.
class TableReader
{
public:
    TableReader(QXmlStreamReader &xml, SheetBuilder &builder, const OdsGeneralStyles &styles)
        : m_xml(xml)
        , m_builder(builder)
        , m_styles(styles)
    {
    }

    // Reads the content of the table, or of a row or column group inside it; returns the row after
    // the last one.
    qint64 readRows(qint64 row, int depth);

    // Formula cells without a value type or text are results never computed, unless another
    // formula of the table has a typed result: a spreadsheet stores them all, an empty text
    // result (="") without a type.
    void markFormulasWithoutResult()
    {
        if (m_anyTypedFormula)
            return;
        for (const auto &[row, column] : m_untypedFormulas)
            m_builder.setFormulaWithoutResult(row, column);
    }

private:
    void readColumn();
    void readRow(qint64 row, qint64 repeat);
    QString readCell(const QString &rowStyle, qint64 column);
    QString cellStyle(const QXmlStreamAttributes &attributes, const QString &rowStyle, qint64 column) const;

    struct RowCell {
        qint64 column;
        qint64 repeat;
        QString text;
        bool number; // typed in as a number, date or time
    };

    QXmlStreamReader &m_xml;
    SheetBuilder &m_builder;
    const OdsGeneralStyles &m_styles;
    std::vector<ColumnStyle> m_columns;
    qint64 m_columnCount = 0;
    std::vector<std::pair<qint64, qint64>> m_untypedFormulas;
    bool m_anyTypedFormula = false;
};

qint64 TableReader::readRows(qint64 row, int depth)
{
    while (m_xml.readNextStartElement()) {
        const QStringView name = m_xml.name();
        if (name == u"table-row") {
            const qint64 repeat = repeatCount(m_xml, tableNs, QLatin1String("number-rows-repeated"));
            readRow(row, repeat);
            row += repeat;
        } else if (name == u"table-column") {
            readColumn();
        } else if ((name == u"table-header-rows" || name == u"table-row-group" || name == u"table-rows"
                    || name == u"table-header-columns" || name == u"table-column-group" || name == u"table-columns")
                   && depth < maxNesting) {
            row = readRows(row, depth + 1);
        } else {
            m_xml.skipCurrentElement();
        }
    }
    return row;
}

void TableReader::readColumn()
{
    m_columns.push_back({m_columnCount, m_xml.attributes().value(tableNs, QLatin1String("default-cell-style-name")).toString()});
    m_columnCount += repeatCount(m_xml, tableNs, QLatin1String("number-columns-repeated"));
    m_xml.skipCurrentElement();
}

// Reads a table-row and puts it, as often as it repeats, from sheet row `row` on.
void TableReader::readRow(qint64 row, qint64 repeat)
{
    const QString rowStyle = m_xml.attributes().value(tableNs, QLatin1String("default-cell-style-name")).toString();
    std::vector<RowCell> cells;
    qint64 column = 0;
    while (m_xml.readNextStartElement()) {
        if (m_xml.name() != u"table-cell" && m_xml.name() != u"covered-table-cell") {
            m_xml.skipCurrentElement();
            continue;
        }
        const qint64 count = repeatCount(m_xml, tableNs, QLatin1String("number-columns-repeated"));
        const QXmlStreamAttributes attributes = m_xml.attributes();
        const bool formula = attributes.hasAttribute(tableNs, QLatin1String("formula"));
        const bool typed = attributes.hasAttribute(officeNs, QLatin1String("value-type"));
        const bool number = !formula && isNumberType(attributes.value(officeNs, QLatin1String("value-type")));
        QString text = readCell(rowStyle, column);
        if (formula && !typed && text.isEmpty())
            m_untypedFormulas.push_back({row, column});
        m_anyTypedFormula = m_anyTypedFormula || (formula && typed);
        if (!text.isEmpty())
            cells.push_back({column, count, std::move(text), number});
        column += count;
    }
    for (qint64 r = 0; r < repeat && !cells.empty(); ++r)
        for (const RowCell &cell : cells)
            for (qint64 c = 0; c < cell.repeat; ++c) {
                m_builder.setCell(row + r, cell.column + c, cell.text);
                if (cell.number)
                    m_builder.markNumber(row + r, cell.column + c);
            }
}

// Reads a table-cell or covered-table-cell: its shown text.
QString TableReader::readCell(const QString &rowStyle, qint64 column)
{
    const QXmlStreamAttributes attributes = m_xml.attributes();
    QStringList paragraphs;
    while (m_xml.readNextStartElement()) {
        if (m_xml.name() == u"p" || m_xml.name() == u"h") {
            ParagraphText text;
            readParagraphContent(m_xml, text, 0);
            paragraphs.append(text.take());
        } else {
            m_xml.skipCurrentElement(); // comments, drawings
        }
    }
    if (paragraphs.isEmpty())
        return valueText(attributes);
    const QString shown = paragraphs.join(u'\n');
    // A formula's result can show as TRUE in a General cell: only a number written as a number is
    // written anew.
    bool number = false;
    shown.toDouble(&number);
    if (number && attributes.value(officeNs, QLatin1String("value-type")) == u"float"
        && m_styles.isGeneral(cellStyle(attributes, rowStyle, column)))
        return valueText(attributes);
    return shown;
}

// The cell's own style, else its row's default, else its column's.
QString TableReader::cellStyle(const QXmlStreamAttributes &attributes, const QString &rowStyle, qint64 column) const
{
    const QStringView own = attributes.value(tableNs, QLatin1String("style-name"));
    if (!own.isEmpty())
        return own.toString();
    if (!rowStyle.isEmpty())
        return rowStyle;
    const auto after = std::upper_bound(m_columns.begin(), m_columns.end(), column,
                                        [](qint64 c, const ColumnStyle &run) { return c < run.firstColumn; });
    return after == m_columns.begin() ? QString() : std::prev(after)->cellStyle;
}

// Reads the part up to the next table:table, taking in the style declarations on the way; false
// when there is none.
bool nextTable(QXmlStreamReader &xml, OdsGeneralStyles &styles)
{
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"table" && xml.namespaceUri() == tableNs)
            return true;
        styles.addDeclaration(xml);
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
        readCommonStyles();
        QXmlStreamReader xml(m_content);
        while (nextTable(xml, m_styles)) {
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
        OdsGeneralStyles seen; // already known from the first pass
        for (int i = 0; i <= index; ++i) {
            nextTable(xml, seen);
            if (i < index)
                xml.skipCurrentElement();
        }
        SheetBuilder builder([this](const QString &problem) { m_archive->fail(problem); });
        TableReader table(xml, builder, m_styles);
        table.readRows(0, 0);
        table.markFormulasWithoutResult();
        m_archive->checkXml(xml, contentPart);
        return builder.finish();
    }

private:
    // The named cell styles live in styles.xml, which a producer may leave out.
    void readCommonStyles()
    {
        if (!m_archive->hasMember(stylesPart))
            return;
        QXmlStreamReader xml(m_archive->member(stylesPart));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement)
                m_styles.addDeclaration(xml);
        m_archive->checkXml(xml, stylesPart);
    }

    std::unique_ptr<ZipArchive> m_archive;
    QByteArray m_content;
    QStringList m_names;
    OdsGeneralStyles m_styles;
};

} // namespace

std::unique_ptr<WorkbookReader> openOdsWorkbook(std::unique_ptr<ZipArchive> archive)
{
    return std::make_unique<OdsWorkbook>(std::move(archive));
}

} // namespace zorvane::workbook
