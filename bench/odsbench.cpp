// Reading a 100,000-row .ods sheet against inflating its content.xml alone (unzip -p), the floor
// any reader of the file stands on.
#include "scenario.h"

#include "workbook/workbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zorvane::bench {

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// content.xml as LibreOffice writes a two-column list: old names as texts, numbers in General
// with their shown text, a title row above.
QByteArray contentXml(int rows)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                     "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                     "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
                     "office:version=\"1.3\"><office:body><office:spreadsheet>"
                     "<table:table table:name=\"names\"><table:table-column table:number-columns-repeated=\"2\"/>"
                     "<table:table-row><table:table-cell office:value-type=\"string\" calcext:value-type=\"string\">"
                     "<text:p>原文件名</text:p></table:table-cell><table:table-cell office:value-type=\"string\" "
                     "calcext:value-type=\"string\"><text:p>编号</text:p></table:table-cell></table:table-row>\n";
    for (int row = 1; row <= rows; ++row) {
        const QByteArray number = QByteArray::number(row * 1.5);
        xml += "<table:table-row><table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><text:p>IMG_"
               + QByteArray::number(row).rightJustified(6, '0')
               + "</text:p></table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"" + number
               + "\" calcext:value-type=\"float\"><text:p>" + number + "</text:p></table:table-cell></table:table-row>\n";
    }
    return xml + "</table:table></office:spreadsheet></office:body></office:document-content>";
}

void putLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A ZIP archive of the members, the first stored (the mimetype, as OpenDocument asks), the others
// deflated.
QByteArray zipOf(const QList<std::pair<QByteArray, QByteArray>> &members)
{
    QByteArray out, directory;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const auto &[name, content] = members[i];
        QByteArray data = content;
        const bool deflated = i > 0;
        if (deflated) {
            z_stream stream{};
            deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            data.resize(qsizetype(deflateBound(&stream, uLong(content.size()))));
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.constData()));
            stream.avail_in = uInt(content.size());
            stream.next_out = reinterpret_cast<Bytef *>(data.data());
            stream.avail_out = uInt(data.size());
            deflate(&stream, Z_FINISH);
            data.resize(qsizetype(stream.total_out));
            deflateEnd(&stream);
        }
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size())));
        QByteArray header;
        putLe(header, 20, 2);
        putLe(header, 0, 2);
        putLe(header, deflated ? 8 : 0, 2);
        putLe(header, 0, 4); // time and date
        putLe(header, crc, 4);
        putLe(header, quint32(data.size()), 4);
        putLe(header, quint32(content.size()), 4);
        putLe(header, quint32(name.size()), 2);
        putLe(header, 0, 2);
        directory += "PK\x01\x02";
        putLe(directory, 20, 2);
        directory += header;
        putLe(directory, 0, 2); // comment
        putLe(directory, 0, 4); // disk, internal attributes
        putLe(directory, 0, 4); // external attributes
        putLe(directory, quint32(out.size()), 4);
        directory += name;
        out += "PK\x03\x04" + header + name + data;
    }
    const quint32 directoryAt = quint32(out.size());
    out += directory + "PK\x05\x06";
    putLe(out, 0, 4);
    putLe(out, quint32(members.size()), 2);
    putLe(out, quint32(members.size()), 2);
    putLe(out, quint32(directory.size()), 4);
    putLe(out, directoryAt, 4);
    putLe(out, 0, 2);
    return out;
}

int odsRead()
{
    const int rows = 100000;
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("names.ods")));
    QFile file(QFile::decodeName(path));
    const QByteArray zip = zipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                  {"content.xml", contentXml(rows)}});
    if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.constData());
        return 1;
    }
    file.close();
    const QByteArray baseline = "unzip -p '" + path + "' content.xml > /dev/null";
    if (runShell(baseline) != 0) {
        std::fprintf(stderr, "unzip failed (is it installed?)\n");
        return 1;
    }

    std::vector<double> ours, theirs;
    size_t cells = 0;
    for (int run = 0; run < 7; ++run) {
        ours.push_back(secondsOf([&] {
            const auto reader = workbook::openWorkbook(QFile::decodeName(path));
            const workbook::Sheet sheet = reader->readSheet(0);
            cells = sheet.rows.size() * size_t(sheet.columnCount);
        }));
        theirs.push_back(secondsOf([&] { runShell(baseline); }));
    }
    const double o = median(ours), t = median(theirs);
    std::printf("file: %lld bytes, %zu data cells (text and General numbers)\n"
                "open and read the sheet: %.3f s (median of 7)\n"
                "unzip -p of content.xml: %.3f s\n",
                qint64(zip.size()), cells, o, t);
    std::printf("odsread ratio %.2f\n", o / t);
    return cells == size_t(rows) * 2 ? 0 : 1;
}

} // namespace

ZORVANE_BENCH_SCENARIO("odsread", odsRead);

} // namespace zorvane::bench
