// Applying new names: the engine's rename and copy runs against plain system calls and cp.
#include "scenario.h"

#include "filetable.h"
#include "renameengine.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace zorvane::bench {

namespace {

constexpr int rounds = 5; // pairs of timings, each side first once

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray numbered(const char *prefix, int i)
{
    return prefix + QByteArray::number(i).rightJustified(6, '0');
}

void createFile(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0 || ::write(fd, content.constData(), size_t(content.size())) != content.size())
        std::fprintf(stderr, "cannot create %s\n", path.constData());
    if (fd >= 0)
        ::close(fd);
}

// A list of files named <from>NNNNNN.jpg in folder, each with the new name <to>NNNNNN.
FileTable listWithNewNames(const QByteArray &folder, int count, const char *from, const char *to)
{
    PathList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i)
        paths.append(folder + numbered(from, i) + ".jpg");
    FileTable table;
    table.fillGrid(paths);
    for (int i = 0; i < count; ++i)
        table.setCell(ColNewName, i, numbered(to, i));
    return table;
}

// Pairs of timings taken in both orders, so that whatever the first run leaves behind for the second
// (page cache, write-back, discards on the disk) weighs on both sides alike.
struct PairedTimings {
    std::vector<double> ours, theirs, ratios;

    void add(double ours1, double theirs1, double ours2, double theirs2)
    {
        ours.push_back(ours1);
        ours.push_back(ours2);
        theirs.push_back(theirs1);
        theirs.push_back(theirs2);
        ratios.push_back((ours1 + ours2) / (theirs1 + theirs2));
    }
};

int rename()
{
    const int count = 100000;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    std::printf("creating %d files in one folder...\n", count);
    for (int i = 0; i < count; ++i)
        createFile(folder + numbered("a", i) + ".jpg", {});

    // The files go back and forth between the names aNNNNNN.jpg and bNNNNNN.jpg; each side renames
    // them from where the other left them.
    std::vector<std::string> paths[2];
    for (int i = 0; i < count; ++i) {
        paths[0].push_back((folder + numbered("a", i) + ".jpg").toStdString());
        paths[1].push_back((folder + numbered("b", i) + ".jpg").toStdString());
    }
    const char *const prefixes[2] = {"a", "b"};
    int current = 0;
    const auto runOurs = [&] {
        FileTable table = listWithNewNames(folder, count, prefixes[current], prefixes[1 - current]);
        ApplyResult result;
        const double seconds = secondsOf([&] { ApplyNewNames(table, ApplyMode::Rename, {}, result); });
        if (result.successCount != count)
            std::fprintf(stderr, "only %d renamed\n", result.successCount);
        current = 1 - current;
        return seconds;
    };
    const auto runLoop = [&] {
        const std::vector<std::string> &from = paths[current], &to = paths[1 - current];
        const double seconds = secondsOf([&] {
            for (int i = 0; i < count; ++i)
                ::renameat2(AT_FDCWD, from[size_t(i)].c_str(), AT_FDCWD, to[size_t(i)].c_str(),
                            RENAME_NOREPLACE);
        });
        current = 1 - current;
        return seconds;
    };

    PairedTimings timings;
    for (int pair = 0; pair < rounds; ++pair) {
        const double o1 = runOurs(), t1 = runLoop();
        const double t2 = runLoop(), o2 = runOurs();
        timings.add(o1, t1, o2, t2);
        std::printf("pair %d: engine %.3f + %.3f s, renameat2 loop %.3f + %.3f s\n", pair + 1, o1, o2, t1, t2);
    }
    std::printf("engine %.3f s, renameat2 loop %.3f s (medians of %d)\n", median(timings.ours),
                median(timings.theirs), 2 * rounds);
    std::printf("rename ratio %.2f\n", median(timings.ratios));
    return 0;
}

int copy()
{
    const int count = 2000;
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray source = root + "/source/", ourCopies = root + "/ours/", cpCopies = root + "/cp/";
    QDir().mkpath(QFile::decodeName(source));
    std::printf("creating %d files of 1 MB...\n", count);
    QByteArray content(1 << 20, '\0');
    for (int i = 0; i < count; ++i) {
        content.fill(char('a' + i % 26));
        createFile(source + numbered("a", i) + ".jpg", content);
    }
    const QByteArray cp = "cp --preserve=mode,timestamps '" + source + "'* '" + cpCopies + "'";
    // Both target folders start empty and settled on the disk before each round.
    const auto emptyBoth = [&] {
        runShell("rm -rf '" + ourCopies + "' '" + cpCopies + "' && mkdir '" + ourCopies + "' '" + cpCopies
                 + "' && sync");
    };
    const auto runOurs = [&] {
        FileTable table = listWithNewNames(source, count, "a", "a");
        ApplyResult result;
        const double seconds = secondsOf([&] { ApplyNewNames(table, ApplyMode::Copy, ourCopies, result); });
        if (result.successCount != count)
            std::fprintf(stderr, "only %d copied\n", result.successCount);
        return seconds;
    };
    const auto runCp = [&] { return secondsOf([&] { runShell(cp); }); };

    emptyBoth();
    runOurs(); // warms the caches; not counted
    PairedTimings timings;
    for (int pair = 0; pair < rounds; ++pair) {
        emptyBoth();
        const double o1 = runOurs(), t1 = runCp();
        emptyBoth();
        const double t2 = runCp(), o2 = runOurs();
        timings.add(o1, t1, o2, t2);
        std::printf("pair %d: engine %.3f + %.3f s, cp %.3f + %.3f s\n", pair + 1, o1, o2, t1, t2);
    }
    std::printf("engine %.3f s, cp --preserve=mode,timestamps %.3f s (medians of %d)\n", median(timings.ours),
                median(timings.theirs), 2 * rounds);
    std::printf("copy ratio %.2f\n", median(timings.ratios));
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("rename", rename);
ZORVANE_BENCH_SCENARIO("copy", copy);

} // namespace zorvane::bench
