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

constexpr int rounds = 5;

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

int rename()
{
    const int count = 100000;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    std::printf("creating %d files in one folder...\n", count);
    for (int i = 0; i < count; ++i)
        createFile(folder + numbered("a", i) + ".jpg", {});

    // The baseline renames the files back, b to a, over the same names.
    std::vector<std::string> named, original;
    for (int i = 0; i < count; ++i) {
        named.push_back((folder + numbered("b", i) + ".jpg").toStdString());
        original.push_back((folder + numbered("a", i) + ".jpg").toStdString());
    }
    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        FileTable table = listWithNewNames(folder, count, "a", "b");
        ApplyResult result;
        ours.push_back(secondsOf([&] { ApplyNewNames(table, ApplyMode::Rename, {}, result); }));
        if (result.successCount != count)
            std::fprintf(stderr, "only %d renamed\n", result.successCount);
        theirs.push_back(secondsOf([&] {
            for (int i = 0; i < count; ++i)
                ::renameat2(AT_FDCWD, named[size_t(i)].c_str(), AT_FDCWD, original[size_t(i)].c_str(),
                            RENAME_NOREPLACE);
        }));
        std::printf("round %d: engine %.3f s, renameat2 loop %.3f s\n", round + 1, ours.back(), theirs.back());
    }
    const double o = median(ours), t = median(theirs);
    std::printf("engine %.3f s, renameat2 loop %.3f s (medians of %d)\n", o, t, rounds);
    std::printf("rename ratio %.2f\n", o / t);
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
    // Each side first removes its own earlier copies, so both write into memory that was just freed,
    // and nothing is left for the other side's timing to flush.
    const auto emptied = [](const QByteArray &folder) {
        runShell("rm -rf '" + folder + "' && mkdir '" + folder + "' && sync");
    };

    std::vector<double> ours, theirs;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up and is not counted
        FileTable table = listWithNewNames(source, count, "a", "a");
        ApplyResult result;
        double o = 0, t = 0;
        const auto runOurs = [&] {
            emptied(ourCopies);
            o = secondsOf([&] { ApplyNewNames(table, ApplyMode::Copy, ourCopies, result); });
        };
        const auto runCp = [&] {
            emptied(cpCopies);
            t = secondsOf([&] { runShell(cp); });
        };
        // Alternate who goes first.
        if (round % 2) {
            runCp();
            runOurs();
        } else {
            runOurs();
            runCp();
        }
        if (result.successCount != count)
            std::fprintf(stderr, "only %d copied\n", result.successCount);
        std::printf("round %d: engine %.3f s, cp %.3f s\n", round, o, t);
        if (round > 0) {
            ours.push_back(o);
            theirs.push_back(t);
        }
    }
    const double o = median(ours), t = median(theirs);
    std::printf("engine %.3f s, cp --preserve=mode,timestamps %.3f s (medians of %d)\n", o, t, rounds);
    std::printf("copy ratio %.2f\n", o / t);
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("rename", rename);
ZORVANE_BENCH_SCENARIO("copy", copy);

} // namespace zorvane::bench
