// The .xls writer: a BIFF8 workbook stream (one worksheet of text cells over a shared string table)
// in an OLE2 compound file made by libgsf.
#include "libraryerror.h"
#include "writers.h"

#include <QHash>

#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-utils.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace zorvane::workbook {

namespace {

enum RecordType : quint16 {
    BOF = 0x0809,
    EOF_ = 0x000A,
    CODEPAGE = 0x0042,
    WINDOW1 = 0x003D,
    FONT = 0x0031,
    XF = 0x00E0,
    STYLE = 0x0293,
    BOUNDSHEET = 0x0085,
    SST = 0x00FC,
    CONTINUE = 0x003C,
    EXTSST = 0x00FF,
    COLINFO = 0x007D,
    DIMENSIONS = 0x0200,
    LABELSST = 0x00FD,
    WINDOW2 = 0x023E,
};

// The most data one record holds; longer data goes on in CONTINUE records.
constexpr int maxRecordData = 8224;
constexpr quint16 cellXfIndex = 15;
constexpr quint16 textXfIndex = 16;  // cell XF with the built-in text format "@"
constexpr quint16 textFormatId = 49; // "@"
constexpr quint32 noString = 0xFFFFFFFF;

// Little-endian record bytes built in memory.
class Biff
{
public:
    QByteArray bytes;

    void u8(quint8 v) { bytes.append(char(v)); }
    void u16(quint16 v)
    {
        u8(quint8(v));
        u8(quint8(v >> 8));
    }
    void u32(quint32 v)
    {
        u16(quint16(v));
        u16(quint16(v >> 16));
    }
    void utf16(QStringView text)
    {
        for (const QChar c : text)
            u16(c.unicode());
    }
    // The characters' low bytes: text whose every character is below U+0100.
    void latin1(QStringView text)
    {
        for (const QChar c : text)
            u8(quint8(c.unicode()));
    }

    // Starts a record; its length is filled in by end().
    void begin(quint16 type)
    {
        u16(type);
        m_lengthAt = bytes.size();
        u16(0);
    }
    void end()
    {
        const qsizetype length = bytes.size() - m_lengthAt - 2;
        bytes[m_lengthAt] = char(length & 0xFF);
        bytes[m_lengthAt + 1] = char(length >> 8);
    }
    // The data bytes of the record begun last.
    int dataSize() const { return int(bytes.size() - m_lengthAt - 2); }
    // Where the record begun last starts, its header included.
    qsizetype recordStart() const { return m_lengthAt - 2; }

private:
    qsizetype m_lengthAt = 0;
};

bool fitsLatin1(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// A string with a one-byte length (sheet and font names).
void shortString(Biff &b, QStringView text)
{
    b.u8(quint8(text.size()));
    b.u8(1);
    b.utf16(text);
}

void bof(Biff &b, quint16 substream)
{
    b.begin(BOF);
    b.u16(0x0600); // BIFF8
    b.u16(substream);
    b.u16(0x0DBB); // build and year of the application that wrote it, as Excel 97 gives them
    b.u16(0x07CC);
    b.u32(0);
    b.u32(0x06); // the lowest version that can read it: Excel 97
    b.end();
}

void simpleRecord(Biff &b, quint16 type, std::initializer_list<quint16> words)
{
    b.begin(type);
    for (const quint16 w : words)
        b.u16(w);
    b.end();
}

void window1(Biff &b)
{
    // Position and size of the window, tabs and scroll bars shown, the first sheet active.
    simpleRecord(b, WINDOW1, {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258});
}

void font(Biff &b)
{
    b.begin(FONT);
    b.u16(240);    // 12 points in twips
    b.u16(0);      // no bold, italic, ...
    b.u16(0x7FFF); // automatic colour
    b.u16(400);    // normal weight
    b.u16(0);
    b.u8(0);
    b.u8(0);
    b.u8(134); // GB2312 character set
    b.u8(0);
    shortString(b, u"宋体");
    b.end();
}

// An XF record: font 0, the number format, locked, bottom-aligned, default colours.
void xf(Biff &b, quint16 format, bool style, quint8 usedAttributes)
{
    b.begin(XF);
    b.u16(0);
    b.u16(format);
    b.u16(style ? 0xFFF5 : 0x0001); // style XFs have no parent; cell XFs descend from style 0
    b.u8(0x20);
    b.u8(0);
    b.u8(0);
    b.u8(usedAttributes);
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0); // pattern colours: system foreground and background
    b.end();
}

// The formats a reader expects: fonts 0 to 3 (index 4 is never used), the 15 style XFs, the default
// cell XF and the text cell XF, and the Normal style.
void formats(Biff &b)
{
    for (int i = 0; i < 4; ++i)
        font(b);
    xf(b, 0, true, 0);
    for (int i = 1; i < cellXfIndex; ++i)
        xf(b, 0, true, 0xF4);
    xf(b, 0, false, 0);
    xf(b, textFormatId, false, 0x04); // the number format differs from the parent's
    b.begin(STYLE);
    b.u16(0x8000); // built-in style on XF 0
    b.u8(0);       // Normal
    b.u8(0xFF);
    b.end();
}

// The BOUNDSHEET record; returns where its stream offset of the sheet goes.
qsizetype boundSheet(Biff &b)
{
    b.begin(BOUNDSHEET);
    const qsizetype offsetAt = b.bytes.size();
    b.u32(0);
    b.u8(0); // visible
    b.u8(0); // worksheet
    shortString(b, u"Sheet1");
    b.end();
    return offsetAt;
}

// The distinct texts of the grid in order of first use, and each cell's index among them.
struct StringTable {
    std::vector<QString> strings;
    std::vector<quint32> cells; // row by row; noString for an empty cell
    quint32 cellCount = 0;
};

StringTable collectStrings(const SheetGrid &grid, const WriteProgress &progress)
{
    StringTable table;
    QHash<QString, quint32> index;
    const int columns = grid.columnCount();
    table.cells.reserve(size_t(grid.rowCount()) * size_t(columns));
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int column = 0; column < columns; ++column) {
            QString text = sheetText(grid, row, column);
            if (text.isEmpty()) {
                table.cells.push_back(noString);
                continue;
            }
            auto it = index.constFind(text);
            if (it == index.cend()) {
                it = index.insert(text, quint32(table.strings.size()));
                table.strings.push_back(std::move(text));
            }
            table.cells.push_back(it.value());
            ++table.cellCount;
        }
        reportProgress(progress, row);
    }
    return table;
}

