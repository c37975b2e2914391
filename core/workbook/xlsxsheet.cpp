/*
 * Reads worksheet and shared-strings parts with libxml2 SAX callbacks, turning each <c> element
 * into the text the cell shows. The start, end and character callbacks of each part share one run
 * object passed as the SAX state; it holds flags for the element being read and buffers for its
 * text. For a worksheet, startRow and startCell fix the position, and text from <v> or <is><t>
 * collects into CellParts. At </c>, CellTexts chooses between a formula without a result and
 * formatted text, and the result goes to SheetBuilder. Shared strings and style format codes
 * arrive through XlsxCellContext, so parseSharedStrings has to run before parseWorksheet for t="s"
 * cells to resolve.
 */
#include "xlsxsheet.h"

#include "numberformat.h"
#include "saxpart.h"
#include "sheetbuilder.h"
#include "ziparchive.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

namespace zorvane::workbook {

namespace {

// A whole decimal number, or nothing.
template<typename Number>
std::optional<Number> numberOf(QByteArrayView text)
{
    Number number{};
    const char *end = text.data() + text.size();
    // from_chars takes no leading spaces or '+'. Any trailing character, as in "12x", leaves next
    // short of end and is refused, and so is empty text. For double, "1e3" is accepted.
    const auto [next, error] = std::from_chars(text.data(), end, number);
    if (text.isEmpty() || error != std::errc() || next != end)
        return std::nullopt;
    return number;
}

// ---- Cell texts ------------------------------------------------------------------------------------

// Characters XML cannot carry are written as _xHHHH_ (and a literal "_x" as _x005F_x).
QString decodeEscapes(QString text)
{
    // Text without "_x" is returned unchanged, which avoids a copy for most cells.
    if (!text.contains(u"_x"))
        return text;
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        bool ok = false;
        // Seven characters are needed, "_x", four hex digits and "_". "_x000D_" becomes U+000D,
        // and i += 6 plus the loop's ++i moves past it. A bad hex digit leaves ok false, so the
        // '_' is copied as is. "_x005F_x0041_" gives "_x0041_", not "A".
        const ushort code = i + 7 <= text.size() && text[i] == u'_' && text[i + 1] == u'x' && text[i + 6] == u'_'
                                ? QStringView(text).mid(i + 2, 4).toUShort(&ok, 16)
                                : 0;
        if (ok) {
            decoded.append(QChar(code));
            i += 6;
        } else {
            decoded.append(text[i]);
        }
    }
    return decoded;
}

// Column and row, zero-based, of a reference such as "C7"; false when it is not one. A reference
// without its row gives row -1.
bool parseCellReference(QByteArrayView reference, qint64 &column, qint64 &row)
{
    column = 0;
    qsizetype i = 0;
    // At most four letters are read. Bit 0x20 is cleared to fold lower case; digits fall below 'A'
    // after this, which ends the loop.
    for (; i < reference.size() && i < 4; ++i) {
        const char c = char(reference[i] & ~0x20); // upper case
        if (c < 'A' || c > 'Z')
            break;
        // "C7": C gives 3, so column 2 after the decrement. "AA" gives 1*26+1 = 27, so column 26.
        column = column * 26 + (c - 'A' + 1);
    }
    // No leading letter, as in "7C", is refused. A fifth letter stays in the row part, where
    // numberOf rejects it.
    if (i == 0 || column > SheetBuilder::maxColumns)
        return false;
    --column;
    row = -1;
    if (i == reference.size())
        return true;
    const std::optional<qint64> number = numberOf<qint64>(reference.sliced(i));
    // A row of "0" gives -1 and is refused.
    row = number.value_or(0) - 1;
    return number && row >= 0 && row < SheetBuilder::maxRows;
}

// Days since the epoch of the workbook's date system, as Excel counts them, for an ISO 8601 cell.
std::optional<double> serialOfIsoDate(const QString &text, bool date1904)
{
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Text without a time, such as "2020-01-01", is taken as midnight UTC.
    if (!moment.isValid())
        moment = QDate::fromString(text, Qt::ISODate).startOfDay(Qt::UTC);
    if (!moment.isValid())
        return std::nullopt;
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // In the 1904 system, "1904-01-02T12:00:00" gives 1 day plus 43200000/86400000, so 1.5.
    return double(epoch.daysTo(moment.date())) + moment.time().msecsSinceStartOfDay() / 86400000.0;
}

// The cell types of the t attribute.
enum class CellType { Number, SharedString, InlineString, FormulaString, Error, Boolean, Date };

CellType cellTypeOf(QByteArrayView type)
{
    if (type == "s")
        return CellType::SharedString;
    if (type == "inlineStr")
        return CellType::InlineString;
    if (type == "str")
        return CellType::FormulaString;
    if (type == "e")
        return CellType::Error;
    if (type == "b")
        return CellType::Boolean;
    if (type == "d")
        return CellType::Date;
    // An absent t, "n", or any unknown value reads as a number.
    return CellType::Number;
}

// One <c> element as read: its type (t), style (s), stored value (<v>), inline text (<is>) and
// whether it holds a formula (<f>).
struct CellParts {
    CellType type = CellType::Number;
    qsizetype style = 0;
    QByteArray value;
    QByteArray inlineText;
    bool hasInlineText = false;
    bool hasValue = false;
    bool hasFormula = false;
};

class CellTexts
{
public:
    CellTexts(const ZipArchive &archive, const XlsxCellContext &context)
        : m_archive(archive)
        , m_context(context)
    {
    }

