// Undo against plain system calls: undoing a journalled rename of many files against a renameat2
// loop that puts the same files back.
#include "scenario.h"

#include "apply/journal.h"
#include "apply/renameengine.h"
#include "apply/undo.h"
#include "list/filetable.h"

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

constexpr int rounds = 3; // pairs of timings, each side first once

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray numbered(const char *prefix, int i)
{
    return prefix + QByteArray::number(i).rightJustified(6, '0');
}

int undo()
{
    const int count = 100000;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    qputenv("XDG_DATA_HOME", folder + "data");
    std::printf("creating %d files in one folder...\n", count);
    std::vector<std::string> oldPaths, newPaths;
    PathList paths;
    for (int i = 0; i < count; ++i) {
        const QByteArray path = folder + numbered("a", i) + ".jpg";
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
        paths.append(path);
        oldPaths.push_back(path.toStdString());
        newPaths.push_back((folder + numbered("b", i) + ".jpg").toStdString());
    }

    // Ours: the engine renames aNNNNNN to bNNNNNN with its journal, then the undo is timed.
    const auto runOurs = [&] {
        FileTable table;
        table.fillGrid(paths);
        for (int i = 0; i < count; ++i)
            table.setCell(ColNewName, i, numbered("b", i));
        {
            JournalWriter journal; // let go of before the undo, as the window and the batch mode do
            if (!journal.open(lastJournalPath(), nullptr))
                std::fprintf(stderr, "cannot write the journal\n");
            ApplyResult run;
            ApplyNewNames(table, ApplyMode::Rename, {}, run, {}, {&journal, false});
        }
        UndoResult result;
        const double seconds = secondsOf([&] { undoJournal(lastJournalPath(), result); });
        if (result.restored != count)
            std::fprintf(stderr, "only %d of %d put back\n", result.restored, count);
        return seconds;
    };
    // Theirs: the same renames by a loop, then the loop that puts them back is timed.
    const auto runLoop = [&] {
        for (int i = 0; i < count; ++i)
            ::renameat2(AT_FDCWD, oldPaths[size_t(i)].c_str(), AT_FDCWD, newPaths[size_t(i)].c_str(), RENAME_NOREPLACE);
        return secondsOf([&] {
            for (int i = 0; i < count; ++i)
                ::renameat2(AT_FDCWD, newPaths[size_t(i)].c_str(), AT_FDCWD, oldPaths[size_t(i)].c_str(),
                            RENAME_NOREPLACE);
        });
    };

    std::vector<double> ours, theirs, ratios;
    for (int pair = 0; pair < rounds; ++pair) {
        const double o1 = runOurs(), t1 = runLoop();
        const double t2 = runLoop(), o2 = runOurs();
        ours.insert(ours.end(), {o1, o2});
        theirs.insert(theirs.end(), {t1, t2});
        ratios.push_back((o1 + o2) / (t1 + t2));
        std::printf("round %d: undo %.3f + %.3f s, renameat2 loop %.3f + %.3f s\n", pair + 1, o1, o2, t1, t2);
    }
    std::printf("undo %.3f s, renameat2 loop %.3f s (medians of %d)\n", median(ours), median(theirs), 2 * rounds);
    std::printf("undo ratio %.2f\n", median(ratios));
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("undo", undo);

} // namespace zorvane::bench
