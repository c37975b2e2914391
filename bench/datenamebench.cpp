// Naming by date taken: reading the dates of 10,000 JPEGs and filling the list, against the exiv2
// command-line tool printing the same tag of the same files; exiftool on 1,000 of them for reference.
#include "scenario.h"

#include "list/filetable.h"
#include "naming/datenaming.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zorvane::bench {

namespace {

// Takes the element at index size/2 after sorting; of six timings, the fourth smallest.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray readAll(const QByteArray &path)
{
    // decodeName turns the path bytes back into a QString; a file that cannot be opened gives an
    // empty array.
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One small JPEG with Exif made by ImageMagick and exiftool, copied count times into folder with a
// date of its own in each copy.
PathList makePhotos(const QByteArray &folder, int count)
{
    const QByteArray model = folder + "model.jpg";
    const QByteArray date = "2024:01:02 03:04:05";
    // convert makes a plain gray image, and exiftool then writes the date, sub-seconds and model
    // into it in place; the command runs through the shell, so both tools must be on the path.
    runShell("convert -size 64x48 xc:gray '" + model + "' && exiftool -q -overwrite_original '-DateTimeOriginal="
             + date + "' -SubSecTimeOriginal=5 '-Model=Bench Cam' '" + model + "'");
    const QByteArray bytes = readAll(model);
    // Byte offset of the date text inside the file, so that each copy can overwrite it in place.
    // If it is not found, the empty list makes datename stop with an error.
    const qsizetype at = bytes.indexOf(date);
    QFile::remove(QFile::decodeName(model));
    PathList paths;
    if (at < 0)
        return paths;
    for (int i = 0; i < count; ++i) {
        QByteArray copy = bytes;
        // Each stamp has the same 19 characters as the model date. For i = 3725 it is month 1 + 5
        // = 06, day 1 + 1 = 02, hour 01, minute 02, second 05: "2024:06:02 01:02:05".
        const QByteArray stamp = QStringLiteral("2024:%1:%2 %3:%4:%5")
                                         .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                         .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                         .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                                         .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                         .arg(i % 60, 2, 10, QLatin1Char('0'))
                                         .toLatin1();
        // Replacing with text of equal length leaves the rest of the file at the same offsets.
        copy.replace(at, stamp.size(), stamp);
        const QByteArray path = folder + "IMG_" + QByteArray::number(i).rightJustified(5, '0') + ".jpg";
        QFile file(QFile::decodeName(path));
        if (file.open(QIODevice::WriteOnly))
            file.write(copy);
        paths.append(path);
    }
    return paths;
}

int datename()
{
    const int count = 10000;
    const int rounds = 3;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/photos/";
    // A subfolder of its own, so the exiv2 glob over folder matches only the photos.
    runShell("mkdir -p '" + folder + "'");
    std::printf("making %d JPEGs with Exif...\n", count);
    const PathList paths = makePhotos(folder, count);
    if (paths.size() != count) {
        std::fprintf(stderr, "could not make the photos (convert and exiftool are needed)\n");
        return 1;
    }
    // The first tenth of the paths, one per line, for exiftool's -@ option, which reads its file
    // arguments from this list.
    const QByteArray tenth = QFile::encodeName(dir.path()) + "/thousand.txt";
    {
        QFile list(QFile::decodeName(tenth));
        if (list.open(QIODevice::WriteOnly)) {
            for (int i = 0; i < count / 10; ++i)
                list.write(paths[i] + '\n');
        }
    }

    // Holds counts.taken from the latest run, checked after all rounds.
    int named = 0;
    const auto runOurs = [&] {
        return secondsOf([&] {
            // A fresh table each run, so every timing includes the fill as well as reading the
            // dates and naming.
            FileTable table;
            table.fillGrid(paths);
            const DateNamingCounts counts = nameRowsByDate(table, readDatesTaken(paths), {});
            named = counts.taken;
        });
    };
    // Prints only the value of the one tag for every JPEG the shell glob matches; the output is
    // thrown away.
    const QByteArray exiv2 = "exiv2 -q -g Exif.Photo.DateTimeOriginal -Pv '" + folder + "'*.jpg > /dev/null";
    const auto runExiv2 = [&] { return secondsOf([&] { runShell(exiv2); }); };

    std::vector<double> ours, tool;
    for (int round = 0; round < rounds; ++round) {
        // The order ours, exiv2, exiv2, ours puts each side first once per round.
        const double o1 = runOurs(), t1 = runExiv2();
        const double t2 = runExiv2(), o2 = runOurs();
        ours.insert(ours.end(), {o1, o2});
        tool.insert(tool.end(), {t1, t2});
        std::printf("round %d: read and name %.3f + %.3f s, exiv2 -g %.3f + %.3f s\n", round + 1, o1, o2, t1, t2);
    }
    // Every photo carries a date, so any shortfall means dates were missed.
    if (named != count)
        std::fprintf(stderr, "only %d of %d files were named by their date\n", named, count);
    // exiftool runs once, on 1,000 files only, and is kept out of the ratio.
    const double exiftool = secondsOf([&] {
        runShell("exiftool -q -DateTimeOriginal -@ '" + tenth + "' > /dev/null");
    });
    const double oursSeconds = medianOf(ours), toolSeconds = medianOf(tool);
    std::printf("read and name %.3f s (%.1f us a file), exiv2 %.3f s (%.1f us a file); medians of %d\n",
                oursSeconds, oursSeconds * 1e6 / count, toolSeconds, toolSeconds * 1e6 / count, 2 * rounds);
    std::printf("reference: exiftool -DateTimeOriginal on %d files %.3f s (%.1f us a file, %.0fx ours)\n", count / 10,
                exiftool, exiftool * 1e6 / (count / 10), exiftool / (count / 10) / (oursSeconds / count));
    std::printf("datename ratio %.2f\n", oursSeconds / toolSeconds);
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("datename", datename);

} // namespace zorvane::bench
