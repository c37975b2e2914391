/*
 * Reads an .xls workbook stream into Sheets of display texts. Constructing XlsWorkbook walks the
 * globals substream once, collecting the code page, date system, number formats, XF records,
 * shared strings and worksheet offsets. readSheet then starts a RecordReader at one worksheet's
 * offset and turns each cell record into text through its XF's format code, gathering the texts in
 * a CellStore. Damage raised as Damaged becomes a WorkbookError naming the file, and also the
 * sheet when a sheet is being read. The workbook keeps the stream's owner, so the bytes stay valid
 * for later readSheet calls.
 */
#include "biffrecords.h"
#include "numberformat.h"
#include "olestream.h"
#include "readers.h"
#include "sheetbuilder.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <cstring>
#include <functional>
#include <span>

// .xls workbooks: BIFF8 (Excel 97 and later) and BIFF5 (Excel 5.0/95) records in an OLE2 compound
// file. libgsf opens the container (olestream.cpp); the records are read here, every read checked against the
// record's length, since the file may be damaged or made to mislead.
namespace zorvane::workbook {

namespace {

using namespace biff;

// --- The workbook ---------------------------------------------------------------------------------

QStringDecoder decoderForCodePage(quint16 codePage)
{
    // Code pages not listed fall back to windows-1252.
    static const QHash<quint16, const char *> names = {
        {874, "windows-874"},    {932, "Shift_JIS"},      {936, "GB18030"},        {949, "windows-949"},
        {950, "Big5"},           {1250, "windows-1250"},  {1251, "windows-1251"},  {1252, "windows-1252"},
        {1253, "windows-1253"},  {1254, "windows-1254"},  {1255, "windows-1255"},  {1256, "windows-1256"},
        {1257, "windows-1257"},  {1258, "windows-1258"},  {10000, "macintosh"},    {0x8000, "macintosh"},
        {0x8001, "windows-1252"}, {367, "windows-1252"},
    };
    // Stateless: a text cut short in a damaged file must not carry into the next one.
    QStringDecoder decoder(names.value(codePage, "windows-1252"), QStringConverter::Flag::Stateless);
    // A name the Qt build cannot decode falls back to Latin-1.
    return decoder.isValid() ? std::move(decoder) : QStringDecoder(QStringDecoder::Latin1, QStringConverter::Flag::Stateless);
}

// offset: where the sheet's BOF record starts in the workbook stream, as its BOUNDSHEET record
// gives it.
struct SheetEntry {
    QString name;
    quint32 offset = 0;
};

// Codes not listed show as "#N/A".
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A");
    }
}

// With bit 1 set, the upper 30 bits are a signed integer, shifted arithmetically to keep the sign.
// Otherwise they are the top 30 bits of a double whose low 34 bits are zero. Bit 0 divides the
// result by 100. Example: 0x192 has bit 1 set and 0x192 >> 2 = 100; 0x193 also gives 100, and bit
// 0 then makes it 1.
double rkValue(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return rk & 0x01 ? value / 100 : value;
}

// The cells of one sheet as they arrive, put straight into the sheet's rows; empty texts are not
// kept.
class CellStore
{
public:
    // tooLarge is handed to the SheetBuilder; readCells passes one that throws WorkbookError.
    explicit CellStore(std::function<void(const QString &)> tooLarge)
        : m_builder(std::move(tooLarge))
    {
    }

    // What the sheet's DIMENSION record declares; only a hint for reserving room.
    void expect(quint32 rows, quint16 columns) { m_builder.expect(std::min<quint32>(rows, 65536), columns); }

    void put(quint16 row, quint16 column, const QString &text)
    {
        // BIFF columns end at 255, so a cell further right is treated as damage.
        if (column > 255)
            damaged("列号超出 Excel 97-2003 的范围");
        m_builder.setCell(row, column, text);
    }

    // A cell the file stores as a number (NUMBER, RK, MULRK): dates are numbers in a date format.
    void putNumber(quint16 row, quint16 column, const QString &text)
    {
        put(row, column, text);
        // Empty texts are not kept, so only a cell that got a text is marked as a number.
        if (!text.isEmpty())
            m_builder.markNumber(row, column);
    }

    Sheet take()
    {
        Sheet sheet = m_builder.finish();
        // One formula with any other result makes every empty result count as a real one.
        if (!m_anyComputedResult)
            sheet.setFormulasWithoutResult(std::move(m_emptyResults));
        return sheet;
    }

    // A formula whose stored result is the empty text: what a program that writes formulas without
    // computing them (xlwt) stores in each. Only when no formula of the sheet has another result
    // are they taken for results never computed; a spreadsheet stores real results.
    void putEmptyResult(quint16 row, quint16 column) { m_emptyResults.push_back({row, column}); }
    void putComputedResult() { m_anyComputedResult = true; }

private:
    SheetBuilder m_builder;
    std::vector<CellPosition> m_emptyResults;
    bool m_anyComputedResult = false;
};

