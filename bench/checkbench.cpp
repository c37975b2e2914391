// The check before a run: 100,000 rows of one folder checked, against listing and sorting that
// folder with find and sort.
#include "scenario.h"

#include "apply/check.h"
#include "list/filetable.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace zorvane::bench {

namespace {

constexpr int rounds = 7;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray numbered(const char *prefix, int i)
{
    return prefix + QByteArray::number(i).rightJustified(6, '0');
}

int check()
{
    const int count = 100000;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    std::printf("creating %d files in one folder...\n", count);
    PathList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        paths.append(folder + numbered("a", i) + ".jpg");
        const int fd = ::open(paths.constLast().constData(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    // Every row renamed to a free name, the first one onto the last row's file: one order conflict.
    FileTable table;
    table.fillGrid(paths);
    for (int i = 1; i < count; ++i)
        table.setCell(ColNewName, i, numbered("b", i));
    table.setCell(ColNewName, 0, numbered("a", count - 1));

    const QByteArray find = "find '" + folder + "' -maxdepth 1 | sort > /dev/null";
    CheckCounts counts;
    const auto runOurs = [&] {
        return secondsOf([&] { counts = checkNewNames(table, ApplyMode::Rename, {}); });
    };
    const auto runFind = [&] { return secondsOf([&] { runShell(find); }); };

    runOurs(); // warms the caches; not counted
    runFind();
    std::vector<double> ours, theirs, ratios;
    for (int round = 0; round < rounds; ++round) {
        // Each side first in every other round.
        const bool oursFirst = round % 2 == 0;
        const double first = oursFirst ? runOurs() : runFind();
        const double second = oursFirst ? runFind() : runOurs();
        const double o = oursFirst ? first : second, t = oursFirst ? second : first;
        ours.push_back(o);
        theirs.push_back(t);
        ratios.push_back(o / t);
        std::printf("round %d: check %.3f s, find | sort %.3f s\n", round + 1, o, t);
    }
    if (counts.runnable != count - 1 || counts.problems != 1)
        std::fprintf(stderr, "unexpected counts: %d runnable, %d problems\n", counts.runnable, counts.problems);
    std::printf("check %.3f s, find -maxdepth 1 | sort %.3f s (medians of %d)\n", median(ours), median(theirs),
                rounds);
    std::printf("check ratio %.2f\n", median(ratios));
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("check", check);

} // namespace zorvane::bench
