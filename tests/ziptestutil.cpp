/*
 * Builds ZIP archives in memory for the reader tests. Each member becomes an Entry with its
 * deflated bytes, CRC-32 and sizes, and archiveOf lays the entries out as local headers with data,
 * then a central directory and an end record. zipArchive can mark names as UTF-8 by a flag or by
 * an extra field. zipBomb and zipPadded splice copies of one full-flushed deflate chunk into a
 * member, so a huge declared size costs little memory to build. xlsxMembers and odsMembers give
 * small member lists for the two workbook formats.
 */
#include "ziptestutil.h"

#include <QFile>
#include <QTest>

#include <zlib.h>

namespace zorvane::test {

namespace {

// One entry as archiveOf writes it: crc and size describe the uncompressed content,
// deflated.size() is the stored size, and extra goes into both the local header and the central
// directory.
struct Entry {
    QByteArray name;
    QByteArray deflated;
    quint32 crc;
    quint32 size;
    quint16 flags = 0;
    QByteArray extra;
};

// Appends the lowest bytes of value, least significant first, and drops the higher ones:
// 0x12345678 with bytes 2 appends 0x78 then 0x56.
void putLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// Raw deflate (no zlib header), as ZIP stores it. With flushOnly the stream is left open after a
// full flush, so that copies of it can be laid end to end.
QByteArray deflateRaw(const QByteArray &data, bool flushOnly = false)
{
    z_stream stream{};
    // Window bits -15 select raw deflate with no zlib header or trailer; memory level 9 is the
    // highest.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // Only one deflate call is made, so the buffer must hold all the output: deflateBound plus 64
    // bytes of slack.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, flushOnly ? Z_FULL_FLUSH : Z_FINISH);
    // total_out trims the buffer to the bytes actually written.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

quint32 crcOf(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

Entry entryOf(const ZipMember &member)
{
    return {member.first, deflateRaw(member.second), crcOf(member.second), quint32(member.second.size()), 0, {}};
}

QByteArray archiveOf(const QList<Entry> &entries)
{
    QByteArray out, directory;
    for (const Entry &entry : entries) {
        // The local header's offset is taken before the header is written, for the central
        // directory entry.
        const quint32 offset = quint32(out.size());
        out.append("PK\x03\x04", 4);
        putLe(out, 20, 2); // version needed
        putLe(out, entry.flags, 2);
        putLe(out, 8, 2);  // deflated
        putLe(out, 0, 4);  // time and date
        putLe(out, entry.crc, 4);
        putLe(out, quint32(entry.deflated.size()), 4);
        putLe(out, entry.size, 4);
        putLe(out, quint32(entry.name.size()), 2);
        putLe(out, quint32(entry.extra.size()), 2);
        out.append(entry.name);
        out.append(entry.extra);
        out.append(entry.deflated);

        // The central directory entry repeats the local header's fields and adds that header's
        // offset.
        directory.append("PK\x01\x02", 4);
        putLe(directory, 20, 2); // made by
        putLe(directory, 20, 2);
        putLe(directory, entry.flags, 2);
        putLe(directory, 8, 2);
        putLe(directory, 0, 4);
        putLe(directory, entry.crc, 4);
        putLe(directory, quint32(entry.deflated.size()), 4);
        putLe(directory, entry.size, 4);
        putLe(directory, quint32(entry.name.size()), 2);
        putLe(directory, quint32(entry.extra.size()), 2);
        putLe(directory, 0, 2); // comment
        putLe(directory, 0, 2); // disk
        putLe(directory, 0, 2); // internal attributes
        putLe(directory, 0, 4); // external attributes
        putLe(directory, offset, 4);
        directory.append(entry.name);
        directory.append(entry.extra);
    }
    // The directory starts right after the last member's data. The end record gives the entry
    // count twice (this disk and total), then the directory's size and offset.
    const quint32 directoryOffset = quint32(out.size());
    out.append(directory);
    out.append("PK\x05\x06", 4);
    putLe(out, 0, 4);
    putLe(out, quint32(entries.size()), 2);
    putLe(out, quint32(entries.size()), 2);
    putLe(out, quint32(directory.size()), 4);
    putLe(out, directoryOffset, 4);
    putLe(out, 0, 2);
    return out;
}

} // namespace

QByteArray zipArchive(const QList<ZipMember> &members)
{
    QList<Entry> entries;
    for (const ZipMember &member : members)
        entries.append(entryOf(member));
    return archiveOf(entries);
}

QByteArray zipArchive(const QList<ZipMember> &members, ZipNameMark mark, const QList<QByteArray> &unicodePaths)
{
    QList<Entry> entries;
    for (qsizetype i = 0; i < members.size(); ++i) {
        Entry entry = entryOf(members[i]);
        // Bit 11 (0x800) of the general-purpose flags marks the entry's name as UTF-8.
        if (mark == ZipNameMark::Utf8Flag)
            entry.flags = 0x800;
        if (mark == ZipNameMark::UnicodePathField) {
            // Info-ZIP Unicode Path: version 1, the CRC-32 of the stored name, the name in UTF-8.
            QByteArray data;
            data.append(char(1));
            putLe(data, crcOf(entry.name), 4);
            // value(i) gives an empty path when unicodePaths has fewer items than there are
            // members.
            data.append(unicodePaths.value(i));
            // The extra-field header is the id 0x7075, then the length of the data.
            putLe(entry.extra, 0x7075, 2);
            putLe(entry.extra, quint32(data.size()), 2);
            entry.extra.append(data);
        }
        entries.append(entry);
    }
    return archiveOf(entries);
}

void writeZip(const QByteArray &path, const QList<ZipMember> &members)
{
    QFile file(QFile::decodeName(path));
    // On failure QVERIFY2 returns from writeZip, so nothing is written and the test is marked
    // failed.
    QVERIFY2(file.open(QIODevice::WriteOnly), path.constData());
    QVERIFY(file.write(zipArchive(members)) >= 0);
}

QByteArray zipBomb(const QList<ZipMember> &members, const QByteArray &name, qint64 size)
{
    // A 16 MiB chunk of zeros is deflated once with a full flush. Each copy ends byte-aligned and
    // refers to no earlier data, so copies laid end to end form one stream.
    const qint64 chunk = qint64(1) << 24;
    const QByteArray zeros(chunk, '\0');
    const QByteArray deflatedChunk = deflateRaw(zeros, true);
    const quint32 chunkCrc = crcOf(zeros);
    Entry bomb{name, {}, 0, 0, 0, {}};
    // The declared size rounds up to whole chunks: a size of 20 MiB loops twice and declares 32
    // MiB, and a size of 0 skips the loop. crc32_combine extends the CRC as if the chunk's bytes
    // followed, with no data to hash.
    for (qint64 done = 0; done < size; done += chunk) {
        bomb.deflated += deflatedChunk;
        bomb.crc = quint32(crc32_combine(bomb.crc, chunkCrc, chunk));
        bomb.size = quint32(done + chunk);
    }
    bomb.deflated += deflateRaw({}); // the final, empty block
    QList<Entry> entries;
    for (const ZipMember &member : members)
        entries.append(member.first == name ? bomb : entryOf(member));
    return archiveOf(entries);
}

QByteArray zipPadded(const QList<ZipMember> &members, const QByteArray &name, qsizetype at, qint64 padding)
{
    const qint64 chunk = qint64(1) << 24;
    const QByteArray blanks(chunk, ' ');
    const QByteArray deflatedChunk = deflateRaw(blanks, true);
    const quint32 chunkCrc = crcOf(blanks);
    QList<Entry> entries;
    for (const ZipMember &member : members) {
        if (member.first != name) {
            entries.append(entryOf(member));
            continue;
        }
        // If at is past the end, head is the whole content and tail is empty, so the blanks close
        // the content.
        const QByteArray head = member.second.left(at), tail = member.second.mid(at);
        // The head is flushed but not finished, so the blank chunks and the tail can follow in the
        // same stream.
        Entry padded{name, deflateRaw(head, true), crcOf(head), quint32(head.size()), 0, {}};
        for (qint64 done = 0; done < padding; done += chunk) {
            padded.deflated += deflatedChunk;
            padded.crc = quint32(crc32_combine(padded.crc, chunkCrc, chunk));
            // Padding also rounds up to whole chunks: a padding of 1 adds 16777216 blanks.
            padded.size += quint32(chunk);
        }
        // The tail is deflated with Z_FINISH, which ends the stream with its final block.
        padded.deflated += deflateRaw(tail);
        // The tail's length lets the combined CRC cover head, blanks and tail in that order.
        padded.crc = quint32(crc32_combine(padded.crc, crcOf(tail), tail.size()));
        padded.size += quint32(tail.size());
        entries.append(padded);
    }
    return archiveOf(entries);
}

QList<ZipMember> xlsxMembers(const QByteArray &sheetData, const QByteArray &sharedStrings, const QByteArray &styles,
                             const QByteArray &workbookProperties)
{
    const QByteArray relsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
    const QByteArray typeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const QByteArray mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    QList<ZipMember> members;
    members.append(ZipMember{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"});
    members.append(ZipMember{"_rels/.rels", "<Relationships xmlns=\"" + relsNs + "\"><Relationship Id=\"rId1\" Type=\"" + typeBase
                                       + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    // rId1 points to sheet1, rId2 to the shared strings and rId3 to the styles. All three parts
    // always exist; an empty argument just leaves its root element empty.
    members.append(ZipMember{"xl/_rels/workbook.xml.rels",
                    "<Relationships xmlns=\"" + relsNs + "\"><Relationship Id=\"rId1\" Type=\"" + typeBase
                        + "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + typeBase
                        + "sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" + typeBase
                        + "styles\" Target=\"styles.xml\"/></Relationships>"});
    // workbookProperties lands between "<workbookPr " and "/>", so it must be attribute text; when
    // empty, the element is bare.
    members.append(ZipMember{"xl/workbook.xml", "<workbook xmlns=\"" + mainNs
                                           + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr "
                                           + workbookProperties + "/><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
    members.append(ZipMember{"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + mainNs + "\"><sheetData>" + sheetData + "</sheetData></worksheet>"});
    members.append(ZipMember{"xl/sharedStrings.xml", "<sst xmlns=\"" + mainNs + "\">" + sharedStrings + "</sst>"});
    members.append(ZipMember{"xl/styles.xml", "<styleSheet xmlns=\"" + mainNs + "\">" + styles + "</styleSheet>"});
    return members;
}

QList<ZipMember> odsMembers(const QByteArray &tables, const QByteArray &automaticStyles)
{
    // mimetype comes first. content.xml declares the office, table, text, style and number
    // prefixes, which the given tables and styles may use.
    return {
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"content.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
         "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
         "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" office:version=\"1.2\">"
         "<office:automatic-styles>" + automaticStyles + "</office:automatic-styles><office:body><office:spreadsheet>"
             + tables + "</office:spreadsheet></office:body></office:document-content>"},
    };
}

} // namespace zorvane::test