// Reads the globals in its constructor, so a damaged or encrypted file fails on opening; each
// sheet is read only when asked for, from its own offset.
class XlsWorkbook final : public WorkbookReader
{
public:
    // stream stays valid as long as owner lives.
    XlsWorkbook(QString path, std::shared_ptr<const void> owner, QByteArrayView stream)
        : m_path(std::move(path))
        , m_owner(std::move(owner))
        , m_stream(stream)
    {
        readGlobals();
    }

    QStringList sheetNames() const override
    {
        QStringList names;
        for (const SheetEntry &entry : m_sheets)
            names << entry.name;
        return names;
    }

    Sheet readSheet(int index) override
    {
        if (index < 0 || size_t(index) >= m_sheets.size())
            throw WorkbookError(QStringLiteral("%1: 没有第 %2 个工作表").arg(m_path).arg(index + 1));
        try {
            // Only Damaged gets the sheet name here; a WorkbookError thrown by the cell store
            // passes through as it is.
            return readCells(m_sheets[size_t(index)].offset);
        } catch (const Damaged &error) {
            throw WorkbookError(QStringLiteral("%1 已损坏(工作表“%2”): %3")
                                    .arg(m_path, m_sheets[size_t(index)].name, error.detail));
        }
    }

private:
    void readGlobals();
    void readBof(RecordReader &records, quint16 expectedType);
    void readSharedStrings(RecordReader &records, const Record &sst);
    void readFormat(const Record &record);
    void readBoundSheet(const Record &record);
    Sheet readCells(quint32 offset);
    QString byteString(PieceReader &reader, qsizetype cch);
    QString shortString(PieceReader &reader);
    QString longString(PieceReader &reader);
    const QString &formatCode(quint16 xf) const;
    QString numberText(quint16 xf, double value) const;
    QString textOf(quint16 xf, const QString &text) const;

    QString m_path;
    // Keeps alive the bytes that m_stream views.
    std::shared_ptr<const void> m_owner;
    QByteArrayView m_stream;
    // Set from the globals BOF; decides how strings and FORMAT records are read.
    bool m_biff5 = false;
    bool m_date1904 = false;
    // Latin-1 until a CODEPAGE record replaces it.
    QStringDecoder m_decoder{QStringDecoder::Latin1, QStringConverter::Flag::Stateless};
    QHash<int, QString> m_formats;
    // The format id of each XF record in file order, so a position here is the XF index that cells
    // refer to.
    std::vector<quint16> m_xfFormats;
    // Format codes resolved from m_xfFormats once the globals have ended.
    std::vector<QString> m_xfCodes;
    std::vector<QString> m_strings;
    std::vector<SheetEntry> m_sheets;
};

QString XlsWorkbook::byteString(PieceReader &reader, qsizetype cch)
{
    const QByteArrayView bytes = reader.bytes(cch);
    return m_decoder.decode(bytes);
}

// A string with an 8-bit length: sheet names; number format codes in BIFF5.
QString XlsWorkbook::shortString(PieceReader &reader)
{
    const quint8 cch = reader.u8();
    return m_biff5 ? byteString(reader, cch) : biff8StringBody(reader, cch);
}

// A string with a 16-bit length: cell texts, formula results, number format codes in BIFF8.
QString XlsWorkbook::longString(PieceReader &reader)
{
    const quint16 cch = reader.u16();
    return m_biff5 ? byteString(reader, cch) : biff8StringBody(reader, cch);
}

void XlsWorkbook::readBof(RecordReader &records, quint16 expectedType)
{
    Record bof;
    if (!records.next(bof))
        damaged("缺少开头记录(BOF)");
    // These ids are BOF records of formats older than BIFF5, refused with their own message rather
    // than as a missing BOF.
    if (bof.id == 0x0009 || bof.id == 0x0209 || bof.id == 0x0409)
        damaged("这是 Excel 5.0 以前的格式,不能读取");
    if (bof.id != Bof)
        damaged("缺少开头记录(BOF)");
    PieceReader reader(bof.data);
    const quint16 version = reader.u16();
    const quint16 type = reader.u16();
    // Only the globals BOF (type 0x0005) sets m_biff5: version 0x0500 means BIFF5 and any other
    // version is read as BIFF8. Sheet BOFs leave it unchanged.
    if (expectedType == 0x0005)
        m_biff5 = version == 0x0500;
    if (type != expectedType)
        damaged("开头记录(BOF)的类型不对");
}

