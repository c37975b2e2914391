// Reading a CSV correspondence table of 1,000,000 rows x 2 columns (every cell), against
// `awk -F,` printing the second column of the same file in the same run; and the reader's peak
// memory against the file's size.
#include "scenario.h"

#include "workbook/workbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace zorvane::bench {

namespace {

constexpr int rowCount = 1'000'000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Camera names and Chinese new names, as a correspondence table holds them.
bool writeTable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = QStringLiteral("原文件名,新名称\n").toUtf8();
    const QByteArray sample = QStringLiteral("样品_").toUtf8();
    for (int row = 1; row < rowCount; ++row) {
        const QByteArray number = QByteArray::number(row).rightJustified(7, '0');
        text += "IMG_" + number + ".jpg," + sample + number + '\n';
    }
    return file.write(text) == text.size();
}

// Our reader: every cell of the sheet taken. Returns the bytes of text read.
qsizetype readOurs(const QString &path)
{
    const workbook::Sheet sheet = workbook::openWorkbook(path)->readSheet(0);
    qsizetype bytes = 0;
    for (size_t row = 0; row < sheet.rows.size(); ++row) {
        for (int i = 0; i < sheet.rows.cellCount(row); ++i)
            bytes += sheet.rows.utf8At(row, i).size();
    }
    return bytes;
}

double seconds(const timeval &time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// Processor time of one call, in seconds.
double cpuSecondsOf(const std::function<void()> &work)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

// awk printing the second column, its output thrown away; false when it did not run. cpu gets
// its processor time.
bool runAwk(const QByteArray &path, double &cpu)
{
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execlp("awk", "awk", "-F,", "{print $2}", path.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    const bool ran = child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return ran;
}

int csvread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.csv"));
    if (!writeTable(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const qint64 fileSize = QFile(path).size();
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    qsizetype bytes = 0;
    long peakKb = 0;
    bool awkRan = true;
    for (int run = 0; run < 7; ++run) {
        // Both sides read the file from the page cache: the first round warms it for both.
        resetPeakMemory();
        const long before = statusKilobytes("VmRSS:");
        ours.push_back(secondsOf([&] { oursCpu.push_back(cpuSecondsOf([&] { bytes = readOurs(path); })); }));
        peakKb = std::max(peakKb, statusKilobytes("VmHWM:") - before);
        double cpu = 0;
        theirs.push_back(secondsOf([&] { awkRan = runAwk(QFile::encodeName(path), cpu) && awkRan; }));
        theirsCpu.push_back(cpu);
    }
    if (!awkRan) {
        std::fprintf(stderr, "awk did not run\n");
        return 1;
    }
    const double o = median(ours), t = median(theirs), peakMb = double(peakKb) / 1024;
    std::printf("file: %d rows x 2 columns, %.1f MB; %lld bytes of cell text read\n"
                "wall-clock time, median of 7: our reader %.3f s, awk -F, '{print $2}' %.3f s\n"
                "processor time, median of 7: our reader %.3f s, awk %.3f s\n"
                "our reader's peak memory above its start: %.1f MB, %.2f x the file (machine load %s)\n",
                rowCount, double(fileSize) / (1 << 20), qint64(bytes), o, t, median(oursCpu), median(theirsCpu), peakMb,
                peakMb * (1 << 20) / double(fileSize), loadAverage().constData());
    std::printf("csvread ratio %.2f\n", o / t);
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("csvread", csvread);

} // namespace zorvane::bench
