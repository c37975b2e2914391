// Reading every cell of a 65,000 x 2 .xls sheet (texts and numbers), against FreeXL reading the
// same file in the same run.
#include "scenario.h"

#include "biffwriter.h"
#include "workbook/readers.h"

#include <QFile>
#include <QTemporaryDir>

#include <freexl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace zorvane::bench {

namespace {

constexpr int rowCount = 65000;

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

// Sample names in Latin and Chinese (one and two bytes a character in the string table), and
// numbers, integers and decimals.
QByteArray sampleWorkbook()
{
    test::BiffBook book;
    book.addSheet(QStringLiteral("对应表"));
    book.text(0, 0, QStringLiteral("原文件名"));
    book.text(0, 1, QStringLiteral("编号"));
    for (int row = 1; row < rowCount; ++row) {
        book.text(row, 0, row % 2 ? QStringLiteral("IMG_%1").arg(row, 5, 10, QChar(u'0'))
                                  : QStringLiteral("样本%1").arg(row));
        if (row % 2)
            book.rk(row, 1, row);
        else
            book.number(row, 1, row * 1.25);
    }
    return book.stream();
}

// Our reader: every cell becomes the text the spreadsheet shows. Returns the bytes of text read.
qsizetype readOurs(const QString &path)
{
    const workbook::Sheet sheet = workbook::openXlsWorkbook(path)->readSheet(0);
    qsizetype bytes = 0;
    for (size_t row = 0; row < sheet.rows.size(); ++row) {
        for (int column = 0; column < sheet.rows.width(row); ++column)
            bytes += sheet.rows.utf8Cell(row, column).size();
    }
    return bytes + sheet.titles.size();
}

// FreeXL: every cell fetched, its text's length or its number taken. Returns the cells read.
qsizetype readFreeXl(const QByteArray &path)
{
    const void *handle = nullptr;
    if (freexl_open(path.constData(), &handle) != FREEXL_OK)
        return -1;
    unsigned int rows = 0;
    unsigned short columns = 0;
    qsizetype cells = 0;
    double sum = 0;
    if (freexl_select_active_worksheet(handle, 0) == FREEXL_OK
        && freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK) {
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK)
                    continue;
                ++cells;
                if (value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT)
                    sum += double(std::strlen(value.value.text_value));
                else if (value.type == FREEXL_CELL_INT)
                    sum += value.value.int_value;
                else if (value.type == FREEXL_CELL_DOUBLE)
                    sum += value.value.double_value;
            }
        }
    }
    freexl_close(handle);
    return sum > 0 ? cells : -1;
}

// Writes the sample workbook in a child process: building it leaves this process's heap strewn
// with freed blocks that a program opening a workbook would not have, and that would slow our
// side's many small allocations more than FreeXL's few.
bool writeSampleWorkbook(const QString &path)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(test::writeOle2(path, sampleWorkbook()) ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int xlsread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.xls"));
    if (!writeSampleWorkbook(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray nativePath = QFile::encodeName(path);
    std::vector<double> ours, theirs, oursWall, theirsWall;
    qsizetype bytes = 0, cells = 0;
    for (int run = 0; run < 9; ++run) {
        // Both sides read the file from the page cache: the first round warms it for both.
        oursWall.push_back(secondsOf([&] { ours.push_back(cpuSecondsOf([&] { bytes = readOurs(path); })); }));
        theirsWall.push_back(secondsOf([&] { theirs.push_back(cpuSecondsOf([&] { cells = readFreeXl(nativePath); })); }));
    }
    if (cells != qsizetype(rowCount) * 2) {
        std::fprintf(stderr, "FreeXL read %lld cells of %d\n", qint64(cells), rowCount * 2);
        return 1;
    }
    const double o = median(ours), t = median(theirs);
    std::printf("cells: %d x 2 (texts, and numbers as shown), %lld bytes of UTF-8 text\n"
                "processor time, median of 9: our reader %.4f s, FreeXL %.4f s\n"
                "wall-clock time, median of 9: our reader %.4f s, FreeXL %.4f s\n",
                rowCount, qint64(bytes), o, t, median(oursWall), median(theirsWall));
    std::printf("xlsread ratio %.2f\n", o / t);
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("xlsread", xlsread);

} // namespace zorvane::bench
