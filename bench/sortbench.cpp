// Sorting a long list by the old-name column and by a column of Chinese names, against the system's
// sort of the same names.
#include "scenario.h"

#include "list/filetablemodel.h"
#include "list/sorting.h"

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

// Chinese names as people give their photos: two to four common characters and a number.
QByteArrayList chineseNames(int count)
{
    static const QString characters = QStringLiteral("北京上海春游夏天秋日冬雪家庭旅行照片生日聚会婚礼孩子"
                                                     "学校毕业公园长城西湖黄山海边山水花草猫狗朋友同学");
    QRandomGenerator random(11);
    QByteArrayList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name;
        for (int length = 2 + random.bounded(3); length > 0; --length)
            name += characters[random.bounded(int(characters.size()))];
        names.append(name.toUtf8() + QByteArray::number(random.bounded(1000)));
    }
    return names;
}

bool writeLines(const QByteArray &path, const QByteArrayList &lines)
{
    QFile out(QString::fromUtf8(path));
    if (out.open(QIODevice::WriteOnly) && out.write(lines.join('\n') + '\n') >= 0)
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.constData());
    return false;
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

// Median seconds of a header click on the column, and of the system's sort of the column's texts.
struct Timing {
    double ours;
    double theirs;
};

Timing timeColumnSort(FileTableModel &model, int column, const QByteArray &listFile)
{
    const QByteArray baseline = "LC_ALL=C sort '" + listFile + "' > /dev/null";
    std::vector<double> ours, theirs;
    for (int run = 0; run < 5; ++run) {
        std::vector<int> order;
        ours.push_back(secondsOf([&] { // what a header click on the column does
            order = sortedOrder(model.table(), column, Qt::AscendingOrder);
            model.rowsReordered(order);
        }));
        theirs.push_back(secondsOf([&] { runShell(baseline); }));
        putBack(model, order);
    }
    return {median(ours), median(theirs)};
}

int sort()
{
    const int rows = 1000000;
    const QByteArrayList names = mixedNames(rows);
    const QByteArrayList chinese = chineseNames(rows);
    PathList paths;
    paths.reserve(rows);
    for (const QByteArray &name : names)
        paths.append("/home/user/Pictures/" + name + ".jpg");

    QTemporaryDir dir;
    const QByteArray namesFile = QFile::encodeName(dir.filePath(QStringLiteral("names.txt")));
    const QByteArray chineseFile = QFile::encodeName(dir.filePath(QStringLiteral("chinese.txt")));
    if (!writeLines(namesFile, names) || !writeLines(chineseFile, chinese))
        return 1;

    FileTableModel model;
    model.fillGrid(paths);
    for (int row = 0; row < rows; ++row)
        model.table().setCell(ColNewName, row, chinese[row]);
    const Timing byOldName = timeColumnSort(model, ColOldName, namesFile);
    const Timing byChinese = timeColumnSort(model, ColNewName, chineseFile);
    std::printf("rows: %d (old names half plain numbers; new names Chinese)\n", rows);
    std::printf("sort by old name: %.3f s, LC_ALL=C sort: %.3f s (medians of 5)\n", byOldName.ours,
                byOldName.theirs);
    std::printf("sort by Chinese new name: %.3f s, LC_ALL=C sort: %.3f s (medians of 5)\n",
                byChinese.ours, byChinese.theirs);
    // The worse of the two columns is the result.
    std::printf("sort ratio %.2f\n",
                std::max(byOldName.ours / byOldName.theirs, byChinese.ours / byChinese.theirs));
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("sort", sort);

} // namespace zorvane::bench
