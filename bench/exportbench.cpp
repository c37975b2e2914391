// Exporting the list: our .xls writer against libxlsxwriter in constant-memory mode writing the
// same texts as .xlsx, and the memory a long .xlsx export takes beyond the list itself.
#include "scenario.h"

#include "list/filetable.h"
#include "workbook/listexport.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace zorvane::bench {

namespace {

constexpr int rounds = 5; // pairs of timings, each side first once

// Sorts a copy and takes index size/2; of ten timings, the sixth smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A list as a photographer's folders give it: a few folders, names with Chinese text and numbers,
// new names filled in, half the rows with an outcome.
FileTable photoList(int count)
{
    PathList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The folder changes every 5,000 rows: row 12345 lands in "2024-3" with the name
        // "IMG_112345 春节 26.jpg", since 12345 % 97 is 26.
        const QByteArray folder = "/home/user/照片/2024-" + QByteArray::number(i / 5000 + 1) + "/";
        paths.append(folder + "IMG_" + QByteArray::number(100000 + i) + " 春节 " + QByteArray::number(i % 97) + ".jpg");
    }
    FileTable table;
    table.fillGrid(paths);
    for (int i = 0; i < count; ++i) {
        // Row 42 gets the new name "样品-000042".
        table.setCell(ColNewName, i, "样品-" + QByteArray::number(i).rightJustified(6, '0'));
        if (i % 2 == 0)
            table.setOutcome(i, RowOutcome::Success);
    }
    return table;
}

void syncFile(const QByteArray &path)
{
    // fsync forces the written file to disk so the timing includes the flush; a file that cannot
    // be opened is skipped.
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// libxlsxwriter alone: the table's texts (already UTF-8) written cell by cell, then synced to disk
// as our export is.
void writeWithLibxlsxwriter(const FileTable &table, const QByteArray &path)
{
    lxw_workbook_options options = {};
    // In constant-memory mode libxlsxwriter writes each row out as it goes, so rows must come in
    // ascending order, as the loops below write them.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *workbook = workbook_new_opt(path.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    // Columns start at 1, for the titles as for the cells, so column 0 of the list is never
    // written.
    for (int column = 1; column < ColumnCount; ++column)
        worksheet_write_string(sheet, 0, lxw_col_t(column), columnTitle(column), nullptr);
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 1; column < ColumnCount; ++column) {
            const QByteArray text = table.cell(column, row);
            // Empty cells are not written at all.
            if (!text.isEmpty())
                worksheet_write_string(sheet, lxw_row_t(row + 1), lxw_col_t(column), text.constData(), nullptr);
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR)
        std::fprintf(stderr, "libxlsxwriter failed\n");
    syncFile(path);
}

double exportSeconds(const FileTable &table, const QByteArray &path, workbook::WorkbookFormat format)
{
    // An ExportError is printed and the elapsed time is still returned.
    return secondsOf([&] {
        try {
            workbook::exportList(table, path, format);
        } catch (const workbook::ExportError &error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
    });
}

void reportMemoryOfLongExport(const QByteArray &folder)
{
    const int count = 1000000;
    // The list is built before the peak is reset, so its own memory counts only in the resident
    // figure taken before the export.
    const FileTable table = photoList(count);
    resetPeakMemory();
    const long before = statusKilobytes("VmRSS:");
    const double seconds = exportSeconds(table, folder + "long.xlsx", workbook::WorkbookFormat::Xlsx);
    // VmHWM is the process's peak resident size since the reset; the difference is what the export
    // adds.
    const long peak = statusKilobytes("VmHWM:");
    std::printf("%d rows to .xlsx: %.2f s, peak memory %.1f MB beyond the list (resident %.1f MB before)\n",
                count, seconds, double(peak - before) / 1024.0, double(before) / 1024.0);
}

int exportScenario()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    const int count = 65000;
    const FileTable table = photoList(count);

    std::vector<double> ours, theirs, ratios;
    for (int pair = 0; pair < rounds; ++pair) {
        // The order ours, theirs, theirs, ours puts each side first once per pair; each writer
        // overwrites its own file every time.
        const double o1 = exportSeconds(table, folder + "list.xls", workbook::WorkbookFormat::Xls);
        const double t1 = secondsOf([&] { writeWithLibxlsxwriter(table, folder + "list.xlsx"); });
        const double t2 = secondsOf([&] { writeWithLibxlsxwriter(table, folder + "list.xlsx"); });
        const double o2 = exportSeconds(table, folder + "list.xls", workbook::WorkbookFormat::Xls);
        ours.insert(ours.end(), {o1, o2});
        theirs.insert(theirs.end(), {t1, t2});
        // The per-pair ratio compares the summed pair of timings of each side.
        ratios.push_back((o1 + o2) / (t1 + t2));
        std::printf("pair %d: .xls %.3f + %.3f s, libxlsxwriter .xlsx %.3f + %.3f s\n", pair + 1, o1, o2, t1, t2);
    }
    std::printf("%d rows: .xls %.3f s, libxlsxwriter constant-memory .xlsx %.3f s (medians of %d)\n", count,
                median(ours), median(theirs), 2 * rounds);
    // The .xlsx and .csv exports are timed once each and stay out of the ratio.
    const double xlsx = exportSeconds(table, folder + "ours.xlsx", workbook::WorkbookFormat::Xlsx);
    const double csv = exportSeconds(table, folder + "ours.csv", workbook::WorkbookFormat::Csv);
    std::printf("the same list through our export: .xlsx %.3f s, .csv %.3f s\n", xlsx, csv);
    // Builds a separate list of a million rows to measure memory, after the timed pairs.
    reportMemoryOfLongExport(folder);
    // The reported ratio is the median of the per-pair ratios, not the ratio of the two medians.
    std::printf("export ratio %.2f\n", median(ratios));
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("export", exportScenario);

} // namespace zorvane::bench