    // A formula written by a program that never computed it: no stored result (openpyxl), or a
    // placeholder the spreadsheet is asked to replace when it opens the file.
    bool lacksResult(const CellParts &cell) const
    {
        // A cell without a formula always has its result, even when it is empty.
        if (!cell.hasFormula)
            return false;
        if (!cell.hasValue)
            return true;
        // An empty number is no result (openpyxl writes <v></v>); an empty text is one: LibreOffice
        // stores ="" as t="str" with <v></v>.
        if (cell.value.isEmpty() && cell.type == CellType::Number)
            return true;
        // libxlsxwriter stores 0 unless its caller gave the result: a 0 there proves nothing.
        return m_context.resultsRecomputedOnOpen && cell.type == CellType::Number && cell.value == "0";
    }

    // A value typed in as a number or a date, not text: a formula's result is no one's typing.
    static bool isTypedNumber(const CellParts &cell)
    {
        // A number cell whose <v> does not parse, an empty one for instance, is not marked as
        // typed.
        if (cell.hasFormula || !cell.hasValue)
            return false;
        return cell.type == CellType::Date || (cell.type == CellType::Number && numberOf<double>(cell.value));
    }

    QString textOf(const CellParts &cell) const
    {
        // With no <is>, the inline text is taken from <v>.
        if (cell.type == CellType::InlineString)
            return shownText(decodeEscapes(QString::fromUtf8(cell.hasInlineText ? cell.inlineText : cell.value)), cell.style);
        // An empty value shows as empty before its type is looked at, so an empty shared-string
        // index does not fail.
        if (cell.value.isEmpty())
            return {};
        switch (cell.type) {
        case CellType::SharedString:
            return shownText(sharedString(cell.value), cell.style);
        case CellType::FormulaString:
            return shownText(decodeEscapes(QString::fromUtf8(cell.value)), cell.style);
        case CellType::Error:
            // Error values such as "#DIV/0!" are shown as stored, with no number format applied.
            return decodeEscapes(QString::fromUtf8(cell.value));
        case CellType::Boolean:
            // Only "0" and "false" give FALSE. Any other non-empty value gives TRUE.
            return cell.value == "0" || cell.value == "false" ? QStringLiteral("FALSE") : QStringLiteral("TRUE");
        case CellType::Date: {
            const QString text = QString::fromUtf8(cell.value);
            const std::optional<double> serial = serialOfIsoDate(text, m_context.date1904);
            // A date that does not parse as ISO 8601 is shown as stored.
            return serial ? numberText(*serial, cell.style) : text;
        }
        default:
            break;
        }
        const std::optional<double> value = numberOf<double>(cell.value);
        return value ? numberText(*value, cell.style) : QString::fromUtf8(cell.value);
    }

private:
    QString sharedString(const QByteArray &value) const
    {
        const std::optional<qsizetype> index = numberOf<qsizetype>(value);
        // A non-numeric, negative or out-of-range index is reported through the archive with the
        // stored value.
        if (!index || *index < 0 || *index >= m_context.sharedStrings.size())
            m_archive.fail(QStringLiteral("共享字符串编号 %1 无效").arg(QString::fromUtf8(value)));
        return m_context.sharedStrings.at(*index);
    }

    const QString &formatCode(qsizetype style) const
    {
        static const QString general = QStringLiteral("General");
        const QStringList &codes = m_context.formatCodes;
        // A style past the end of the list, or any style when the workbook has no styles, uses
        // General.
        return style >= 0 && style < codes.size() ? codes.at(style) : general;
    }

