/*
 * Builds small ZIP archives in memory for the benchmarks. storedEntry and deflatedEntry turn
 * content into entries that carry the CRC-32 and uncompressed size of that content, with the data
 * either as-is or raw-deflated. zipOf writes each entry as a local header followed by its name and
 * data, and at the same time builds a matching central directory record that points back to that
 * header's offset. It then appends the directory and the end-of-central-directory record. The
 * local header and the directory record share one block of fields, so the two always agree.
 */
#include "benchzip.h"

#include <zlib.h>

namespace zorvane::bench {

namespace {

// Appends the low `bytes` bytes of value, least significant first, because ZIP fields are
// little-endian; value 0x0102 with bytes 2 appends 0x02 then 0x01.
void putLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

quint32 crcOf(const QByteArray &content)
{
    // Seeding crc32 with 0 gives the plain CRC-32 of the whole buffer, which ZIP records over the
    // uncompressed bytes.
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size())));
}

} // namespace

ZipEntry storedEntry(const QByteArray &name, const QByteArray &content)
{
    return {name, content, false, crcOf(content), quint32(content.size())};
}

ZipEntry deflatedEntry(const QByteArray &name, const QByteArray &content)
{
    z_stream stream{};
    // Window bits of -15 ask zlib for raw deflate with no zlib header or trailer, the form that
    // ZIP method 8 stores.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper limit on the compressed size, so one deflate call with Z_FINISH
    // fits all the output; the buffer is then trimmed to total_out.
    QByteArray data(qsizetype(deflateBound(&stream, uLong(content.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.constData()));
    stream.avail_in = uInt(content.size());
    stream.next_out = reinterpret_cast<Bytef *>(data.data());
    stream.avail_out = uInt(data.size());
    deflate(&stream, Z_FINISH);
    data.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    // data holds the compressed bytes, while the CRC and size describe the original content.
    return {name, data, true, crcOf(content), quint32(content.size())};
}

QByteArray zipOf(const QList<ZipEntry> &entries)
{
    QByteArray out, directory;
    for (const ZipEntry &entry : entries) {
        // Fields common to the local header and the central record, from version needed through
        // extra-field length.
        QByteArray header;
        putLe(header, 20, 2); // version needed
        putLe(header, 0, 2);  // flags
        putLe(header, entry.deflated ? 8 : 0, 2);
        putLe(header, 0, 4); // time and date
        putLe(header, entry.crc, 4);
        // Compressed size is the length of the stored data; for a stored entry it equals
        // entry.size.
        putLe(header, quint32(entry.data.size()), 4);
        putLe(header, entry.size, 4);
        putLe(header, quint32(entry.name.size()), 2);
        putLe(header, 0, 2); // extra field
        directory += "PK\x01\x02";
        putLe(directory, 20, 2); // made by
        directory += header;
        putLe(directory, 0, 2); // comment
        putLe(directory, 0, 4); // disk, internal attributes
        putLe(directory, 0, 4); // external attributes
        // Offset of this entry's local header: out holds only the earlier entries at this point,
        // so this is read before the entry is appended below.
        putLe(directory, quint32(out.size()), 4);
        directory += entry.name;
        out += "PK\x03\x04" + header + entry.name + entry.data;
    }
    // The central directory starts right after the last entry's data.
    const quint32 directoryAt = quint32(out.size());
    out += directory + "PK\x05\x06";
    // Number of this disk and of the disk holding the directory, both zero.
    putLe(out, 0, 4);
    // Entry counts on this disk and in total, the same for a single-disk archive, written as
    // 16-bit fields.
    putLe(out, quint32(entries.size()), 2);
    putLe(out, quint32(entries.size()), 2);
    putLe(out, quint32(directory.size()), 4);
    putLe(out, directoryAt, 4);
    // Archive comment length, zero.
    putLe(out, 0, 2);
    return out;
}

} // namespace zorvane::bench
