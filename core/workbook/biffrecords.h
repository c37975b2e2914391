#pragma once

#include <QByteArrayView>
#include <QString>

#include <span>
#include <stdexcept>
#include <vector>

// The record layer of .xls workbooks: BIFF records read from a stream, a record and its CONTINUE
// records read as one, and BIFF8 strings; every read checked against the record's length, since the
// file may be damaged or made to mislead. Used by the .xls reader only.
namespace zorvane::workbook::biff {

// What is wrong inside a stream that opened; becomes a WorkbookError naming the file.
class Damaged : public std::runtime_error
{
public:
    explicit Damaged(const QString &what)
        : std::runtime_error(what.toStdString())
        , detail(what)
    {
    }
    QString detail;
};

// Throws Damaged with what.
[[noreturn]] void damaged(const char *what);

enum RecordId : quint16 {
    Formula = 0x0006,
    Dimension = 0x0200,
    Eof = 0x000A,
    FilePass = 0x002F,
    DateMode = 0x0022,
    Continue = 0x003C,
    CodePage = 0x0042,
    BoundSheet = 0x0085,
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    RString = 0x00D6,
    Xf = 0x00E0,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    Rk = 0x027E,
    Bof = 0x0809,
    Format = 0x041E,
};

// --- Reading bytes ------------------------------------------------------------------------------

// Little-endian reads over the pieces of one logical record (a record and its CONTINUE records).
// Plain reads run across the pieces; characters of a string restart at a piece with a new
// option byte, as BIFF8 writes them.
class PieceReader
{
public:
    explicit PieceReader(std::vector<QByteArrayView> pieces)
        : m_storage(std::move(pieces))
        , m_pieces(m_storage)
    {
    }
    // One record alone: no allocation, as this is made for every cell.
    explicit PieceReader(QByteArrayView data)
        : m_one(data)
        , m_pieces(&m_one, 1)
    {
    }
    PieceReader(const PieceReader &) = delete;
    PieceReader &operator=(const PieceReader &) = delete;

    quint8 u8()
    {
        settle();
        return quint8(m_pieces[m_piece][m_pos++]);
    }
    quint16 u16() { return quint16(u8() | (u8() << 8)); }
    quint32 u32() { return quint32(u16()) | (quint32(u16()) << 16); }

    void skip(qint64 count)
    {
        while (count > 0) {
            settle();
            const qint64 step = std::min<qint64>(count, m_pieces[m_piece].size() - m_pos);
            m_pos += step;
            count -= step;
        }
    }

    bool atEnd()
    {
        while (m_piece < m_pieces.size() && m_pos >= m_pieces[m_piece].size()) {
            ++m_piece;
            m_pos = 0;
        }
        return m_piece >= m_pieces.size();
    }

    // cch characters, one or two bytes each as highByte says; at the start of a new piece the
    // characters go on after that piece's own option byte.
    QString characters(qsizetype cch, bool highByte)
    {
        QString text(cch, Qt::Uninitialized); // at most 65,535: a lying length costs little
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        while (cch > 0) {
            if (m_pos >= m_pieces[m_piece].size()) {
                ++m_piece;
                m_pos = 0;
                if (m_piece >= m_pieces.size() || m_pieces[m_piece].isEmpty())
                    damaged("文本超出记录末尾");
                highByte = m_pieces[m_piece][m_pos++] & 1;
            }
            const QByteArrayView piece = m_pieces[m_piece];
            const qsizetype width = highByte ? 2 : 1;
            const qsizetype count = std::min(cch, (piece.size() - m_pos) / width);
            if (count == 0)
                damaged("文本超出记录末尾");
            const auto *start = reinterpret_cast<const quint8 *>(piece.data() + m_pos);
            if (highByte) {
                for (qsizetype i = 0; i < count; ++i)
                    out[i] = char16_t(start[2 * i] | (start[2 * i + 1] << 8));
            } else {
                for (qsizetype i = 0; i < count; ++i)
                    out[i] = char16_t(start[i]);
            }
            out += count;
            m_pos += count * width;
            cch -= count;
        }
        return text;
    }

    QByteArrayView bytes(qsizetype count)
    {
        settle();
        const QByteArrayView piece = m_pieces[m_piece];
        if (piece.size() - m_pos < count)
            damaged("记录长度不足");
        const QByteArrayView out = piece.sliced(m_pos, count);
        m_pos += count;
        return out;
    }

private:
    // Moves to the next piece that has a byte left, or fails.
    void settle()
    {
        if (atEnd())
            damaged("记录长度不足");
    }

    std::vector<QByteArrayView> m_storage;
    QByteArrayView m_one;
    std::span<const QByteArrayView> m_pieces;
    size_t m_piece = 0;
    qsizetype m_pos = 0;
};

struct Record {
    quint16 id = 0;
    QByteArrayView data;
};

// The records of a stream from an offset on.
class RecordReader
{
public:
    RecordReader(QByteArrayView stream, qint64 offset)
        : m_stream(stream)
        , m_pos(offset)
    {
        if (offset < 0 || offset > stream.size())
            damaged("工作表的位置超出文件");
    }

    // False at the end of the stream.
    bool next(Record &record)
    {
        if (m_pos >= m_stream.size())
            return false;
        if (m_stream.size() - m_pos < 4)
            damaged("记录超出文件末尾");
        const auto *head = reinterpret_cast<const quint8 *>(m_stream.data() + m_pos);
        record.id = quint16(head[0] | (head[1] << 8));
        const qint64 length = head[2] | (head[3] << 8);
        if (m_stream.size() - m_pos - 4 < length)
            damaged("记录超出文件末尾");
        record.data = m_stream.sliced(m_pos + 4, length);
        m_pos += 4 + length;
        return true;
    }

    // The record and the CONTINUE records that follow it, as pieces.
    std::vector<QByteArrayView> withContinues(const Record &first)
    {
        std::vector<QByteArrayView> pieces{first.data};
        Record next;
        qint64 before = m_pos;
        while (this->next(next) && next.id == Continue) {
            pieces.push_back(next.data);
            before = m_pos;
        }
        m_pos = before;
        return pieces;
    }

private:
    QByteArrayView m_stream;
    qint64 m_pos;
};

// --- Strings --------------------------------------------------------------------------------------

// A BIFF8 string whose length has been read: option byte, optional run and phonetic counts, the
// characters, then the runs and phonetic data, which are skipped.
QString biff8StringBody(PieceReader &reader, qsizetype cch);

} // namespace zorvane::workbook::biff
