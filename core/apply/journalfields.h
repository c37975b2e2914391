#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <zlib.h>

// The little-endian fields of the journal and of its status record, written and read back.
namespace zorvane::journalfields {

inline void putU8(QByteArray &out, quint8 value)
{
    out.append(char(value));
}

inline void putU32(QByteArray &out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xff));
}

inline void putU64(QByteArray &out, quint64 value)
{
    putU32(out, quint32(value));
    putU32(out, quint32(value >> 32));
}

// A 32-bit length, then the bytes.
inline void putBytes(QByteArray &out, QByteArrayView bytes)
{
    putU32(out, quint32(bytes.size()));
    out.append(bytes);
}

inline quint32 checksum(QByteArrayView bytes)
{
    return quint32(::crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), uInt(bytes.size())));
}

// Reads little-endian fields from a span of bytes; any read past its end fails and sticks.
class FieldReader
{
public:
    explicit FieldReader(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_bytes.size(); }

    quint64 number(int size)
    {
        if (!m_ok || m_bytes.size() - m_pos < size) {
            m_ok = false;
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value |= quint64(uchar(m_bytes[m_pos + i])) << (8 * i);
        m_pos += size;
        return value;
    }
    quint8 u8() { return quint8(number(1)); }
    quint32 u32() { return quint32(number(4)); }
    quint64 u64() { return number(8); }

    // What putBytes wrote.
    QByteArray bytes()
    {
        const quint32 size = u32();
        if (!m_ok || quint64(m_bytes.size() - m_pos) < size) {
            m_ok = false;
            return {};
        }
        const QByteArray value = m_bytes.sliced(m_pos, size).toByteArray();
        m_pos += size;
        return value;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

} // namespace zorvane::journalfields
