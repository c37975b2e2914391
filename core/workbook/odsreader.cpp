// OpenDocument spreadsheets (.ods): the tables of content.xml. The text a cell shows is stored in
// its paragraphs, written by the spreadsheet through the cell's own format, so it is taken as is,
// except for numbers in General, which are shown as Excel shows them; the typed value serves also
// where a producer left the paragraphs out. The parts are parsed by libxml2's SAX parser as they
// are inflated (saxpart.h).
#include "numberformat.h"
#include "odsstyles.h"
#include "saxpart.h"
#include "sheetbuilder.h"
#include "ziparchive.h"

#include <QRegularExpression>

#include <optional>

namespace zorvane::workbook {

namespace {

const QByteArray contentPart = "content.xml";
const QByteArray stylesPart = "styles.xml";
const char officeNs[] = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
const char tableNs[] = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
const char textNs[] = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr int maxNesting = 64;
// A cell holds at most this many characters in the spreadsheets that write .ods files.
constexpr qint64 maxCellLength = 32767;

bool isElement(const xmlChar *name, const xmlChar *uri, const char *expectedName, const char *expectedUri)
{
    return uri && isName(uri, expectedUri) && isName(name, expectedName);
}

// A repeat count, kept small enough that the positions it adds up to cannot overflow: beyond the
// grid is beyond the grid.
qint64 repeatCount(QByteArrayView value)
{
    bool ok = false;
    const qint64 count = value.toLongLong(&ok);
    return ok && count > 1 ? qMin(count, SheetBuilder::maxRows + 1) : 1;
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

QString formatTime(const QString &duration)
{
    // PT13H45M30S, as ODF writes a time of day
    static const QRegularExpression pattern(QStringLiteral("^PT(\\d+)H(\\d+)M(\\d+)(?:\\.\\d+)?S$"));
    const auto match = pattern.match(duration);
    if (!match.hasMatch())
        return duration;
    return QStringLiteral("%1:%2:%3").arg(match.captured(1), match.captured(2).rightJustified(2, u'0'),
                                           match.captured(3).rightJustified(2, u'0'));
}

// The attributes of a table cell that its text may be made from, copied as the cell starts (the
// parser's own array is gone by its end). The buffers serve every cell.
struct CellAttributes {
    QByteArray valueType, value, dateValue, timeValue, booleanValue, stringValue, styleName;
    bool formula = false;

    void take(int count, const xmlChar **attributes)
    {
        const auto copy = [&](QByteArray &to, const char *name) {
            const QByteArrayView value = attributeOf(count, attributes, name, officeNs);
            to.resize(0);
            to.append(value);
            if (value.contains('&'))
                to = attributeText(value);
        };
        copy(valueType, "value-type");
        copy(value, "value");
        copy(dateValue, "date-value");
        copy(timeValue, "time-value");
        copy(booleanValue, "boolean-value");
        copy(stringValue, "string-value");
        styleName = attributeText(attributeOf(count, attributes, "style-name", tableNs));
        formula = hasAttribute(count, attributes, "formula", tableNs);
    }

    // The cell's text from its typed value, for a producer that wrote no paragraph.
    QString valueText() const
    {
        if (valueType == "float" || valueType == "currency" || valueType == "percentage") {
            const double number = value.toDouble();
            return valueType == "percentage" ? formatNumber(number * 100, QStringLiteral("General")) + u'%'
                                             : formatNumber(number, QStringLiteral("General"));
        }
        if (valueType == "date") {
            QString date = QString::fromUtf8(dateValue);
            if (date.endsWith(u"T00:00:00"))
                date.chop(9);
            return date.replace(u'T', u' ');
        }
        if (valueType == "time")
            return formatTime(QString::fromUtf8(timeValue));
        if (valueType == "boolean")
            return booleanValue == "true" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        return QString::fromUtf8(stringValue);
    }

    // Typed in as a number, a date or a time: a formula's result is no one's typing.
    bool isTypedNumber() const
    {
        return !formula
               && (valueType == "float" || valueType == "currency" || valueType == "percentage" || valueType == "date"
                   || valueType == "time");
    }
};

// The start column and default cell style of a run of columns.
struct ColumnStyle {
    qint64 firstColumn;
    QString cellStyle;
};

// Where in content.xml the parser stands; one entry per open element.
enum class Place {
    Outside,     // before or between the tables: style declarations
    Skipped,     // inside an element whose content does not count
    Rows,        // a table that is read, or a row or column group inside it
    Row,
    Cell,
    Paragraph,   // a paragraph of a cell, or a span, link or field inside it
};

// One pass over content.xml: the tables' names, the style declarations before them, and the cells
// of the wanted table (-1: none).
struct ContentRun : SaxRun {
    ContentRun(const ZipArchive &archive, OdsGeneralStyles &styles, int wanted, bool toTheEnd)
        : archive(archive)
        , styles(styles)
        , wanted(wanted)
        , toTheEnd(toTheEnd)
        , builder([&archive](const QString &problem) { archive.fail(problem); })
    {
        places.reserve(32);
    }

    const ZipArchive &archive;
    OdsGeneralStyles &styles;
    const int wanted;
    const bool toTheEnd; // false: stop after the wanted table
    QStringList names;
    SheetBuilder builder;
    std::vector<Place> places;

    // The wanted table.
    std::vector<ColumnStyle> columns;
    qint64 columnCount = 0;
    qint64 row = 0;
    std::vector<std::pair<qint64, qint64>> untypedFormulas;
    bool anyTypedFormula = false;
    bool tableRead = false;

    // The row being read: its repeat and default style, and its cells with text.
    struct RowCell {
        qint64 column;
        qint64 repeat;
        qsizetype start; // in rowText
        qsizetype size;
        bool number;
    };
    qint64 rowRepeat = 1;
    QString rowStyle;
    qint64 column = 0;
    std::vector<RowCell> rowCells;
    QByteArray rowText;

    // The cell being read.
    qint64 cellRepeat = 1;
    CellAttributes cell;
    QByteArray cellText; // its paragraphs, joined by line breaks
    int paragraphs = 0;
    qint64 paragraphLength = 0;
    bool collapsing = true; // at a paragraph's start, literal whitespace is dropped

    Place placeOfChild(Place parent, const xmlChar *name, const xmlChar *uri, int count, const xmlChar **attributes);
    void endOf(Place place, const xmlChar *name, const xmlChar *uri);

    void startRow(int count, const xmlChar **attributes);
    void endRow();
    void startCell(int count, const xmlChar **attributes);
    void endCell();
    void startParagraph();
    void addLiteral(QByteArrayView text);
    void addExplicit(char c, qint64 count = 1);
    QString cellStyle() const;
    QByteArray shownText() const;

    // Formula cells without a value type or text are results never computed, unless another
    // formula of the table has a typed result: a spreadsheet stores them all, an empty text
    // result (="") without a type.
    void markFormulasWithoutResult()
    {
        if (anyTypedFormula)
            return;
        for (const auto &[formulaRow, formulaColumn] : untypedFormulas)
            builder.setFormulaWithoutResult(formulaRow, formulaColumn);
    }
};

Place ContentRun::placeOfChild(Place parent, const xmlChar *name, const xmlChar *uri, int count, const xmlChar **attributes)
{
    switch (parent) {
    case Place::Outside:
        if (isElement(name, uri, "table", tableNs)) {
            names.append(QString::fromUtf8(attributeText(attributeOf(count, attributes, "name", tableNs))));
            return names.size() - 1 == wanted ? Place::Rows : Place::Skipped;
        }
        styles.startElement(name, uri, count, attributes);
        return Place::Outside;
    case Place::Rows:
        if (!uri || !isName(uri, tableNs))
            return Place::Skipped;
        if (isName(name, "table-row")) {
            startRow(count, attributes);
            return Place::Row;
        }
        if (isName(name, "table-column")) {
            columns.push_back({columnCount, QString::fromUtf8(attributeText(attributeOf(count, attributes, "default-cell-style-name", tableNs)))});
            columnCount += repeatCount(attributeOf(count, attributes, "number-columns-repeated", tableNs));
            return Place::Skipped;
        }
        if ((isName(name, "table-header-rows") || isName(name, "table-row-group") || isName(name, "table-rows")
             || isName(name, "table-header-columns") || isName(name, "table-column-group") || isName(name, "table-columns"))
            && places.size() < maxNesting)
            return Place::Rows;
        return Place::Skipped;
    case Place::Row:
        if (isElement(name, uri, "table-cell", tableNs) || isElement(name, uri, "covered-table-cell", tableNs)) {
            startCell(count, attributes);
            return Place::Cell;
        }
        return Place::Skipped;
    case Place::Cell:
        if (isElement(name, uri, "p", textNs) || isElement(name, uri, "h", textNs)) {
            startParagraph();
            return Place::Paragraph;
        }
        return Place::Skipped; // comments, drawings
    case Place::Paragraph:
        if (uri && isName(uri, textNs)) {
            if (isName(name, "s"))
                addExplicit(' ', repeatCount(attributeOf(count, attributes, "c", textNs)));
            else if (isName(name, "tab"))
                addExplicit('\t');
            else if (isName(name, "line-break"))
                addExplicit('\n');
        }
        if (places.size() >= maxNesting || (uri && isName(uri, officeNs) && isName(name, "annotation"))
            || (uri && isName(uri, textNs) && isName(name, "note")))
            return Place::Skipped;
        return Place::Paragraph; // spans, links, fields: their text counts
    case Place::Skipped:
        break;
    }
    return Place::Skipped;
}

void ContentRun::endOf(Place place, const xmlChar *name, const xmlChar *uri)
{
    const Place parent = places.empty() ? Place::Outside : places.back();
    switch (place) {
    case Place::Outside:
        styles.endElement(name, uri);
        break;
    case Place::Row:
        endRow();
        break;
    case Place::Cell:
        endCell();
        break;
    case Place::Rows:
        if (parent == Place::Outside) { // the wanted table itself
            tableRead = true;
            markFormulasWithoutResult();
            if (!toTheEnd)
                stopParse(*this);
        }
        break;
    default:
        break;
    }
}

void ContentRun::startRow(int count, const xmlChar **attributes)
{
    rowRepeat = repeatCount(attributeOf(count, attributes, "number-rows-repeated", tableNs));
    rowStyle = QString::fromUtf8(attributeText(attributeOf(count, attributes, "default-cell-style-name", tableNs)));
    column = 0;
    rowCells.clear();
    rowText.resize(0);
}

// Puts the row, as often as it repeats, from sheet row `row` on.
void ContentRun::endRow()
{
    for (qint64 r = 0; r < rowRepeat && !rowCells.empty(); ++r)
        for (const RowCell &rowCell : rowCells)
            for (qint64 c = 0; c < rowCell.repeat; ++c) {
                builder.setUtf8Cell(row + r, rowCell.column + c, QByteArrayView(rowText).sliced(rowCell.start, rowCell.size));
                if (rowCell.number)
                    builder.markNumber(row + r, rowCell.column + c);
            }
    row += rowRepeat;
}

void ContentRun::startCell(int count, const xmlChar **attributes)
{
    cellRepeat = repeatCount(attributeOf(count, attributes, "number-columns-repeated", tableNs));
    cell.take(count, attributes);
    cellText.resize(0);
    paragraphs = 0;
}

void ContentRun::endCell()
{
    const QByteArray text = shownText();
    const bool typed = !cell.valueType.isEmpty();
    if (cell.formula && !typed && text.isEmpty())
        untypedFormulas.push_back({row, column});
    anyTypedFormula = anyTypedFormula || (cell.formula && typed);
    if (!text.isEmpty()) {
        rowCells.push_back({column, cellRepeat, rowText.size(), text.size(), cell.isTypedNumber()});
        rowText.append(text);
    }
    column += cellRepeat;
}

// The cell's shown text, as UTF-8.
QByteArray ContentRun::shownText() const
{
    if (paragraphs == 0)
        return cell.valueText().toUtf8();
    // A formula's result can show as TRUE in a General cell: only a number written as a number is
    // written anew.
    bool number = false;
    QString::fromUtf8(cellText).toDouble(&number);
    if (number && cell.valueType == "float" && styles.isGeneral(cellStyle()))
        return cell.valueText().toUtf8();
    return cellText;
}

// The cell's own style, else its row's default, else its column's.
QString ContentRun::cellStyle() const
{
    if (!cell.styleName.isEmpty())
        return QString::fromUtf8(cell.styleName);
    if (!rowStyle.isEmpty())
        return rowStyle;
    const auto after = std::upper_bound(columns.begin(), columns.end(), column,
                                        [](qint64 c, const ColumnStyle &run) { return c < run.firstColumn; });
    return after == columns.begin() ? QString() : std::prev(after)->cellStyle;
}

void ContentRun::startParagraph()
{
    if (paragraphs++ > 0)
        cellText.append('\n');
    paragraphLength = 0;
    collapsing = true;
}

// The XML whitespace of the file collapses to one blank and is dropped at the paragraph's start,
// while the blanks, tabs and line breaks of the cell are written as elements.
void ContentRun::addLiteral(QByteArrayView text)
{
    for (const char c : text) {
        const bool startsCharacter = (c & 0xC0) != 0x80;
        if (isXmlSpace(c)) {
            if (collapsing)
                continue;
            collapsing = true;
        } else {
            collapsing = false;
        }
        if (startsCharacter && paragraphLength >= maxCellLength)
            break;
        paragraphLength += startsCharacter;
        cellText.append(isXmlSpace(c) ? ' ' : c);
    }
}

void ContentRun::addExplicit(char c, qint64 count)
{
    for (qint64 i = 0; i < count && paragraphLength < maxCellLength; ++i, ++paragraphLength)
        cellText.append(c);
    collapsing = false;
}

ContentRun &runOf(void *state)
{
    return static_cast<ContentRun &>(*static_cast<SaxRun *>(state));
}

void contentStart(void *state, const xmlChar *name, const xmlChar *, const xmlChar *uri, int, const xmlChar **,
                  int count, int, const xmlChar **attributes)
{
    guarded(state, [&] {
        ContentRun &run = runOf(state);
        const Place parent = run.places.empty() ? Place::Outside : run.places.back();
        run.places.push_back(run.placeOfChild(parent, name, uri, count, attributes));
    });
}

void contentEnd(void *state, const xmlChar *name, const xmlChar *, const xmlChar *uri)
{
    guarded(state, [&] {
        ContentRun &run = runOf(state);
        if (run.places.empty())
            return;
        const Place place = run.places.back();
        run.places.pop_back();
        run.endOf(place, name, uri);
    });
}

void contentCharacters(void *state, const xmlChar *characters, int length)
{
    ContentRun &run = runOf(state);
    if (!run.places.empty() && run.places.back() == Place::Paragraph)
        run.addLiteral(QByteArrayView(characters, length));
}

void stylesStart(void *state, const xmlChar *name, const xmlChar *, const xmlChar *uri, int, const xmlChar **,
                 int count, int, const xmlChar **attributes)
{
    guarded(state, [&] { runOf(state).styles.startElement(name, uri, count, attributes); });
}

void stylesEnd(void *state, const xmlChar *name, const xmlChar *, const xmlChar *uri)
{
    guarded(state, [&] { runOf(state).styles.endElement(name, uri); });
}

class OdsWorkbook : public WorkbookReader
{
public:
    // Opening reads content.xml once, for its tables' names, and keeps the first table's cells on
    // the way: that is the sheet most often read next.
    explicit OdsWorkbook(std::unique_ptr<ZipArchive> archive)
        : m_archive(std::move(archive))
    {
        readCommonStyles();
        ContentRun run = parseContent(0, true);
        m_names = std::move(run.names);
        if (run.tableRead)
            m_firstSheet = run.builder.finish();
    }

    QStringList sheetNames() const override { return m_names; }

    Sheet readSheet(int index) override
    {
        if (index < 0 || index >= m_names.size())
            m_archive->fail(QStringLiteral("没有第 %1 个工作表").arg(index + 1));
        if (index == 0 && m_firstSheet) {
            Sheet sheet = std::move(*m_firstSheet);
            m_firstSheet.reset();
            return sheet;
        }
        ContentRun run = parseContent(index, false); // its style declarations are known already
        return run.builder.finish();
    }

protected:
    void follow(const ReadProgress *progress) override { m_archive->follow(progress); }

private:
    // Parses content.xml for the table at index, to its end or to the end of that table.
    ContentRun parseContent(int index, bool toTheEnd)
    {
        xmlSAXHandler handler{};
        handler.startElementNs = contentStart;
        handler.endElementNs = contentEnd;
        handler.characters = handler.cdataBlock = handler.ignorableWhitespace = contentCharacters;
        ContentRun run(*m_archive, m_styles, index, toTheEnd);
        parseMember(*m_archive, contentPart, handler, run);
        return run;
    }

    // The named cell styles live in styles.xml, which a producer may leave out.
    void readCommonStyles()
    {
        if (!m_archive->hasMember(stylesPart))
            return;
        xmlSAXHandler handler{};
        handler.startElementNs = stylesStart;
        handler.endElementNs = stylesEnd;
        ContentRun run(*m_archive, m_styles, -1, true);
        parseMember(*m_archive, stylesPart, handler, run);
    }

    std::unique_ptr<ZipArchive> m_archive;
    QStringList m_names;
    OdsGeneralStyles m_styles;
    std::optional<Sheet> m_firstSheet;
};

} // namespace

std::unique_ptr<WorkbookReader> openOdsWorkbook(std::unique_ptr<ZipArchive> archive)
{
    return std::make_unique<OdsWorkbook>(std::move(archive));
}

} // namespace zorvane::workbook