// Writes the SST record and its CONTINUE records, and gives the EXTSST record's buckets: every
// bucketSize-th string's stream position and its offset in the record it starts in.
class SstWriter
{
public:
    explicit SstWriter(Biff &b, quint16 bucketSize)
        : m_b(b)
        , m_bucketSize(bucketSize)
    {
    }

    void write(const StringTable &table)
    {
        m_b.begin(SST);
        m_b.u32(table.cellCount);
        m_b.u32(quint32(table.strings.size()));
        for (size_t i = 0; i < table.strings.size(); ++i)
            writeString(table.strings[i], i % m_bucketSize == 0);
        m_b.end();
    }

    struct Bucket {
        quint32 streamPosition;
        quint16 recordOffset;
    };
    const std::vector<Bucket> &buckets() const { return m_buckets; }

private:
    int room() const { return maxRecordData - m_b.dataSize(); }

    void continueRecord()
    {
        m_b.end();
        m_b.begin(CONTINUE);
    }

    void writeString(const QString &text, bool startsBucket)
    {
        const bool wide = !fitsLatin1(text);
        const int charSize = wide ? 2 : 1;
        // The length and flags never stand apart from the first character.
        if (room() < 3 + charSize)
            continueRecord();
        if (startsBucket)
            m_buckets.push_back({quint32(m_b.bytes.size()), quint16(m_b.bytes.size() - m_b.recordStart())});
        m_b.u16(quint16(text.size()));
        m_b.u8(wide ? 1 : 0);
        qsizetype done = 0;
        while (done < text.size()) {
            qsizetype take = std::min<qsizetype>(room() / charSize, text.size() - done);
            // A surrogate pair stays in one record, so each piece decodes on its own.
            if (take > 0 && done + take < text.size() && text.at(done + take - 1).isHighSurrogate())
                --take;
            appendChars(QStringView(text).sliced(done, take), wide);
            done += take;
            if (done < text.size()) {
                continueRecord();
                m_b.u8(wide ? 1 : 0); // a string going on in a new record restarts with its flags
            }
        }
    }

    void appendChars(QStringView chars, bool wide)
    {
        if (wide)
            m_b.utf16(chars);
        else
            m_b.latin1(chars);
    }

    Biff &m_b;
    quint16 m_bucketSize;
    std::vector<Bucket> m_buckets;
};

void extSst(Biff &b, quint16 bucketSize, const std::vector<SstWriter::Bucket> &buckets)
{
    b.begin(EXTSST);
    b.u16(bucketSize);
    for (const SstWriter::Bucket &bucket : buckets) {
        b.u32(bucket.streamPosition);
        b.u16(bucket.recordOffset);
        b.u16(0);
    }
    b.end();
}

