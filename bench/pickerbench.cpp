// The file picker listing a large folder with the picture mask into its file list, against find
// with the same patterns piped into a case-ignoring sort.
#include "scenario.h"

#include "gather/pickerfilemodel.h"
#include "loadPicture.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorvane::bench {

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 100,000 files, half of them with a picture extension in mixed case.
void makeFolder(const QByteArray &folder)
{
    static const char *const extensions[] = {".jpg", ".txt", ".JPG", ".ab1", ".png", ".doc",
                                             ".Gif", ".seq", ".jpeg", ".mp3"};
    for (int i = 0; i < 100000; ++i) {
        const QByteArray name = folder + (i % 2 ? "/img_" : "/IMG_") + QByteArray::number(i * 7919 % 1000003)
                + extensions[i % 10];
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

int picker()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/photos";
    ::mkdir(folder.constData(), 0755);
    std::printf("building a folder of 100000 files...\n");
    makeFolder(folder);
    QByteArray baseline = "find '" + folder + "' -maxdepth 1 -type f \\(";
    const char *patterns[] = {"*.jpg", "*.jpeg", "*.bmp", "*.ico", "*.emf", "*.wmf", "*.png", "*.tif", "*.gif"};
    for (const char *pattern : patterns)
        baseline += QByteArray(pattern == patterns[0] ? "" : " -o") + " -iname '" + pattern + "'";
    baseline += " \\) | sort -f > /dev/null";
    runShell(baseline); // warm the caches for both

    std::vector<double> ours, theirs;
    int listed = 0;
    for (int run = 0; run < 5; ++run) {
        // Each run starts elsewhere, so the move reads the folder.
        if (::chdir(QFile::encodeName(dir.path()).constData()) != 0)
            return 1;
        TfrmLoadPic dialog;
        dialog.show();
        QApplication::processEvents();
        ours.push_back(secondsOf([&] {
            dialog.openFolder(folder);
            QApplication::processEvents(); // the list lays out and paints
        }));
        listed = dialog.fileModel()->rowCount();
        theirs.push_back(secondsOf([&] { runShell(baseline); }));
    }
    const double o = median(ours), t = median(theirs);
    std::printf("files listed: %d\npicker listing: %.3f s (median of 5)\nfind | sort -f: %.3f s\n", listed, o, t);
    std::printf("picker ratio %.2f\n", o / t);
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("picker", picker);

} // namespace zorvane::bench