    QString numberText(double value, qsizetype style) const
    {
        return formatNumber(value, formatCode(style), m_context.date1904);
    }

    QString shownText(const QString &text, qsizetype style) const { return formatText(text, formatCode(style)); }

    const ZipArchive &m_archive;
    const XlsxCellContext &m_context;
};

// ---- The worksheet -------------------------------------------------------------------------------

struct WorksheetRun : SaxRun {
    WorksheetRun(const ZipArchive &archive, const QByteArray &part, const XlsxCellContext &context)
        : archive(archive)
        , part(part)
        , texts(archive, context)
        , builder([&archive](const QString &problem) { archive.fail(problem); })
    {
    }

    const ZipArchive &archive;
    const QByteArray &part;
    CellTexts texts;
    SheetBuilder builder;
    // -1 until the first <row>; a <row> without r then moves it to 0.
    qint64 row = -1;
    // -1 so that the first cell without r lands in column 0.
    qint64 column = -1;
    bool inCell = false;
    bool inValue = false;
    bool inInline = false;
    bool inText = false;
    // Counts open <rPh> phonetic runs; text inside them is left out of the cell.
    int phoneticDepth = 0;
    CellParts cell;

    void startRow(QByteArrayView number)
    {
        const std::optional<qint64> value = numberOf<qint64>(number);
        // A row without r follows the previous one. r="5" becomes row 4.
        if (number.isEmpty())
            ++row;
        else if (!value || *value < 1 || *value > SheetBuilder::maxRows)
            archive.fail(QStringLiteral("%1 中的行号 %2 无效").arg(QString::fromUtf8(part), QString::fromUtf8(number)));
        else
            row = *value - 1;
        // Each row restarts the column count, so cells without r start at column 0.
        column = -1;
    }