// The workbook globals: everything before the worksheet's own records.
QByteArray globals(const StringTable &table)
{
    Biff b;
    bof(b, 0x0005);
    simpleRecord(b, CODEPAGE, {1200}); // UTF-16
    window1(b);
    formats(b);
    const qsizetype sheetOffsetAt = boundSheet(b);
    // At most 128 buckets, each of at least 8 strings.
    const quint16 bucketSize = quint16(std::max<size_t>(8, table.strings.size() / 128 + 1));
    SstWriter sst(b, bucketSize);
    sst.write(table);
    extSst(b, bucketSize, sst.buckets());
    simpleRecord(b, EOF_, {});
    const quint32 sheetOffset = quint32(b.bytes.size());
    for (int i = 0; i < 4; ++i)
        b.bytes[sheetOffsetAt + i] = char(sheetOffset >> (8 * i));
    return b.bytes;
}

void sheetHead(Biff &b, const SheetGrid &grid)
{
    bof(b, 0x0010);
    // Every column is given the text format, so what is typed into it later stays text too.
    for (int column = 0; column < grid.columnCount(); ++column)
        simpleRecord(b, COLINFO, {quint16(column), quint16(column), quint16(grid.columnWidth(column) * 256),
                                  textXfIndex, 0, 0});
    b.begin(DIMENSIONS);
    b.u32(0);
    b.u32(quint32(grid.rowCount()));
    b.u16(0);
    b.u16(quint16(grid.columnCount()));
    b.u16(0);
    b.end();
}

void sheetTail(Biff &b)
{
    // Grid lines, headers and zeros shown, the sheet selected; default colour of the grid lines.
    simpleRecord(b, WINDOW2, {0x06B6, 0, 0, 0x40, 0, 0, 0, 0, 0});
    simpleRecord(b, EOF_, {});
}

void initGsf()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// The OLE2 file being written: a "Workbook" stream in a compound file over the descriptor.
class OleWorkbook
{
public:
    explicit OleWorkbook(int fd)
    {
        initGsf();
        const int own = ::dup(fd);
        m_file = own >= 0 ? ::fdopen(own, "wb") : nullptr;
        if (!m_file) {
            if (own >= 0)
                ::close(own);
            throw ExportError(systemReason(errno));
        }
        m_sink = gsf_output_stdio_new_FILE("workbook", m_file, TRUE);
        m_ole = gsf_outfile_msole_new(m_sink);
        m_stream = gsf_outfile_new_child(m_ole, "Workbook", FALSE);
    }
    ~OleWorkbook()
    {
        g_clear_object(&m_stream);
        g_clear_object(&m_ole);
        g_clear_object(&m_sink);
        if (m_file)
            std::fclose(m_file);
    }
    OleWorkbook(const OleWorkbook &) = delete;
    OleWorkbook &operator=(const OleWorkbook &) = delete;

    void write(QByteArray &bytes)
    {
        if (!gsf_output_write(m_stream, size_t(bytes.size()), reinterpret_cast<const guint8 *>(bytes.constData())))
            fail(m_stream);
        bytes.resize(0);
    }

    // Closes the stream, the compound file and the file, in that order.
    void close()
    {
        if (!gsf_output_close(m_stream))
            fail(m_stream);
        if (!gsf_output_close(GSF_OUTPUT(m_ole)))
            fail(GSF_OUTPUT(m_ole));
        // The compound file closes its sink itself.
        if (!gsf_output_is_closed(m_sink) && !gsf_output_close(m_sink))
            fail(m_sink);
        FILE *file = m_file;
        m_file = nullptr;
        if (std::fclose(file) != 0)
            throw ExportError(systemReason(errno));
    }

private:
    // libgsf stops at the first failed write; the system's reason is what the user can act on.
    [[noreturn]] void fail(GsfOutput *output)
    {
        const int error = errno;
        if (std::ferror(m_file) && error != 0)
            throw ExportError(systemReason(error));
        const GError *gerror = gsf_output_error(output);
        throw ExportError(takeLibraryError(gerror ? g_error_copy(gerror) : nullptr, systemReason(error)));
    }

    FILE *m_file = nullptr;
    GsfOutput *m_sink = nullptr;
    GsfOutfile *m_ole = nullptr;
    GsfOutput *m_stream = nullptr;
};

} // namespace

void writeXls(int fd, const SheetGrid &grid, const WriteProgress &progress)
{
    const StringTable table = collectStrings(grid, progress);
    OleWorkbook workbook(fd);
    QByteArray head = globals(table);
    workbook.write(head);

    Biff b;
    b.bytes.reserve(1 << 20);
    sheetHead(b, grid);
    const int columns = grid.columnCount();
    size_t cell = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int column = 0; column < columns; ++column, ++cell) {
            const quint32 string = table.cells[cell];
            if (string == noString)
                continue;
            b.begin(LABELSST);
            b.u16(quint16(row));
            b.u16(quint16(column));
            b.u16(textXfIndex);
            b.u32(string);
            b.end();
        }
        if (b.bytes.size() > (1 << 20) - 4096)
            workbook.write(b.bytes);
    }
    sheetTail(b);
    workbook.write(b.bytes);
    workbook.close();
}

} // namespace zorvane::workbook
