// The preview of a large camera picture against decoding it whole.
#include "scenario.h"

#include "mainwindow.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zorvane::bench {

namespace {

double median(std::vector<double> values)
{
    // Takes the middle of a sorted copy; for 7 runs that is index 3.
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A 6000x4000 photo stand-in: colour gradients with grain, so the JPEG carries real detail.
QImage makePhoto()
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A 32-bit linear congruential step that wraps on overflow. It is fixed by the seed,
            // so every run writes the same picture.
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the grain runs from -8 to 7.
            const int grain = int(seed >> 28) - 8;
            // Red rises across the width, green down the height and blue along the diagonal, each
            // clamped to 0–255. At x = 3000, red is 3000 × 255 / 6000 = 127 before grain.
            line[x] = qRgb(qBound(0, x * 255 / 6000 + grain, 255), qBound(0, y * 255 / 4000 + grain, 255),
                           qBound(0, (x + y) * 255 / 10000 + grain, 255));
        }
    }
    return image;
}

int preview()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("photo.jpg"));
    std::printf("writing a 6000x4000 JPEG...\n");
    QImageWriter writer(fileName, "jpeg");
    writer.setQuality(90);
    if (!writer.write(makePhoto())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(fileName));
        return 1;
    }
    std::printf("file size %.1f MB\n", QFile(fileName).size() / 1e6);

    TfrmMain window;
    const QByteArray path = QFile::encodeName(fileName);
    std::vector<double> ours, theirs;
    for (int run = 0; run < 7; ++run) {
        // The preview and the full decode alternate on the same file, so neither side alone gets a
        // cold first read.
        ours.push_back(secondsOf([&] { window.viewPic(path); }));
        theirs.push_back(secondsOf([&] {
            QImageReader reader(fileName);
            if (reader.read().isNull())
                std::fprintf(stderr, "full decode failed\n");
        }));
    }
    const double o = median(ours), t = median(theirs);
    std::printf("viewPic into 129x124: %.1f ms (median of 7)\nfull QImageReader decode: %.1f ms\n",
                o * 1000, t * 1000);
    // Below 1 means the preview costs less than decoding the whole picture.
    std::printf("preview ratio %.2f\n", o / t);
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("preview", preview);

} // namespace zorvane::bench