    void startCell(int count, const xmlChar **attributes)
    {
        const QByteArrayView reference = attributeOf(count, attributes, "r");
        // The reference's own row is parsed only to check the reference; the cell's row comes from
        // the enclosing <row>.
        qint64 referencedRow = 0;
        if (reference.isEmpty())
            ++column;
        else if (!parseCellReference(reference, column, referencedRow))
            archive.fail(QStringLiteral("单元格引用 %1 无效").arg(QString::fromUtf8(reference)));
        // parseCellReference already bounds referenced columns, so this catches a run of cells
        // without r that counts past the last column.
        if (column >= SheetBuilder::maxColumns)
            archive.fail(QStringLiteral("第 %1 行的单元格超出 %2 列").arg(row + 1).arg(SheetBuilder::maxColumns));
        cell.type = cellTypeOf(attributeOf(count, attributes, "t"));
        // A missing or non-numeric s attribute gives style 0.
        cell.style = numberOf<qsizetype>(attributeOf(count, attributes, "s")).value_or(0);
        // Emptied, not freed: the buffers serve every cell of the sheet.
        cell.value.resize(0);
        cell.inlineText.resize(0);
        // Flags are reset per cell, so a cell without <v> is not taken to hold the previous cell's
        // value.
        cell.hasInlineText = cell.hasValue = cell.hasFormula = false;
        inCell = true;
    }
};

void worksheetStart(void *state, const xmlChar *name, const xmlChar *, const xmlChar *, int, const xmlChar **, int count,
                    int, const xmlChar **attributes)
{
    guarded(state, [&] {
        // The state is the SaxRun that parseWorksheet handed to the parser, which is a
        // WorksheetRun.
        WorksheetRun &run = static_cast<WorksheetRun &>(*static_cast<SaxRun *>(state));
        if (isName(name, "row"))
            run.startRow(attributeOf(count, attributes, "r"));
        else if (isName(name, "c"))
            run.startCell(count, attributes);
        else if (run.inCell && isName(name, "v"))
            run.inValue = run.cell.hasValue = true;
        else if (run.inCell && isName(name, "f"))
            run.cell.hasFormula = true;
        else if (run.inCell && isName(name, "is"))
            run.inInline = run.cell.hasInlineText = true;
        else if (run.inInline && isName(name, "rPh"))
            ++run.phoneticDepth;
        else if (run.inInline && isName(name, "t"))
            run.inText = true;
    });
}

void worksheetEnd(void *state, const xmlChar *name, const xmlChar *, const xmlChar *)
{
    guarded(state, [&] {
        WorksheetRun &run = static_cast<WorksheetRun &>(*static_cast<SaxRun *>(state));
        if (isName(name, "v"))
            run.inValue = false;
        else if (isName(name, "t"))
            run.inText = false;
        else if (isName(name, "rPh"))
            run.phoneticDepth = qMax(0, run.phoneticDepth - 1);
        else if (isName(name, "is"))
            run.inInline = false;
        else if (isName(name, "c") && run.inCell) {
            run.inCell = false;
            // A cell that comes before any <row> is placed in row 0.
            const qint64 row = run.row < 0 ? 0 : run.row;
            if (run.texts.lacksResult(run.cell))
                run.builder.setFormulaWithoutResult(row, run.column);
            else
                run.builder.setCell(row, run.column, run.texts.textOf(run.cell));
            // A typed number is marked as well as set, so the builder keeps both its shown text
            // and the fact that it is a number.
            if (CellTexts::isTypedNumber(run.cell))
                run.builder.markNumber(row, run.column);
        }
    });
}

void worksheetCharacters(void *state, const xmlChar *characters, int length)
{
    WorksheetRun &run = static_cast<WorksheetRun &>(*static_cast<SaxRun *>(state));
    // The parser may deliver one element's text in several chunks, so each chunk is appended.
    if (run.inValue)
        run.cell.value.append(reinterpret_cast<const char *>(characters), length);
    else if (run.inText && run.phoneticDepth == 0)
        run.cell.inlineText.append(reinterpret_cast<const char *>(characters), length);
}

// ---- Shared strings ------------------------------------------------------------------------------

struct SharedStringsRun : SaxRun {
    QStringList strings;
    QByteArray current;
    bool inText = false;
    int phoneticDepth = 0;
};

void sharedStringsStart(void *state, const xmlChar *name, const xmlChar *, const xmlChar *, int, const xmlChar **,
                        int count, int, const xmlChar **attributes)
{
    guarded(state, [&] {
        SharedStringsRun &run = static_cast<SharedStringsRun &>(*static_cast<SaxRun *>(state));
        // Every <t> of an <si> outside <rPh> appends to the same buffer, so rich-text runs join
        // into one string.
        if (isName(name, "si"))
            run.current.resize(0);
        else if (isName(name, "rPh"))
            ++run.phoneticDepth;
        else if (isName(name, "t"))
            run.inText = true;
        else if (isName(name, "sst"))
            run.strings.reserve(qBound<qsizetype>(0, numberOf<qsizetype>(attributeOf(count, attributes, "uniqueCount")).value_or(0), qsizetype(1) << 20));
    });
}

void sharedStringsEnd(void *state, const xmlChar *name, const xmlChar *, const xmlChar *)
{
    guarded(state, [&] {
        SharedStringsRun &run = static_cast<SharedStringsRun &>(*static_cast<SaxRun *>(state));
        if (isName(name, "t"))
            run.inText = false;
        else if (isName(name, "rPh"))
            run.phoneticDepth = qMax(0, run.phoneticDepth - 1);
        else if (isName(name, "si"))
            run.strings.append(decodeEscapes(QString::fromUtf8(run.current)));
    });
}

void sharedStringsCharacters(void *state, const xmlChar *characters, int length)
{
    SharedStringsRun &run = static_cast<SharedStringsRun &>(*static_cast<SaxRun *>(state));
    if (run.inText && run.phoneticDepth == 0)
        run.current.append(reinterpret_cast<const char *>(characters), length);
}

} // namespace

QStringList parseSharedStrings(const ZipArchive &archive, const QByteArray &part)
{
    xmlSAXHandler handler{};
    handler.startElementNs = sharedStringsStart;
    handler.endElementNs = sharedStringsEnd;
    // CDATA sections and whitespace-only text go to the same handler, so spaces kept in <t> are
    // not lost.
    handler.characters = handler.cdataBlock = handler.ignorableWhitespace = sharedStringsCharacters;
    SharedStringsRun run;
    parseMember(archive, part, handler, run);
    return std::move(run.strings);
}

Sheet parseWorksheet(const ZipArchive &archive, const QByteArray &part, const XlsxCellContext &context)
{
    xmlSAXHandler handler{};
    handler.startElementNs = worksheetStart;
    handler.endElementNs = worksheetEnd;
    // Whitespace-only text is routed in too, so a <t> holding only spaces keeps them.
    handler.characters = handler.cdataBlock = handler.ignorableWhitespace = worksheetCharacters;
    WorksheetRun run(archive, part, context);
    parseMember(archive, part, handler, run);
    // The sheet comes from the builder only after the whole part has been parsed.
    return run.builder.finish();
}

} // namespace zorvane::workbook
