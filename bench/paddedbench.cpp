// `zorvane sheet` on an .xlsx of about a megabyte whose worksheet inflates to 0.95 GiB: a real sheet
// of 200 rows padded with blanks in its middle. It must print every real row in bounded memory.
#include "benchzip.h"
#include "scenario.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>

namespace zorvane::bench {

namespace {

// Half of these rows go before the blanks and half after, so the last row printed proves the
// reader got past the padding.
constexpr int rowCount = 200;
// 950 × 1,048,576 = 996,147,200 bytes of spaces.
constexpr qint64 padding = qint64(950) << 20;

// The worksheet deflated as it is made, the padding never held whole: the entry and its size.
ZipEntry paddedSheet()
{
    const QByteArray mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    QByteArray head = "<worksheet xmlns=\"" + mainNs + "\"><sheetData>", tail;
    for (int row = 1; row <= rowCount; ++row) {
        const QByteArray number = QByteArray::number(row);
        (row <= rowCount / 2 ? head : tail) += "<row r=\"" + number + "\"><c t=\"inlineStr\"><is><t>IMG_" + number
                                               + "</t></is></c><c t=\"inlineStr\"><is><t>样品" + number + "</t></is></c></row>";
    }
    tail += "</sheetData></worksheet>";
    // The padding is fed as 16 MiB chunks of spaces until at least padding bytes are in. That
    // takes 60 chunks, 1,006,632,960 bytes, which still fits the 32-bit size counted in
    // entry.size.
    const QByteArray blanks(1 << 24, ' ');
    // The CRC starts at 0, the starting value zlib's crc32 takes.
    ZipEntry entry{"xl/worksheets/sheet1.xml", {}, true, 0, 0};
    z_stream stream{};
    // A window of -15 gives raw deflate with no zlib header or trailer, the form a zip entry
    // holds.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(1 << 20, Qt::Uninitialized);
    const auto feed = [&](const QByteArray &data, int flush) {
        // The CRC and size are taken over the uncompressed input, as the zip headers record them.
        entry.crc = quint32(crc32(entry.crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        entry.size += quint32(data.size());
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        stream.avail_in = uInt(data.size());
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            entry.data.append(out.constData(), out.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    for (qint64 done = 0; done < padding; done += blanks.size())
        feed(blanks, Z_NO_FLUSH);
    feed(tail, Z_FINISH);
    deflateEnd(&stream);
    return entry;
}

QByteArray paddedWorkbook()
{
    const QByteArray relsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
    const QByteArray typeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The smallest chain a reader follows: the package relationships lead to workbook.xml, whose
    // rId1 leads to worksheets/sheet1.xml, named Sheet1.
    return zipOf({deflatedEntry("_rels/.rels", "<Relationships xmlns=\"" + relsNs + "\"><Relationship Id=\"rId1\" Type=\""
                                                   + typeBase + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"),
                  deflatedEntry("xl/_rels/workbook.xml.rels",
                                "<Relationships xmlns=\"" + relsNs + "\"><Relationship Id=\"rId1\" Type=\"" + typeBase
                                    + "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"),
                  deflatedEntry("xl/workbook.xml",
                                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
                  paddedSheet()});
}

int padded()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("padded.xlsx")));
    const QByteArray printed = QFile::encodeName(dir.filePath(QStringLiteral("printed.tsv")));
    const QByteArray zip = paddedWorkbook();
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.constData());
        return 1;
    }
    file.close();

    rusage usage{};
    int status = 0;
    const double seconds = secondsOf([&] {
        // Running the program in a child lets wait4 report that child's own peak memory, apart
        // from this process's buffers.
        const pid_t child = fork();
        if (child == 0) {
            const int out = ::open(printed.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDOUT_FILENO);
            execl(ZORVANE_EXECUTABLE, ZORVANE_EXECUTABLE, "sheet", path.constData(), "Sheet1", static_cast<char *>(nullptr));
            // _exit is reached only if execl failed. It skips the copied parent's exit handlers,
            // and 127 is the status a shell uses for a command not found.
            _exit(127);
        }
        wait4(child, &status, 0, &usage);
    });
    QFile output(QFile::decodeName(printed));
    const QList<QByteArray> lines = output.open(QIODevice::ReadOnly) ? output.readAll().split('\n') : QList<QByteArray>();
    // The newline after the last row leaves an empty final element, which is not counted.
    const qsizetype rows = lines.size() - (lines.value(lines.size() - 1).isEmpty() ? 1 : 0);
    const bool whole = rows == rowCount && lines.value(rowCount - 1) == "IMG_200\t样品200";
    std::printf("file: %lld bytes, worksheet %lld bytes inflated (%d rows around the blanks)\n"
                "zorvane sheet: exit status %d, %lld rows printed%s, %.2f s\n",
                qint64(zip.size()), padding, rowCount, WIFEXITED(status) ? WEXITSTATUS(status) : -1, qint64(rows),
                whole ? ", the last one right" : "", seconds);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    std::printf("padded peak %.0f MB\n", double(usage.ru_maxrss) / 1024);
    return whole ? 0 : 1;
}

} // namespace

ZORVANE_BENCH_SCENARIO("padded", padded);

} // namespace zorvane::bench
