// The batch mode as a script runs it: the executable's list, number and rename steps over a folder,
// against a bare renameat2 loop over the same files.
#include "scenario.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace zorvane::bench {

namespace {

// Picks the element at index size/2 after sorting, the upper middle for even counts: of six
// timings, the fourth smallest.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string numberedPath(const QByteArray &folder, const char *prefix, int i)
{
    // Zero-pads the number to six digits; prefix "a" and i 42 give folder + "a000042.jpg".
    return (folder + prefix + QByteArray::number(i).rightJustified(6, '0') + ".jpg").toStdString();
}

int cli()
{
    const int count = 100000;
    const int rounds = 3;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    std::printf("creating %d files in one folder...\n", count);
    // paths[0] holds the a-names and paths[1] the b-names; only the a-files are created, so the
    // first run starts from the a-names.
    std::vector<std::string> paths[2];
    for (int i = 0; i < count; ++i) {
        paths[0].push_back(numberedPath(folder, "a", i));
        paths[1].push_back(numberedPath(folder, "b", i));
        const int fd = ::open(paths[0].back().c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    // Each side renames the files from where the other left them: a -> b -> a ...
    const char *const prefixes[2] = {"a", "b"};
    // Index of the prefix the files carry now. Each run renames them to the other prefix and flips
    // this, so every run must flip it exactly once or the next run looks for files that are not
    // there.
    int current = 0;
    const auto runOurs = [&] {
        const QByteArray command = QByteArray(ZORVANE_EXECUTABLE) + " list --mask '*.jpg' '" + folder
                + "' number --prefix " + prefixes[1 - current] + " --start 000000 rename > /dev/null 2>&1";
        const double seconds = secondsOf([&] {
            if (runShell(command) != 0)
                std::fprintf(stderr, "the batch run failed\n");
        });
        current = 1 - current;
        return seconds;
    };
    const auto runLoop = [&] {
        // Files move index by index from the current name list to the other one.
        const std::vector<std::string> &from = paths[current], &to = paths[1 - current];
        const double seconds = secondsOf([&] {
            for (int i = 0; i < count; ++i)
                ::renameat2(AT_FDCWD, from[size_t(i)].c_str(), AT_FDCWD, to[size_t(i)].c_str(), RENAME_NOREPLACE);
        });
        current = 1 - current;
        return seconds;
    };
    std::vector<double> ours, loop, ratios;
    for (int round = 0; round < rounds; ++round) {
        // The order ours, loop, loop, ours lets each side run first once per round, and each run
        // starts where the previous one left the files.
        const double o1 = runOurs(), t1 = runLoop();
        const double t2 = runLoop(), o2 = runOurs();
        ours.insert(ours.end(), {o1, o2});
        loop.insert(loop.end(), {t1, t2});
        // The per-round ratio compares the summed pair of timings of each side.
        ratios.push_back((o1 + o2) / (t1 + t2));
        std::printf("round %d: zorvane list+number+rename %.3f + %.3f s, renameat2 loop %.3f + %.3f s\n",
                    round + 1, o1, o2, t1, t2);
    }
    std::printf("batch run %.3f s, renameat2 loop %.3f s (medians of %d)\n", medianOf(ours), medianOf(loop),
                2 * rounds);
    std::printf("cli ratio %.2f\n", medianOf(ratios));
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("cli", cli);

} // namespace zorvane::bench
