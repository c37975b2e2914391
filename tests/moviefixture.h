#pragma once

#include <QByteArray>

// Small ISO base media (MP4/MOV) files made byte by byte: a file type box, a movie box with its
// movie header, and media data.
namespace zorvane::test {

inline QByteArray bigEndian(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

inline QByteArray box(const char *type, const QByteArray &payload)
{
    return bigEndian(quint64(payload.size()) + 8, 4) + QByteArray(type, 4) + payload;
}

// A movie header of the version (0: 32-bit times, 1: 64-bit) created at the given seconds since 1904.
inline QByteArray movieHeader(quint64 created, int version = 0)
{
    QByteArray payload = bigEndian(quint64(version) << 24, 4);
    const int timeBytes = version == 1 ? 8 : 4;
    payload += bigEndian(created, timeBytes) + bigEndian(created, timeBytes); // creation, modification
    payload += bigEndian(1000, 4) + bigEndian(0, timeBytes);                  // time scale, duration
    payload += QByteArray(80, '\0');                                          // rate, volume, matrix...
    return box("mvhd", payload);
}

// Seconds since 1904-01-01 UTC of a time since 1970.
inline quint64 movieSeconds(qint64 unixSeconds)
{
    return quint64(unixSeconds + 2082844800);
}

// ftyp, moov (mvhd, trak), mdat: what a phone writes once it finished a clip.
inline QByteArray mp4File(quint64 created, int version = 0, const char *brand = "isom")
{
    return box("ftyp", QByteArray(brand, 4) + bigEndian(512, 4) + QByteArray(brand, 4) + "mp41")
           + box("moov", movieHeader(created, version) + box("trak", box("tkhd", QByteArray(84, '\0'))))
           + box("mdat", QByteArray(64, 'x'));
}

} // namespace zorvane::test