void XlsWorkbook::readGlobals()
{
    RecordReader records(m_stream, 0);
    readBof(records, 0x0005);
    Record record;
    bool ended = false;
    while (!ended && records.next(record)) {
        switch (record.id) {
        case FilePass:
            // Thrown as WorkbookError directly, so openXlsWorkbook passes it on without the damage
            // wording.
            throw WorkbookError(QStringLiteral("%1 已加密(设有打开密码),无法读取").arg(m_path));
        case CodePage:
            // A shorter record is ignored and the previous decoder stays.
            if (record.data.size() >= 2)
                m_decoder = decoderForCodePage(PieceReader(record.data).u16());
            break;
        case DateMode:
            // 1 selects the 1904 date system for formatNumber; any other value, or a short record,
            // keeps the 1900 system.
            m_date1904 = record.data.size() >= 2 && PieceReader(record.data).u16() == 1;
            break;
        case Format:
            readFormat(record);
            break;
        case Xf:
            if (record.data.size() >= 4)
                m_xfFormats.push_back(quint16(quint8(record.data[2]) | (quint8(record.data[3]) << 8)));
            break;
        case Sst:
            // Also consumes the SST's CONTINUE records from records.
            readSharedStrings(records, record);
            break;
        case BoundSheet:
            readBoundSheet(record);
            break;
        case Eof:
            ended = true;
            break;
        default:
            break;
        }
    }
    // Records running out before EOF mean the globals were cut short.
    if (!ended)
        damaged("工作簿记录不完整");
    // Codes are resolved once every FORMAT record is in, so a cell needs only an index. An id that
    // no FORMAT record defines takes the built-in code for that id.
    m_xfCodes.reserve(m_xfFormats.size());
    for (quint16 format : m_xfFormats)
        m_xfCodes.push_back(m_formats.value(format, builtinFormatCode(format)));
}

void XlsWorkbook::readFormat(const Record &record)
{
    PieceReader reader(record.data);
    const quint16 id = reader.u16();
    // A BIFF5 format code has an 8-bit length and a BIFF8 one a 16-bit length.
    m_formats.insert(id, m_biff5 ? shortString(reader) : longString(reader));
}

void XlsWorkbook::readBoundSheet(const Record &record)
{
    PieceReader reader(record.data);
    SheetEntry entry;
    entry.offset = reader.u32();
    reader.u8(); // visibility: hidden worksheets are listed too
    const quint8 type = reader.u8();
    entry.name = shortString(reader);
    if (type == 0x00) // worksheets only: no charts, macro or module sheets
        m_sheets.push_back(std::move(entry));
}

void XlsWorkbook::readSharedStrings(RecordReader &records, const Record &sst)
{
    // Joins the SST with its CONTINUE records, so strings split across records read as one.
    PieceReader reader(records.withContinues(sst));
    reader.u32(); // total references
    const quint32 unique = reader.u32();
    // The count is only believed as far as the record's length allows.
    m_strings.reserve(std::min<quint32>(unique, quint32(sst.data.size())));
    // Stops early when the data runs out; a LABELSST index past the strings read is then reported
    // as damage.
    for (quint32 i = 0; i < unique && !reader.atEnd(); ++i) {
        const quint16 cch = reader.u16();
        // SST strings are always read in the BIFF8 layout.
        m_strings.push_back(biff8StringBody(reader, cch));
    }
}

const QString &XlsWorkbook::formatCode(quint16 xf) const
{
    static const QString general = QStringLiteral("General");
    // An XF index past the table, as in a file with no XF records, is formatted as "General".
    return xf < m_xfCodes.size() ? m_xfCodes[xf] : general;
}

QString XlsWorkbook::numberText(quint16 xf, double value) const
{
    return formatNumber(value, formatCode(xf), m_date1904);
}

QString XlsWorkbook::textOf(quint16 xf, const QString &text) const
{
    return formatText(text, formatCode(xf));
}

