// Loading a folder into the list: the scan, the sort and the fill, and the list's memory per row.
#include "scenario.h"

#include "gather/folderscan.h"
#include "list/filetable.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zorvane::bench {

namespace {

// Bytes the heap hands out, large blocks served by mmap included.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 200 folders of 1000 files with names of mixed case and extensions.
void makeTree(const QByteArray &root)
{
    static const char *const extensions[] = {".jpg", ".JPG", ".png", ".txt", ".ab1"};
    for (int f = 0; f < 200; ++f) {
        const QByteArray folder = root + "/Folder " + QByteArray::number(f);
        QDir().mkpath(QString::fromUtf8(folder));
        for (int i = 0; i < 1000; ++i) {
            const QByteArray name = folder + (i % 2 ? "/img_" : "/IMG_") + QByteArray::number(i * 7919 % 100000)
                    + extensions[i % 5];
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
}

// One folder of count empty files with names of mixed case.
void makeFlatFolder(const QByteArray &folder, int count)
{
    QDir().mkpath(QString::fromUtf8(folder));
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = (i % 2 ? "img_" : "IMG_") + QByteArray::number(qint64(i) * 7919 % count) + ".jpg";
        const int fd = ::openat(dirFd, name.constData(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    ::close(dirFd);
}

// What a program costs run to its end with its output thrown away: processor seconds (its children
// included) and peak resident memory.
struct ChildCost {
    double cpuSeconds = 0;
    double peakMegabytes = 0;
};

ChildCost costOf(const std::vector<const char *> &argv)
{
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char *> args;
        for (const char *arg : argv)
            args.push_back(const_cast<char *>(arg));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    rusage usage{};
    int status = 0;
    wait4(child, &status, 0, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_maxrss) / 1024};
}

// The batch mode's load of a folder of a million files (scan, sort, fill, the list printed) against
// find | sort -f, in processor time, which the machine's load changes least; its peak memory, and
// what a check of every row renamed adds to it.
void scanMillion(const QByteArray &root)
{
    const int count = qEnvironmentVariableIntValue("ZORVANE_BENCH_FILES") > 0
            ? qEnvironmentVariableIntValue("ZORVANE_BENCH_FILES") : 1000000;
    const QByteArray folder = root + "/million";
    std::printf("creating %d files in one folder...\n", count);
    makeFlatFolder(folder, count);
    const QByteArray findSort = "find '" + folder + "' -type f | sort -f";
    std::vector<double> ours, theirs, peaks, checkAdds;
    for (int run = 0; run < 3; ++run) {
        const ChildCost load = costOf({ZORVANE_EXECUTABLE, "list", folder.constData()});
        const ChildCost baseline = costOf({"/bin/sh", "-c", findSort.constData()});
        const ChildCost numbered = costOf({ZORVANE_EXECUTABLE, "list", folder.constData(), "number"});
        const ChildCost checked = costOf({ZORVANE_EXECUTABLE, "list", folder.constData(), "number", "check"});
        ours.push_back(load.cpuSeconds);
        peaks.push_back(load.peakMegabytes);
        theirs.push_back(baseline.cpuSeconds);
        checkAdds.push_back(checked.peakMegabytes - numbered.peakMegabytes);
    }
    const double o = median(ours), t = median(theirs);
    std::printf("zorvane list of %d files: %.2f s cpu, peak %.0f MB; find | sort -f: %.2f s cpu (medians of 3)\n",
                count, o, median(peaks), t);
    std::printf("check of %d renamed rows adds %.0f MB to the peak (list number check against list number)\n",
                count, median(checkAdds));
    std::printf("scan 1M cpu ratio %.2f\n", o / t);
}

int scan()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    std::printf("building a tree of 200000 files in 200 folders...\n");
    makeTree(root);
    const QByteArray baseline = "find '" + root + "' -type f | sort -f > /dev/null";
    runShell(baseline); // warm the caches for both
    std::vector<double> ours, theirs;
    qsizetype found = 0;
    for (int run = 0; run < 5; ++run) {
        FileTable table;
        ours.push_back(secondsOf([&] {
            const PathList paths = scanFolder(root, QStringLiteral("*.*"), true);
            table.fillGrid(paths);
            found = paths.size();
        }));
        theirs.push_back(secondsOf([&] { runShell(baseline); }));
    }
    const double o = median(ours), t = median(theirs);
    std::printf("files found: %lld\nscan+sort+fill: %.3f s (median of 5)\nfind | sort -f: %.3f s\n",
                (long long)found, o, t);
    scanMillion(root);
    std::printf("scan ratio %.2f\n", o / t);
    return 0;
}

int fill()
{
    const int rows = 1000000;
    PathList paths;
    paths.reserve(rows);
    for (int i = 0; i < rows; ++i)
        paths.append("/home/user/Pictures/2026/Trip " + QByteArray::number(i / 1000) + "/IMG_"
                     + QByteArray::number(i) + (i % 3 ? ".JPG" : ".jpeg"));

    FileTable table;
    const size_t before = heapInUse();
    const double seconds = secondsOf([&] { table.fillGrid(paths); });
    const size_t after = heapInUse();

    // The texts the list must hold: every old name, and each distinct folder and extension once.
    size_t textBytes = 0;
    QByteArray lastFolder;
    for (int r = 0; r < table.rowCount(); ++r) {
        textBytes += size_t(table.cell(ColOldName, r).size());
        const QByteArray folder = table.cell(ColFolder, r);
        if (folder != lastFolder)
            textBytes += size_t(folder.size());
        lastFolder = folder;
    }
    textBytes += 4 + 5;
    const double perRow = (double(after) - double(before) - double(textBytes)) / rows;
    std::printf("fillGrid of %d paths: %.1f ms per 100000 rows\n", rows, seconds * 1000 / (rows / 100000));
    std::printf("heap growth %.1f MB, texts %.1f MB\n", (after - before) / 1e6, textBytes / 1e6);
    std::printf("fill bytes-per-row %.0f\n", perRow);
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("scan", scan);
ZORVANE_BENCH_SCENARIO("fill", fill);

} // namespace zorvane::bench
