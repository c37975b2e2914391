// Reading a 100,000-row .ods sheet against inflating its content.xml alone (unzip -p), the floor
// any reader of the file stands on.
#include "benchzip.h"
#include "scenario.h"

#include "workbook/workbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zorvane::bench {

namespace {

// Sorts a copy and takes the element at size/2, so an even count gives the upper middle value: for
// 4 values, index 2. It needs at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// content.xml as LibreOffice writes a two-column list: old names as texts, numbers in General
// with their shown text, a title row above.
QByteArray contentXml(int rows)
{
    // The whole document is built in memory: a title row of two string cells, then one row per
    // number.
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
        // For example, row 3 gives "4.5". The same text goes into office:value and into the shown
        // paragraph, as a General number is shown.
        const QByteArray number = QByteArray::number(row * 1.5);
        xml += "<table:table-row><table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><text:p>IMG_"
               + QByteArray::number(row).rightJustified(6, '0')
               + "</text:p></table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"" + number
               + "\" calcext:value-type=\"float\"><text:p>" + number + "</text:p></table:table-cell></table:table-row>\n";
    }
    return xml + "</table:table></office:spreadsheet></office:body></office:document-content>";
}

int odsRead()
{
    const int rows = 100000;
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("names.ods")));
    QFile file(QFile::decodeName(path));
    // The mimetype entry is stored uncompressed and listed before content.xml, the order and form
    // ODF packaging asks of it.
    const QByteArray zip = zipOf({storedEntry("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
                                  deflatedEntry("content.xml", contentXml(rows))});
    if (!file.open(QIODevice::WriteOnly) || file.write(zip) != zip.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.constData());
        return 1;
    }
    file.close();
    // Output goes to /dev/null, so the baseline is inflating the entry and writing nothing kept.
    const QByteArray baseline = "unzip -p '" + path + "' content.xml > /dev/null";
    // This first untimed run checks that unzip exists, and leaves the file read once before either
    // side is timed.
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
            // Rows times the column count. The exit check below expects exactly 100,000 × 2 =
            // 200,000.
            cells = sheet.rows.size() * size_t(sheet.columnCount);
        }));
        theirs.push_back(secondsOf([&] { runShell(baseline); }));
    }
    const double o = median(ours), t = median(theirs);
    std::printf("file: %lld bytes, %zu data cells (text and General numbers)\n"
                "open and read the sheet: %.3f s (median of 7)\n"
                "unzip -p of content.xml: %.3f s\n",
                qint64(zip.size()), cells, o, t);
    // Above 1 means the reader takes longer than inflating content.xml alone.
    std::printf("odsread ratio %.2f\n", o / t);
    // A wrong cell count fails the scenario even though the timings were printed.
    return cells == size_t(rows) * 2 ? 0 : 1;
}

} // namespace

ZORVANE_BENCH_SCENARIO("odsread", odsRead);

} // namespace zorvane::bench