Sheet XlsWorkbook::readCells(quint32 offset)
{
    RecordReader records(m_stream, offset);
    // 0x0010 is the worksheet BOF type; an offset that points anywhere else is damage.
    readBof(records, 0x0010);
    CellStore cells([this](const QString &problem) {
        throw WorkbookError(QStringLiteral("无法读取工作簿 %1: %2").arg(m_path, problem));
    });
    int depth = 1; // charts embedded in a sheet bring their own BOF ... EOF
    int pendingRow = -1, pendingColumn = -1; // a formula whose text result comes next
    quint16 pendingXf = 0;
    Record record;
    // Nested BOF/EOF pairs raise and lower depth, and records inside them are skipped. The EOF
    // that brings depth to 0 ends the sheet.
    while (depth > 0) {
        if (!records.next(record))
            damaged("记录不完整");
        if (record.id == Bof) {
            ++depth;
            continue;
        }
        if (record.id == Eof) {
            --depth;
            continue;
        }
        if (depth > 1)
            continue;
        PieceReader reader(record.data);
        switch (record.id) {
        case Dimension:
            // Only BIFF8 records are read here; the last-row value only reserves room.
            if (!m_biff5 && record.data.size() >= 10) {
                reader.u32();
                const quint32 lastRow = reader.u32();
                reader.u16();
                cells.expect(lastRow, reader.u16());
            }
            break;
        case LabelSst: {
            const quint16 row = reader.u16(), column = reader.u16(), xf = reader.u16();
            const quint32 index = reader.u32();
            if (index >= m_strings.size())
                damaged("单元格引用的文本不在字符串表中");
            cells.put(row, column, textOf(xf, m_strings[index]));
            break;
        }
        case Label:
        case RString: {
            const quint16 row = reader.u16(), column = reader.u16(), xf = reader.u16();
            cells.put(row, column, textOf(xf, longString(reader)));
            break;
        }
        case Number: {
            const quint16 row = reader.u16(), column = reader.u16(), xf = reader.u16();
            double value;
            std::memcpy(&value, reader.bytes(8).data(), sizeof value);
            cells.putNumber(row, column, numberText(xf, value));
            break;
        }
        case Rk: {
            const quint16 row = reader.u16(), column = reader.u16(), xf = reader.u16();
            cells.putNumber(row, column, numberText(xf, rkValue(reader.u32())));
            break;
        }
        case MulRk: {
            const quint16 row = reader.u16(), first = reader.u16();
            // After the 4-byte head, each cell takes 2 bytes of XF and 4 of RK, and 2 bytes of
            // last column close the record. Example: 3 cells give 4 + 3 × 6 + 2 = 24 bytes, and
            // (24 − 6) / 6 = 3.
            const qsizetype count = (record.data.size() - 6) / 6;
            for (qsizetype i = 0; i < count; ++i) {
                const quint16 xf = reader.u16();
                cells.putNumber(row, quint16(first + i), numberText(xf, rkValue(reader.u32())));
            }
            break;
        }
        case BoolErr: {
            const quint16 row = reader.u16(), column = reader.u16();
            // The XF is skipped: booleans and errors are shown as fixed texts, not through a
            // format.
            reader.u16();
            const quint8 value = reader.u8(), isError = reader.u8();
            cells.put(row, column, isError ? errorText(value) : value ? u"TRUE"_qs : u"FALSE"_qs);
            break;
        }
        case Formula: {
            const quint16 row = reader.u16(), column = reader.u16(), xf = reader.u16();
            const QByteArrayView result = reader.bytes(8);
            // A new formula drops any pending one, so a STRING record only fills the formula
            // directly before it.
            pendingRow = pendingColumn = -1;
            // When result bytes 6 and 7 are both 0xFF, byte 0 gives the result type: 0 is text in
            // a following STRING record, 1 is a boolean in byte 2, 2 is an error code in byte 2
            // and 3 is empty text. Every other result, numbers included, counts as computed.
            const bool emptyText = quint8(result[6]) == 0xFF && quint8(result[7]) == 0xFF && result[0] == 3;
            if (emptyText)
                cells.putEmptyResult(row, column);
            else
                cells.putComputedResult();
            // Otherwise the eight bytes are the number itself, formatted by the formula's XF.
            if (quint8(result[6]) != 0xFF || quint8(result[7]) != 0xFF) {
                double value;
                std::memcpy(&value, result.data(), sizeof value);
                cells.put(row, column, numberText(xf, value));
            } else if (result[0] == 0) {
                pendingRow = row; // the text follows in a STRING record
                pendingColumn = column;
                pendingXf = xf;
            } else if (result[0] == 1) {
                cells.put(row, column, result[2] ? u"TRUE"_qs : u"FALSE"_qs);
            } else if (result[0] == 2) {
                cells.put(row, column, errorText(quint8(result[2])));
            }
            break;
        }
        case String:
            // A STRING record with no pending formula is ignored.
            if (pendingRow >= 0) {
                PieceReader pieces(records.withContinues(record));
                cells.put(quint16(pendingRow), quint16(pendingColumn), textOf(pendingXf, longString(pieces)));
                pendingRow = pendingColumn = -1;
            }
            break;
        default:
            break; // blanks, formats, row and column records: nothing to show
        }
    }
    return cells.take();
}

} // namespace

// Damage found while reading the globals becomes a WorkbookError naming the file; other errors
// pass through unchanged.
std::unique_ptr<WorkbookReader> openXlsWorkbook(const QString &path)
{
    WorkbookStream stream = workbookStream(path);
    try {
        return std::make_unique<XlsWorkbook>(path, std::move(stream.owner), stream.bytes);
    } catch (const Damaged &damage) {
        throw WorkbookError(QStringLiteral("%1 已损坏: %2").arg(path, damage.detail));
    }
}

} // namespace zorvane::workbook
