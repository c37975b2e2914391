// The UTF-8 repair of names: 10,000 files with GBK names in 100 GBK folders loaded and converted,
// against convmv -f gbk -t utf8 -r reading the same tree (a dry run: it only reports).
#include "scenario.h"

#include "gather/folderscan.h"
#include "naming/utf8names.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorvane::bench {

namespace {

constexpr int rounds = 3;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 100 folders of 100 files, every name in GBK bytes: "样品表 0042-017.jpg" and the like.
void makeTree(const QByteArray &root)
{
    // GB18030 encodes these common characters with the same two bytes as GBK, the encoding convmv
    // is told to read.
    QStringEncoder gbk("GB18030");
    const QStringList words = {QStringLiteral("样品表"), QStringLiteral("春游照片"), QStringLiteral("北京"),
                               QStringLiteral("报告"), QStringLiteral("测序结果")};
    for (int f = 0; f < 100; ++f) {
        // Folder f takes word f % 5, so f = 7 gives "北京 第7组" in GBK bytes.
        const QByteArray folder = root + gbk.encode(words[f % words.size()] + QStringLiteral(" 第%1组").arg(f)) + '/';
        ::mkdir(folder.constData(), 0755);
        for (int i = 0; i < 100; ++i) {
            // Names are unique within a folder because i differs, e.g. f = 7, i = 3 gives "报告
            // 7-3.jpg".
            const QByteArray name = gbk.encode(words[i % words.size()] + QStringLiteral(" %1-%2.jpg").arg(f).arg(i));
            const int fd = ::open((folder + name).constData(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
}

int utf8()
{
    // Exits with 2 when the comparison tool is absent, as the rules scenario does for perl.
    if (runShell("command -v convmv > /dev/null") != 0) {
        std::fprintf(stderr, "convmv is missing (scripts/setup.sh installs it)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    std::printf("creating 10,000 files with GBK names in 100 GBK folders...\n");
    makeTree(root);

    Utf8Counts counts;
    const auto runOurs = [&] {
        return secondsOf([&] {
            FileTable table;
            // Each timed call scans the tree again into a fresh table, so the load is counted
            // along with the conversion.
            table.fillGrid(scanFolder(root, QStringLiteral("*.*"), true));
            // Only the last run's counts are kept, for the check after the rounds.
            counts = convertNamesToUtf8(table);
        });
    };
    // Without --notest convmv only reports; its output goes to /dev/null so printing is not timed.
    const QByteArray convmv = "convmv -f gbk -t utf8 -r '" + root + "' > /dev/null 2>&1";
    const auto runConvmv = [&] { return secondsOf([&] { runShell(convmv); }); };

    runOurs(); // warms the caches; not counted
    runConvmv();
    std::vector<double> ours, theirs, ratios;
    for (int round = 0; round < rounds; ++round) {
        // Rounds 1 and 3 run ours first and round 2 runs convmv first, so neither side always runs
        // second.
        const bool oursFirst = round % 2 == 0;
        const double first = oursFirst ? runOurs() : runConvmv();
        const double second = oursFirst ? runConvmv() : runOurs();
        const double o = oursFirst ? first : second, t = oursFirst ? second : first;
        ours.push_back(o);
        theirs.push_back(t);
        // The printed ratio is the median of the per-round ratios, not the ratio of the two
        // medians.
        ratios.push_back(o / t);
        std::printf("round %d: load + convert %.3f s, convmv %.3f s\n", round + 1, o, t);
    }
    // 100 folders of 100 files give 10,000.
    if (counts.converted != 10000)
        std::fprintf(stderr, "unexpected: %d of 10000 converted\n", counts.converted);
    // QTemporaryDir cannot remove names that are not UTF-8.
    ::nftw(root.constData(), [](const char *p, const struct stat *, int, FTW *) { return ::remove(p); }, 16,
           FTW_DEPTH | FTW_PHYS);
    std::printf("load + convert %.3f s, convmv -f gbk -t utf8 -r (dry run) %.3f s (medians of %d)\n", median(ours),
                median(theirs), rounds);
    std::printf("utf8 ratio %.2f\n", median(ratios));
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("utf8", utf8);

} // namespace zorvane::bench
