// Sorting a long list by the old-name column, against the system's sort of the same names.
#include "scenario.h"

#include "filetablemodel.h"
#include "sorting.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zorvane::bench {

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Names as cameras and people make them: plain numbers, numbered camera names, words.
QByteArrayList mixedNames(int count)
{
    static const char *const prefixes[] = {"IMG_", "DSC", "holiday ", "Scan-", "照片"};
    QRandomGenerator random(7);
    QByteArrayList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QByteArray number = QByteArray::number(random.bounded(100000000));
        names.append(i % 2 ? number : prefixes[random.bounded(5)] + number);
    }
    return names;
}

// Puts the rows back in the order they had before a sort, without loading them again: a reload
// frees the list and leaves the allocator's housekeeping of it to whichever large allocation comes
// next, which is not the sort's own cost.
void putBack(FileTableModel &model, const std::vector<int> &sortOrder)
{
    std::vector<int> back(sortOrder.size());
    for (size_t i = 0; i < sortOrder.size(); ++i)
        back[size_t(sortOrder[i])] = int(i);
    model.rowsReordered(back);
}

int sort()
{
    const int rows = 1000000;
    const QByteArrayList names = mixedNames(rows);
    PathList paths;
    paths.reserve(rows);
    for (const QByteArray &name : names)
        paths.append("/home/user/Pictures/" + name + ".jpg");

    QTemporaryDir dir;
    const QByteArray listFile = QFile::encodeName(dir.filePath(QStringLiteral("names.txt")));
    QFile out(QString::fromUtf8(listFile));
    if (!out.open(QIODevice::WriteOnly) || out.write(names.join('\n') + '\n') < 0) {
        std::fprintf(stderr, "cannot write %s\n", listFile.constData());
        return 1;
    }
    out.close();
    const QByteArray baseline = "LC_ALL=C sort '" + listFile + "' > /dev/null";

    std::vector<double> ours, theirs;
    FileTableModel model;
    model.fillGrid(paths);
    for (int run = 0; run < 5; ++run) {
        std::vector<int> order;
        ours.push_back(secondsOf([&] { // what a header click on the old-name column does
            order = sortedOrder(model.table(), ColOldName, Qt::AscendingOrder);
            model.rowsReordered(order);
        }));
        theirs.push_back(secondsOf([&] { runShell(baseline); }));
        putBack(model, order);
    }
    const double o = median(ours), t = median(theirs);
    std::printf("rows: %d (half plain numbers)\nsort by old name: %.3f s (median of 5)\n"
                "LC_ALL=C sort: %.3f s\n", rows, o, t);
    std::printf("sort ratio %.2f\n", o / t);
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("sort", sort);

} // namespace zorvane::bench
