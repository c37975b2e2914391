// Applying new names: the engine's rename and copy runs against plain system calls and cp.
#include "scenario.h"

#include "apply/companions.h"
#include "apply/journal.h"
#include "apply/renameengine.h"
#include "list/filetable.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <ctime>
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

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Processor time of a run: on the calling thread, and of the whole process (threads the run starts
// included). Less changed by the machine's load than the time on the clock.
struct ProcessorTimes {
    std::vector<double> thread, process;

    template <typename Work>
    void measure(Work &&work)
    {
        const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        work();
        thread.push_back(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0);
        process.push_back(cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0);
    }
};

// The journal goes where the window puts it, in the benchmark's own data folder.
void useDataFolder(const QByteArray &folder)
{
    qputenv("XDG_DATA_HOME", folder);
}

// One engine run as the window makes it: with the journal, or without.
double timedRun(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, bool journalled, int expected,
                ProcessorTimes *processor = nullptr)
{
    JournalWriter journal;
    if (journalled && !journal.open(lastJournalPath(), nullptr))
        std::fprintf(stderr, "cannot write the journal\n");
    ApplyResult result;
    const auto run = [&] {
        ApplyNewNames(table, mode, targetFolder, result, {}, {journalled ? &journal : nullptr, false});
    };
    const double seconds = secondsOf([&] {
        if (processor)
            processor->measure(run);
        else
            run();
    });
    if (result.successCount != expected)
        std::fprintf(stderr, "only %d of %d done\n", result.successCount, expected);
    return seconds;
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

// A photo's five files: the raw file is listed, the others are its companions.
const char *const groupExtensions[] = {".CR3", ".JPG", ".CR3.xmp", ".xmp", ".AAE"};

// The groups' files named <from>NNNNNN, each to become <to>NNNNNN: only the .CR3 files listed, or
// every file a row of its own.
FileTable groupList(const QByteArray &folder, int groups, const char *from, const char *to, bool everyFile)
{
    const int perGroup = everyFile ? int(std::size(groupExtensions)) : 1;
    FileTable table;
    table.fillGrid(PathList(qsizetype(groups) * perGroup));
    int row = 0;
    for (int i = 0; i < groups; ++i) {
        for (int e = 0; e < perGroup; ++e, ++row) {
            table.setCell(ColFolder, row, folder);
            table.setCell(ColOldName, row, numbered(from, i));
            table.setCell(ColExtension, row, groupExtensions[e]);
            table.setCell(ColNewName, row, numbered(to, i));
        }
    }
    return table;
}

// 100,000 files in 20,000 groups of five, renamed with companions (the .CR3 files listed) against the
// same files listed as rows, both journalled; medians of 3 pairs, each side first once.
void companionsLine(const QByteArray &root)
{
    const int groups = 20000;
    const QByteArray folder = root + "groups/";
    QDir().mkpath(QFile::decodeName(folder));
    for (int i = 0; i < groups; ++i) {
        for (const char *extension : groupExtensions)
            createFile(folder + numbered("a", i) + extension, {});
    }
    const char *const prefixes[2] = {"a", "b"};
    int current = 0;
    const auto runOnce = [&](bool companions) {
        FileTable table = groupList(folder, groups, prefixes[current], prefixes[1 - current], !companions);
        JournalWriter journal;
        if (!journal.open(lastJournalPath(), nullptr))
            std::fprintf(stderr, "cannot write the journal\n");
        ApplyResult result;
        const double seconds = secondsOf([&] {
            if (companions)
                applyWithCompanions(table, ApplyMode::Rename, {}, result, {}, {&journal});
            else
                ApplyNewNames(table, ApplyMode::Rename, {}, result, {}, {&journal});
        });
        if (result.successCount != table.rowCount())
            std::fprintf(stderr, "only %d of %d done\n", result.successCount, table.rowCount());
        current = 1 - current;
        return seconds;
    };
    PairedTimings timings;
    for (int pair = 0; pair < 3; ++pair) {
        const double c1 = runOnce(true), r1 = runOnce(false);
        const double r2 = runOnce(false), c2 = runOnce(true);
        timings.add(c1, r1, c2, r2);
    }
    std::printf("companions: 20,000 groups of five with companions %.3f s, the 100,000 files as rows %.3f s, "
                "ratio %.2f (medians of 6 runs)\n",
                median(timings.ours), median(timings.theirs), median(timings.ratios));
}

int rename()
{
    const int count = 100000;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    useDataFolder(folder + "data");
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
    ProcessorTimes journalledTimes, plainTimes, loopTimes;
    const auto runOurs = [&](bool journalled) {
        FileTable table = listWithNewNames(folder, count, prefixes[current], prefixes[1 - current]);
        const double seconds = timedRun(table, ApplyMode::Rename, {}, journalled, count,
                                        journalled ? &journalledTimes : &plainTimes);
        current = 1 - current;
        return seconds;
    };
    const auto runLoop = [&] {
        const std::vector<std::string> &from = paths[current], &to = paths[1 - current];
        const double seconds = secondsOf([&] {
            loopTimes.measure([&] {
                for (int i = 0; i < count; ++i)
                    ::renameat2(AT_FDCWD, from[size_t(i)].c_str(), AT_FDCWD, to[size_t(i)].c_str(),
                                RENAME_NOREPLACE);
            });
        });
        current = 1 - current;
        return seconds;
    };

    PairedTimings journalled, plain;
    for (int pair = 0; pair < rounds; ++pair) {
        const double j1 = runOurs(true), t1 = runLoop(), p1 = runOurs(false);
        const double p2 = runOurs(false), t2 = runLoop(), j2 = runOurs(true);
        journalled.add(j1, t1, j2, t2);
        plain.add(p1, t1, p2, t2);
        std::printf("round %d: journalled %.3f + %.3f s, plain %.3f + %.3f s, renameat2 loop %.3f + %.3f s\n",
                    pair + 1, j1, j2, p1, p2, t1, t2);
    }
    std::printf("engine with journal %.3f s, engine without journal %.3f s, renameat2 loop %.3f s (medians of %d)\n",
                median(journalled.ours), median(plain.ours), median(journalled.theirs), 2 * rounds);
    std::printf("processor time: engine's own thread %.3f s with journal, %.3f s without; all its threads %.3f s "
                "and %.3f s; renameat2 loop %.3f s (medians of %d)\n",
                median(journalledTimes.thread), median(plainTimes.thread), median(journalledTimes.process),
                median(plainTimes.process), median(loopTimes.thread), 2 * rounds);
    std::printf("without journal: ratio %.2f\n", median(plain.ratios));
    companionsLine(folder);
    std::printf("rename ratio %.2f\n", median(journalled.ratios));
    return 0;
}

int copy()
{
    const int count = 2000;
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray source = root + "/source/", ourCopies = root + "/ours/", cpCopies = root + "/cp/";
    useDataFolder(root + "/data");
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
    // The engine ends a copy run with one syncfs on the target's file system, so cp's side is cp
    // followed by sync -f on its target, timed apart and counted together.
    std::vector<double> cpSeconds, syncSeconds;
    const QByteArray sync = "sync -f '" + cpCopies + "'";
    const auto runOurs = [&] {
        FileTable table = listWithNewNames(source, count, "a", "a");
        return timedRun(table, ApplyMode::Copy, ourCopies, true, count);
    };
    const auto runCp = [&] {
        cpSeconds.push_back(secondsOf([&] { runShell(cp); }));
        syncSeconds.push_back(secondsOf([&] { runShell(sync); }));
        return cpSeconds.back() + syncSeconds.back();
    };

    emptyBoth();
    runOurs(); // warms the caches; not counted
    PairedTimings timings;
    for (int pair = 0; pair < rounds; ++pair) {
        emptyBoth();
        const double o1 = runOurs(), t1 = runCp();
        emptyBoth();
        const double t2 = runCp(), o2 = runOurs();
        timings.add(o1, t1, o2, t2);
        std::printf("pair %d: engine %.3f + %.3f s, cp + sync -f %.3f + %.3f s\n", pair + 1, o1, o2, t1, t2);
    }
    std::printf("engine %.3f s (journal and syncfs included), cp --preserve=mode,timestamps %.3f s, "
                "sync -f after cp %.3f s, the two %.3f s (medians of %d)\n",
                median(timings.ours), median(cpSeconds), median(syncSeconds), median(timings.theirs), 2 * rounds);
    std::printf("copy ratio %.2f\n", median(timings.ratios));
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("rename", rename);
ZORVANE_BENCH_SCENARIO("copy", copy);

} // namespace zorvane::bench
