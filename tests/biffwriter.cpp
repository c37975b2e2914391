/*
 * Builds BIFF workbook streams in memory and stores them in an OLE2 file. BiffBytes appends
 * little-endian fields, biffRecord wraps a body with its id and length, and PieceWriter cuts
 * strings across a first record and continuation records. BiffBook collects each sheet's cell
 * records as they are added and keeps shared strings, formats and extra global records aside. It
 * assembles the global part and the sheet parts only in stream(). Cells always go to the last
 * sheet added, so addSheet must come first.
 */
#include "biffwriter.h"

#include <QFile>
#include <QStringEncoder>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cstring>

namespace zorvane::test {

BiffBytes &BiffBytes::u8(int value)
{
    m_bytes.append(char(value & 0xFF));
    return *this;
}

BiffBytes &BiffBytes::u16(int value)
{
    // Low byte first, so u16(0x1234) appends 0x34 and then 0x12.
    return u8(value).u8(value >> 8);
}

BiffBytes &BiffBytes::u32(quint32 value)
{
    return u16(int(value & 0xFFFF)).u16(int(value >> 16));
}

BiffBytes &BiffBytes::f64(double value)
{
    char bytes[8];
    std::memcpy(bytes, &value, 8);
    m_bytes.append(bytes, 8);
    return *this;
}

BiffBytes &BiffBytes::raw(const QByteArray &bytes)
{
    m_bytes.append(bytes);
    return *this;
}

QByteArray biffRecord(int id, const QByteArray &body)
{
    return BiffBytes().u16(id).u16(int(body.size())).raw(body).bytes();
}

namespace {

bool fitsLatin1(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

void appendChars(BiffBytes &out, QStringView text, bool highByte)
{
    // u8 keeps only the low byte of each character, so callers pass highByte false only after
    // fitsLatin1 has shown that every character is at most 0xFF.
    for (QChar c : text) {
        if (highByte)
            out.u16(c.unicode());
        else
            out.u8(c.unicode());
    }
}

// Pieces of at most pieceSize bytes: a string's head (length and option byte) never splits; its
// characters may, and go on in the next piece after an option byte of their own, chosen anew.
class PieceWriter
{
public:
    PieceWriter(int pieceSize, QByteArray first)
        : m_pieceSize(pieceSize)
    {
        m_pieces.push_back(std::move(first));
    }

    // runs formatting runs and phonetic bytes of phonetic data follow the characters, as rich
    // text and East Asian strings carry them; they split across pieces with no option byte.
    void string(const QString &text, int runs = 0, int phonetic = 0)
    {
        // A head takes at most 9 bytes (length, option byte, run count, phonetic size), and a
        // fresh piece starts here so that the head is never split.
        if (room() < 12)
            m_pieces.emplace_back();
        bool high = !fitsLatin1(text);
        BiffBytes head;
        // Option byte: bit 0 for 16-bit characters, 0x08 when a run count follows and 0x04 when a
        // phonetic size follows; the count and the size come right after it, in that order.
        head.u16(int(text.size())).u8((high ? 1 : 0) | (runs ? 0x08 : 0) | (phonetic ? 0x04 : 0));
        if (runs)
            head.u16(runs);
        if (phonetic)
            head.u32(quint32(phonetic));
        m_pieces.back().append(head.bytes());
        qsizetype done = 0;
        while (done < text.size()) {
            const int width = high ? 2 : 1;
            // Takes as many characters as the room holds at the current width. Example: with piece
            // size 20 and a first piece of 8 bytes, a 10-character Latin-1 string leaves 9 bytes
            // after its 3-byte head, so 9 characters go here and the last one goes to a new piece.
            const qsizetype count = std::min<qsizetype>(text.size() - done, room() / width);
            // With no room left, or only one byte for a 2-byte character, a new piece opens with
            // its own option byte. That byte is chosen for the remaining characters only, so a
            // string can switch from 16-bit to 8-bit at a split.
            if (count == 0) {
                const QStringView rest = QStringView(text).mid(done);
                high = !fitsLatin1(rest);
                m_pieces.emplace_back(1, char(high ? 1 : 0));
                continue;
            }
            BiffBytes chars;
            appendChars(chars, QStringView(text).mid(done, count), high);
            m_pieces.back().append(chars.bytes());
            done += count;
        }
        // Each formatting run takes 4 bytes. The runs and phonetic bytes are written as filler of
        // the right total length, and a new piece starts whenever the current one is full.
        for (int extra = runs * 4 + phonetic; extra > 0;) {
            if (room() == 0)
                m_pieces.emplace_back();
            const int step = std::min(extra, room());
            m_pieces.back().append(QByteArray(step, '\x5A'));
            extra -= step;
        }
    }

    QByteArray records(int firstId) const
    {
        QByteArray out;
        // The first piece gets firstId, and every later piece becomes a record of id 0x003C that
        // carries the continuation.
        for (size_t i = 0; i < m_pieces.size(); ++i)
            out += biffRecord(i == 0 ? firstId : 0x003C, m_pieces[i]);
        return out;
    }

private:
    int room() const { return m_pieceSize - int(m_pieces.back().size()); }

    int m_pieceSize;
    std::vector<QByteArray> m_pieces;
};

} // namespace

BiffBook::BiffBook(bool biff5, int codePage)
    : m_biff5(biff5)
    , m_codePage(codePage)
{
}

int BiffBook::formatXf(const QString &code)
{
    m_formats << code;
    // The first call returns 16. globals writes XFs 0 to 14 as styles and 15 as the default cell
    // format, then one XF per format code in this order, each pointing at format index 164 plus
    // its position.
    return 15 + int(m_formats.size()); // after the 16 style XFs and the default cell XF
}

void BiffBook::addGlobalRecord(int id, const QByteArray &body)
{
    // These are kept as finished records and written right after the workbook BOF, before the code
    // page, the fonts and the sheet entries.
    m_globalExtra += biffRecord(id, body);
}

void BiffBook::addSheet(const QString &name, int type, int visibility)
{
    m_sheets.push_back({name, type, visibility, {}});
}

QByteArray BiffBook::cellHead(int row, int column, int xf)
{
    // Needs at least one sheet. The dimension counters grow to one past the highest row and column
    // seen on it.
    SheetData &sheet = m_sheets.back();
    sheet.rows = std::max(sheet.rows, row + 1);
    sheet.columns = std::max(sheet.columns, column + 1);
    return BiffBytes().u16(row).u16(column).u16(xf).bytes();
}

// A string with a 16-bit length: BIFF8 with its option byte, BIFF5 as code page bytes.
QByteArray BiffBook::string16(const QString &text) const
{
    BiffBytes out;
    if (m_biff5) {
        // BIFF5 lengths count encoded bytes, not characters: code page 936 is encoded as GB18030
        // and any other code page as windows-1252.
        QStringEncoder encoder(m_codePage == 936 ? "GB18030" : "windows-1252");
        const QByteArray bytes = encoder.encode(text);
        return out.u16(int(bytes.size())).raw(bytes).bytes();
    }
    const bool high = !fitsLatin1(text);
    // BIFF8 lengths count characters; for example, "ab" becomes 02 00 00 61 62.
    out.u16(int(text.size())).u8(high ? 1 : 0);
    appendChars(out, text, high);
    return out.bytes();
}

void BiffBook::text(int row, int column, const QString &text, int xf)
{
    // BIFF5 has no shared string table, so the text becomes an inline LABEL record instead.
    if (m_biff5) {
        label(row, column, text, xf);
        return;
    }
    m_strings << text;
    m_extras.emplace_back(0, 0);
    // The cell refers to its string by index. Each call appends a new entry, so a repeated text is
    // stored again.
    addSheetRecord(0x00FD, cellHead(row, column, xf) + BiffBytes().u32(quint32(m_strings.size() - 1)).bytes());
}

void BiffBook::richText(int row, int column, const QString &text, int runs, int phonetic)
{
    m_strings << text;
    m_extras.emplace_back(runs, phonetic);
    addSheetRecord(0x00FD, cellHead(row, column, 15) + BiffBytes().u32(quint32(m_strings.size() - 1)).bytes());
}

void BiffBook::label(int row, int column, const QString &text, int xf)
{
    addSheetRecord(0x0204, cellHead(row, column, xf) + string16(text));
}

void BiffBook::number(int row, int column, double value, int xf)
{
    // An xf of 0, the default argument, is mapped to 15, the default cell format.
    addSheetRecord(0x0203, cellHead(row, column, xf == 0 ? 15 : xf) + BiffBytes().f64(value).bytes());
}

void BiffBook::rk(int row, int column, double value, int xf)
{
    // The value is truncated to a 32-bit integer, shifted left by 2 and tagged with 0x02, the RK
    // integer flag; for example, 5 becomes 0x16.
    const quint32 rk = (quint32(qint32(value)) << 2) | 0x02;
    addSheetRecord(0x027E, cellHead(row, column, xf == 0 ? 15 : xf) + BiffBytes().u32(rk).bytes());
}

void BiffBook::mulRk(int row, int firstColumn, const std::vector<double> &integers)
{
    BiffBytes body;
    // This call is made only for its side effect of growing the dimensions to the run's last
    // column. Its bytes are discarded because MULRK has no single cell head.
    cellHead(row, firstColumn + int(integers.size()) - 1, 0);
    body.u16(row).u16(firstColumn);
    for (double value : integers)
        body.u16(15).u32((quint32(qint32(value)) << 2) | 0x02);
    body.u16(firstColumn + int(integers.size()) - 1);
    addSheetRecord(0x00BD, body.bytes());
}

void BiffBook::boolean(int row, int column, bool value)
{
    addSheetRecord(0x0205, cellHead(row, column, 15) + BiffBytes().u8(value ? 1 : 0).u8(0).bytes());
}

void BiffBook::error(int row, int column, int code)
{
    // Uses the same record id as boolean(); a second byte of 1 marks the first byte as an error
    // code instead of a boolean.
    addSheetRecord(0x0205, cellHead(row, column, 15) + BiffBytes().u8(code).u8(1).bytes());
}

namespace {

// A formula record's tail after its result: options, cache and a formula of one token (=1).
QByteArray formulaTail()
{
    return BiffBytes().u16(0).u32(0).u16(3).u8(0x1E).u16(1).bytes();
}

QByteArray specialResult(int type, int value)
{
    // Fills the eight result bytes with a type and a value in place of a double, ending in 0xFFFF.
    // Type 0 is used for text, 1 for boolean and 3 for empty text in the methods below.
    return BiffBytes().u8(type).u8(0).u8(value).u8(0).u16(0).u16(0xFFFF).bytes();
}

} // namespace

void BiffBook::formulaNumber(int row, int column, double value, int xf)
{
    addSheetRecord(0x0006, cellHead(row, column, xf == 0 ? 15 : xf) + BiffBytes().f64(value).bytes() + formulaTail());
}

void BiffBook::formulaText(int row, int column, const QString &text, int pieceSize)
{
    // The formula record only marks a text result. The text follows in its own 0x0207 record,
    // which in BIFF8 may be split into pieces of pieceSize bytes.
    addSheetRecord(0x0006, cellHead(row, column, 15) + specialResult(0, 0) + formulaTail());
    if (m_biff5) {
        addSheetRecord(0x0207, string16(text));
        return;
    }
    PieceWriter pieces(pieceSize, {});
    pieces.string(text);
    m_sheets.back().records += pieces.records(0x0207);
}

void BiffBook::formulaEmptyText(int row, int column)
{
    addSheetRecord(0x0006, cellHead(row, column, 15) + specialResult(3, 0) + formulaTail());
}

void BiffBook::formulaBoolean(int row, int column, bool value)
{
    addSheetRecord(0x0006, cellHead(row, column, 15) + specialResult(1, value ? 1 : 0) + formulaTail());
}

void BiffBook::blank(int row, int column)
{
    addSheetRecord(0x0201, cellHead(row, column, 15));
}

void BiffBook::addSheetRecord(int id, const QByteArray &body)
{
    m_sheets.back().records += biffRecord(id, body);
}

QByteArray BiffBook::sharedStrings() const
{
    // Both counts equal the number of entries, because text() and richText() never merge repeats.
    // m_extras holds one pair per string, in the same order.
    PieceWriter pieces(m_pieceSize, BiffBytes().u32(quint32(m_strings.size())).u32(quint32(m_strings.size())).bytes());
    for (qsizetype i = 0; i < m_strings.size(); ++i)
        pieces.string(m_strings[i], m_extras[size_t(i)].first, m_extras[size_t(i)].second);
    return pieces.records(0x00FC);
}

QByteArray BiffBook::globals(const std::vector<quint32> &sheetOffsets) const
{
    QByteArray out;
    const int version = m_biff5 ? 0x0500 : 0x0600;
    BiffBytes bof;
    bof.u16(version).u16(0x0005).u16(0x0DBB).u16(0x07CC);
    if (!m_biff5)
        bof.u32(0).u32(0x0206);
    out += biffRecord(0x0809, bof.bytes());
    out += m_globalExtra;
    out += biffRecord(0x0042, BiffBytes().u16(m_biff5 ? m_codePage : 1200).bytes());
    out += biffRecord(0x0022, BiffBytes().u16(m_date1904 ? 1 : 0).bytes());
    BiffBytes font;
    font.u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0);
    const QString fontName = QStringLiteral("Arial");
    // The font name has an 8-bit length, and BIFF8 adds an option byte of 0 for 8-bit characters.
    if (m_biff5)
        font.u8(int(fontName.size())).raw(fontName.toLatin1());
    else
        font.u8(int(fontName.size())).u8(0).raw(fontName.toLatin1());
    for (int i = 0; i < 5; ++i)
        out += biffRecord(0x0031, font.bytes());
    for (qsizetype i = 0; i < m_formats.size(); ++i) {
        BiffBytes format;
        format.u16(164 + int(i));
        if (m_biff5) {
            const QByteArray bytes = m_formats[i].toLatin1();
            format.u8(int(bytes.size())).raw(bytes);
        } else {
            format.raw(string16(m_formats[i]));
        }
        out += biffRecord(0x041E, format.bytes());
    }
    auto xf = [&](int format, bool style) {
        BiffBytes body;
        body.u16(0).u16(format).u16(style ? 0xFFF5 : 0x0001).u16(0x0020);
        body.raw(QByteArray(m_biff5 ? 8 : 12, '\0'));
        if (!m_biff5)
            body.u16(0x20C0);
        out += biffRecord(0x00E0, body.bytes());
    };
    for (int i = 0; i < 15; ++i)
        xf(0, true);
    xf(0, false); // 15: the default cell format
    for (qsizetype i = 0; i < m_formats.size(); ++i)
        xf(164 + int(i), false);
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        BiffBytes entry;
        // Without offsets, as in the first pass of stream(), every entry gets 0; the entry's
        // length is the same either way.
        entry.u32(i < sheetOffsets.size() ? sheetOffsets[i] : 0).u8(m_sheets[i].visibility).u8(m_sheets[i].type);
        if (m_biff5) {
            QStringEncoder encoder(m_codePage == 936 ? "GB18030" : "windows-1252");
            const QByteArray bytes = encoder.encode(m_sheets[i].name);
            entry.u8(int(bytes.size())).raw(bytes);
        } else {
            const QByteArray name = string16(m_sheets[i].name);
            // The 16-bit length from string16 is dropped and replaced by an 8-bit character count,
            // keeping the option byte and the characters.
            entry.u8(int(m_sheets[i].name.size())).raw(name.mid(2));
        }
        out += biffRecord(0x0085, entry.bytes());
    }
    if (!m_biff5)
        out += sharedStrings();
    out += biffRecord(0x000A, {});
    return out;
}

