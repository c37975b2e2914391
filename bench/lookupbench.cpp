// The correspondence table: a 100,000-row sheet read from an .xlsx workbook (too many rows for
// .xls), then applied to a 100,000-row list; and a lab's 384-well plate sheet looked up with well
// names against a folder of 10,000 sequencing files. The lookup and its report on the sheet are
// measured against the read they follow.
#include "scenario.h"

#include "naming/correspondence.h"
#include "naming/sheetreport.h"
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

// A plate's sample sheet: wells written A1 (as people type them), a sample name, a note.
bool writePlateSheet(const QString &path)
{
    lxw_workbook *workbook = workbook_new(QFile::encodeName(path).constData());
    if (!workbook)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Sheet1");
    worksheet_write_string(sheet, 0, 0, "孔位", nullptr);
    worksheet_write_string(sheet, 0, 1, "样品", nullptr);
    worksheet_write_string(sheet, 0, 2, "备注", nullptr);
    for (int i = 0; i < 384; ++i) {
        const lxw_row_t row = lxw_row_t(i + 1);
        const QByteArray well = "plate07_" + QByteArray(1, char('A' + i / 24)) + QByteArray::number(i % 24 + 1);
        worksheet_write_string(sheet, row, 0, well.constData(), nullptr);
        worksheet_write_string(sheet, row, 1, ("样品-" + QByteArray::number(i + 1)).constData(), nullptr);
        worksheet_write_number(sheet, row, 2, i % 7, nullptr);
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

// 26 plates of 384 wells, A01 as the instrument writes it, and a few files of another kind.
PathList plateFiles()
{
    PathList paths;
    for (int plate = 1; plate <= 26; ++plate) {
        for (int i = 0; i < 384; ++i) {
            const QByteArray column = QByteArray::number(i % 24 + 1).rightJustified(2, '0');
            paths.append("/home/lab/runs/plate" + QByteArray::number(plate).rightJustified(2, '0') + "_"
                         + char('A' + i / 24) + column + ".ab1");
        }
    }
    for (int i = 0; paths.size() < 10000; ++i)
        paths.append("/home/lab/runs/run-" + QByteArray::number(i) + ".log");
    return paths;
}

// The 384-row sheet against 10,000 files: prints its figures, (lookup + report) / read last.
void plateLookup(const QString &path)
{
    FileTable table;
    table.fillGrid(plateFiles());
    LookupOptions options;
    options.wellNames = true;
    std::vector<double> reads, lookups, reports;
    LookupCounts counts;
    SheetReport report;
    for (int run = 0; run < 7; ++run) {
        workbook::Sheet sheet;
        reads.push_back(secondsOf([&] {
            const auto reader = workbook::openWorkbook(path);
            sheet = reader->readSheet(0);
            checkLookupSheet(sheet, path, reader->sheetNames().value(0));
        }));
        lookups.push_back(secondsOf([&] { counts = applyCorrespondence(table, sheet, 0, 1, options); }));
        reports.push_back(secondsOf([&] { report = reportOnSheet(table, sheet, 0, 1, options, counts.sheetRowOf); }));
    }
    std::printf("plate: lookup %.5f s, report %.5f s\n", median(lookups), median(reports));
    for (size_t i = 0; i < lookups.size(); ++i)
        lookups[i] += reports[i];
    const double r = median(reads), l = median(lookups);
    std::printf("plate: sheet rows 384 (.xlsx, wells A1), files %d (wells A01); matched %d, report lines %d\n"
                "plate: read %.5f s, lookup+report %.5f s (medians of 7); plate ratio %.3f\n",
                table.rowCount(), counts.matched, int(report.lines.size()), r, l, l / r);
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
    const QString platePath = dir.filePath(QStringLiteral("plate.xlsx"));
    if (!writePlateSheet(platePath)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(platePath));
        return 1;
    }
    FileTable table;
    table.fillGrid(listPaths(rows));

    std::vector<double> reads, lookups;
    LookupCounts counts;
    try {
        plateLookup(platePath);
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
