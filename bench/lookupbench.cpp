// The correspondence table: a 100,000-row sheet read from an .xlsx workbook (too many rows for
// .xls), then applied to a 100,000-row list. The lookup is measured against the read it follows.
#include "scenario.h"

#include "naming/correspondence.h"
#include "workbook/workbook.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace zorvane::bench {

namespace {

// Processor time of one call, in seconds: the machine is shared, and wall-clock time there counts
// the waits for a free core, which fall unevenly on the two sides.
double cpuSecondsOf(const std::function<void()> &work)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray oldName(int i)
{
    return "IMG_" + QByteArray::number(i).rightJustified(6, '0');
}

// A sheet as a lab keeps it, in Excel's format: old name, new name and a note, the rows in the
// list's order.
bool writeSheet(const QString &path, int rows)
{
    lxw_workbook *workbook = workbook_new(QFile::encodeName(path).constData());
    if (!workbook)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Sheet1");
    worksheet_write_string(sheet, 0, 0, "原文件名", nullptr);
    worksheet_write_string(sheet, 0, 1, "新文件名", nullptr);
    worksheet_write_string(sheet, 0, 2, "备注", nullptr);
    for (int i = 0; i < rows; ++i) {
        const lxw_row_t row = lxw_row_t(i + 1);
        worksheet_write_string(sheet, row, 0, oldName(i).constData(), nullptr);
        worksheet_write_string(sheet, row, 1, ("样品" + QByteArray::number(i) + "-A").constData(), nullptr);
        worksheet_write_number(sheet, row, 2, i / 96, nullptr);
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

// The same names in a shuffled order, with a tenth of them missing from the sheet.
PathList listPaths(int rows)
{
    std::vector<int> order(size_t(rows), 0);
    for (int i = 0; i < rows; ++i)
        order[size_t(i)] = i % 10 == 9 ? rows + i : i;
    std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
    PathList paths;
    paths.reserve(rows);
    for (int i : order)
        paths.append("/home/user/plates/" + oldName(i) + ".tif");
    return paths;
}

int lookup()
{
    const int rows = 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plates.xlsx"));
    if (!writeSheet(path, rows)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    FileTable table;
    table.fillGrid(listPaths(rows));

    std::vector<double> reads, lookups;
    LookupCounts counts;
    try {
        for (int run = 0; run < 7; ++run) {
            workbook::Sheet sheet;
            reads.push_back(cpuSecondsOf([&] { // what picking the workbook and its sheet does
                const auto reader = workbook::openWorkbook(path);
                sheet = reader->readSheet(0);
                checkLookupSheet(sheet, path, reader->sheetNames().value(0));
            }));
            lookups.push_back(cpuSecondsOf([&] { counts = applyCorrespondence(table, sheet, 0, 1, {}); }));
        }
    } catch (const workbook::WorkbookError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    const double r = median(reads), l = median(lookups);
    std::printf("sheet rows: %d (.xlsx, 3 columns); list rows: %d; matched: %d\n"
                "processor time, median of 7: read %.4f s, lookup %.4f s\n",
                rows, table.rowCount(), counts.matched, r, l);
    std::printf("lookup ratio %.3f\n", l / r);
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("lookup", lookup);

} // namespace zorvane::bench