QByteArray BiffBook::sheetStream(size_t index) const
{
    const SheetData &sheet = m_sheets[index];
    BiffBytes bof;
    bof.u16(m_biff5 ? 0x0500 : 0x0600).u16(sheet.type == 2 ? 0x0020 : 0x0010).u16(0x0DBB).u16(0x07CC);
    if (!m_biff5)
        bof.u32(0).u32(0x0206);
    BiffBytes dimension;
    // BIFF5 uses 16-bit row bounds and BIFF8 32-bit ones. The upper bounds are one past the last
    // cell, or 0 for an empty sheet.
    if (m_biff5)
        dimension.u16(0).u16(sheet.rows).u16(0).u16(sheet.columns).u16(0);
    else
        dimension.u32(0).u32(quint32(sheet.rows)).u16(0).u16(sheet.columns).u16(0);
    return biffRecord(0x0809, bof.bytes()) + biffRecord(0x0200, dimension.bytes()) + sheet.records
        + biffRecord(0x000A, {});
}

QByteArray BiffBook::stream() const
{
    std::vector<quint32> offsets;
    // Builds the stream in two passes. The global part's size does not depend on the offset
    // values, so it is measured once with zeros; each sheet's offset is then that size plus the
    // sizes of the sheets before it.
    quint32 at = quint32(globals({}).size());
    QByteArray sheets;
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        offsets.push_back(at + quint32(sheets.size()));
        sheets += sheetStream(i);
    }
    return globals(offsets) + sheets;
}

bool writeOle2(const QString &path, const QByteArray &stream, const char *streamName)
{
    // gsf_init runs on every write. When the file cannot be opened, the error is released and
    // false is returned.
    gsf_init();
    GError *error = nullptr;
    GsfOutput *file = gsf_output_stdio_new(QFile::encodeName(path).constData(), &error);
    if (!file) {
        g_clear_error(&error);
        return false;
    }
    GsfOutfile *ole = gsf_outfile_msole_new(file);
    GsfOutput *child = gsf_outfile_new_child(ole, streamName, FALSE);
    bool ok = gsf_output_write(child, size_t(stream.size()), reinterpret_cast<const guint8 *>(stream.constData()));
    // The child is closed before the outer file, and every close runs even after a failed write,
    // so ok ends false if any step failed.
    ok = gsf_output_close(child) && ok;
    g_object_unref(child);
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok; // closes the file as well
    g_object_unref(ole);
    g_object_unref(file);
    return ok;
}

} // namespace zorvane::test
