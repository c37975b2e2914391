// Reading a 100,000-row .xlsx sheet against inflating the same ZIP members alone (unzip -p of the
// sheet and the shared strings), the floor any reader of the file stands on.
#include "scenario.h"

#include "workbook/workbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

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

// Old names as texts (shared strings, as Excel and libxlsxwriter write them by default) beside
// numbers in General, a title row above.
bool writeSheet(const QByteArray &path, int rows)
{
    lxw_workbook *book = workbook_new(path.constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "names");
    worksheet_write_string(sheet, 0, 0, "原文件名", nullptr);
    worksheet_write_string(sheet, 0, 1, "编号", nullptr);
    for (int row = 1; row <= rows; ++row) {
        worksheet_write_string(sheet, lxw_row_t(row), 0, QByteArray("IMG_" + QByteArray::number(row).rightJustified(6, '0')).constData(), nullptr);
        worksheet_write_number(sheet, lxw_row_t(row), 1, row * 1.5, nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

int xlsxRead()
{
    const int rows = 100000;
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("names.xlsx")));
    if (!writeSheet(path, rows)) {
        std::fprintf(stderr, "cannot write %s\n", path.constData());
        return 1;
    }
    const QByteArray baseline = "unzip -p '" + path + "' xl/worksheets/sheet1.xml xl/sharedStrings.xml > /dev/null";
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
                "unzip -p of the sheet and shared strings: %.3f s\n",
                QFile(QFile::decodeName(path)).size(), cells, o, t);
    std::printf("xlsxread ratio %.2f\n", o / t);
    return cells == size_t(rows) * 2 ? 0 : 1;
}

} // namespace

ZORVANE_BENCH_SCENARIO("xlsxread", xlsxRead);

} // namespace zorvane::bench
