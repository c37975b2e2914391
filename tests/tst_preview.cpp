// The picture preview: which files are pictures, where a picture goes in the frame, what the frame
// shows while the grid's current row moves.
#include "testhelpers.h"

#include "filegridview.h"
#include "gather/typefilter.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "picturepreview.h"
#include "picturepreview.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utility>

using namespace zorvane;

namespace {

// Tests which paths count as pictures, where FitRect places a picture in a frame, and what
// renderPicturePreview and the main window show for real files written into temporary folders. The
// unnamed-namespace helpers build picture bytes in memory: encoded and filled use Qt's writers,
// while redPixelGif, redRle8Bitmap and withOrientationRotate90 assemble formats or tags Qt cannot
// write. showsPictureAt is the shared check, testing every pixel against one coloured rectangle on
// white. The window tests fill the grid with paths and then move the grid's current index, which
// is all that drives the preview. mainFrame is the frame size for renders, and the window's
// preview label is expected to have that size too.
const QSize mainFrame(129, 124);

QByteArray encoded(const QImage &image, const char *format)
{
    // The buffer keeps the encoded bytes in memory; nothing reaches disk until a test writes them
    // out.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Quality 95 keeps JPEG colours close to the fill, inside showsPictureAt's tolerance of 40 per
    // channel.
    writer.setQuality(95);
    // A missing writer for the format aborts the whole run rather than yielding empty content that
    // a test could take for an undecodable file.
    if (!writer.write(image))
        qFatal("cannot encode %s", format);
    return buffer.data();
}

QImage filled(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The same JPEG with an EXIF orientation tag saying "turn 90 degrees clockwise to show".
QByteArray withOrientationRotate90(const QByteArray &jpeg)
{
    static const char app1[] =
            "\xFF\xE1\x00\x22"                 // APP1, 34 bytes
            "Exif\x00\x00"                     //
            "MM\x00\x2A\x00\x00\x00\x08"       // big-endian TIFF header, first IFD at 8
            "\x00\x01"                         // one entry:
            "\x01\x12\x00\x03\x00\x00\x00\x01" //   Orientation, SHORT, 1 value:
            "\x00\x06\x00\x00"                 //   6
            "\x00\x00\x00\x00";                // no next IFD
    // The APP1 segment goes right after the first two bytes, the JPEG start-of-image marker, ahead
    // of every other segment. sizeof minus one drops the literal's closing NUL; strlen cannot give
    // the length because the segment holds zero bytes.
    return jpeg.left(2) + QByteArray(app1, sizeof app1 - 1) + jpeg.mid(2);
}

// Every pixel of the preview: inside place a pixel of the picture's colour (within JPEG's
// tolerance), outside it pure white.
bool showsPictureAt(const QImage &preview, const QRect &place, QRgb colour)
{
    // The first mismatching pixel is logged with its coordinates and ends the scan, so a failure
    // names one place to look.
    for (int y = 0; y < preview.height(); ++y) {
        for (int x = 0; x < preview.width(); ++x) {
            const QRgb p = preview.pixel(x, y);
            // Inside the place each channel may differ by at most 39, which allows for JPEG and
            // scaling. Outside it the pixel must be exactly white, so any spill of the picture
            // past its place fails.
            const bool ok = place.contains(x, y)
                    ? qAbs(qRed(p) - qRed(colour)) < 40 && qAbs(qGreen(p) - qGreen(colour)) < 40
                            && qAbs(qBlue(p) - qBlue(colour)) < 40
                    : p == qRgb(255, 255, 255);
            if (!ok) {
                qWarning("pixel (%d, %d) is %08x", x, y, p);
                return false;
            }
        }
    }
    return true;
}

// The colour every rendered picture in these tests is filled with, and the colour showsPictureAt
// is usually told to expect.
const QRgb red = qRgb(255, 0, 0);

// A 1x1 GIF whose one pixel is red (Qt writes no GIF).
QByteArray redPixelGif()
{
    static const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00"        // 1x1, 2-colour table
                              "\xff\x00\x00\x00\x00\x00"                    // red, black
                              ",\x00\x00\x00\x00\x01\x00\x01\x00\x00"       // the image, 1x1
                              "\x02\x02\x44\x01\x00;";                     // LZW: one pixel of colour 0
    // sizeof minus one drops the literal's terminating NUL; the zero bytes inside rule out strlen.
    return QByteArray(gif, sizeof gif - 1);
}

// Writes the low bytes of value, lowest first: 62 with bytes 4 gives 3E 00 00 00. Bits above 8 *
// bytes are dropped.
void appendLittleEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i)));
}

// A red bitmap of width up to 255 compressed with 8-bit run lengths, as .rle files are.
QByteArray redRle8Bitmap(int width, int height)
{
    // Each row is one run: a count byte set to width, then palette index 0, then the two-byte
    // end-of-line code. The single count byte is why width must stay within 255.
    QByteArray runs;
    for (int row = 0; row < height; ++row)
        runs.append(char(width)).append('\0').append('\0').append('\0'); // a run of colour 0, end of line
    runs.append('\0').append('\x01'); // end of bitmap
    // 14 bytes of file header, 40 of info header and two 4-byte palette entries put the pixel data
    // at offset 62.
    const quint32 dataOffset = 14 + 40 + 2 * 4;
    QByteArray bmp("BM");
    // The file size field: for 64x32 the runs take 32 * 4 + 2 = 130 bytes, giving 192.
    appendLittleEndian(bmp, dataOffset + runs.size(), 4);
    // Two reserved 16-bit fields, both zero.
    appendLittleEndian(bmp, 0, 4);
    appendLittleEndian(bmp, dataOffset, 4);
    // The info header, field by field: its own size 40, width, then height. The height is
    // positive, so rows run bottom-up. Then one plane, 8 bits per pixel, RLE8 compression and the
    // compressed data size. Last come horizontal and vertical resolution, two colours used and
    // zero important colours.
    for (const auto &[value, bytes] : {std::pair{40u, 4}, {quint32(width), 4}, {quint32(height), 4},
                                       {1u, 2}, {8u, 2}, {1u /* BI_RLE8 */, 4}, {quint32(runs.size()), 4},
                                       {2835u, 4}, {2835u, 4}, {2u, 4}, {0u, 4}})
        appendLittleEndian(bmp, value, bytes);
    bmp.append("\x00\x00\xff\x00\x00\x00\x00\x00", 8); // palette: red, black (B, G, R, 0)
    return bmp + runs;
}
// A second colour for checks that must tell two areas or two files apart.
const QRgb blue = qRgb(0, 0, 255);

} // namespace

// Each slot with a _data partner runs once per row added there, with QFETCH reading that row's
// columns by name.
class tst_preview : public QObject
{
    Q_OBJECT

private slots:
    void isPictureFile_data();
    void isPictureFile();
    void fitRect_data();
    void fitRect();
    void render_data();
    void render();
    void transparentPartsShowWhite();
    void exifOrientationShownUpright();
    void previewFollowsCurrentRow();
    void undecodablePictureShowsCaption_data();
    void undecodablePictureShowsCaption();
    void pipesAreNeverOpened();
};

void tst_preview::isPictureFile_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("picture");
    // Each extension is added in lower and upper case. The upper-case row is named by the
    // extension in capitals, which keeps the row names unique.
    for (const char *extension : {"bmp", "jpg", "jpeg", "ico", "emf", "wmf", "png", "tif", "tiff", "dib",
                                  "rle", "gif"}) {
        QTest::newRow(extension) << "a." + QByteArray(extension) << true;
        QTest::newRow(QByteArray(extension).toUpper()) << "a." + QByteArray(extension).toUpper() << true;
    }
    QTest::newRow("mixed case") << QByteArray("a.Jpeg") << true;
    // The folder part holds a dot too; only the text after the final dot decides.
    QTest::newRow("full path") << QByteArray("/home/u/2026.05/IMG_1.gif") << true;
    QTest::newRow("jpe is not listed") << QByteArray("a.jpe") << false;
    QTest::newRow("no extension") << QByteArray("a") << false;
    // Only the last extension counts: a picture extension before it does not make the file a
    // picture.
    QTest::newRow("picture name, text file") << QByteArray("a.jpg.txt") << false;
    QTest::newRow("empty path") << QByteArray() << false;
    // A dot in a folder name must not be read as the extension of a file that has none.
    QTest::newRow("dotted folder, plain file") << QByteArray("/x.y/readme") << false;
}

void tst_preview::isPictureFile()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, picture);
    QCOMPARE(IsPictureFile(path), picture);
}

void tst_preview::fitRect_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("picture");
    // cover fills the frame and lets the picture stick out, instead of fitting it inside.
    QTest::addColumn<bool>("cover");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<double>("scale");
    // Fit uses the smaller ratio: min(129/64, 124/64) = 1.9375 gives 124x124. That leaves (129 -
    // 124) / 2 = 2.5 on the left, which the expectation rounds to 2.
    QTest::newRow("64x64 enlarged, X 2.5 to 2") << mainFrame << QSize(64, 64) << false
                                                << QRect(2, 0, 124, 124) << 1.9375;
    // min(129/256, 124/128) = 0.50390625. The height 128 * 0.50390625 = 64.5 becomes 64 and sits
    // at (124 - 64) / 2 = 30.
    QTest::newRow("256x128, height 64.5 to 64") << mainFrame << QSize(256, 128) << false
                                                << QRect(0, 30, 129, 64) << 0.50390625;
    // Enlarging has no upper limit: a single pixel is scaled by 124.
    QTest::newRow("1x1 blown up") << mainFrame << QSize(1, 1) << false << QRect(2, 0, 124, 124)
                                  << 124.0;
    // 120/64 = 1.875 fills the height. The one spare pixel of width halves to 0.5, which goes to
    // 0.
    QTest::newRow("picker frame, X 0.5 to 0") << QSize(121, 120) << QSize(64, 64) << false
                                              << QRect(0, 0, 120, 120) << 1.875;
    QTest::newRow("frame size, one to one") << mainFrame << mainFrame << false
                                            << QRect(0, 0, 129, 124) << 1.0;
    // Scale 1 wins because 124/124 is smaller than 129/102. (129 - 102) / 2 = 13.5 goes to 14, so
    // across these rows halves go to the even neighbour rather than always down.
    QTest::newRow("X 13.5 to 14") << mainFrame << QSize(102, 124) << false << QRect(14, 0, 102, 124)
                                  << 1.0;
    // Cover takes the larger ratio, 124/128 = 0.96875, for a width of 248. (129 - 248) / 2 = -59.5
    // becomes -60, so the place may start left of the frame.
    QTest::newRow("cover sticks out, X -59.5 to -60") << mainFrame << QSize(256, 128) << true
                                                      << QRect(-60, 0, 248, 124) << 0.96875;
    // An empty picture gives scale 0 and keeps its empty rect.
    QTest::newRow("empty picture left alone") << mainFrame << QSize(0, 0) << false
                                              << QRect(0, 0, 0, 0) << 0.0;
}

void tst_preview::fitRect()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, picture);
    QFETCH(bool, cover);
    QFETCH(QRect, place);
    QFETCH(double, scale);
    // FitRect moves and resizes the rect passed to it in place and returns the scale.
    QRect rect(QPoint(0, 0), picture);
    // The frame starts at (7, 9), yet the expected places start from 0, so the resulting rect is
    // measured from the frame's own corner.
    QCOMPARE(FitRect(QRect(QPoint(7, 9), frame), rect, cover), scale);
    QCOMPARE(rect, place);
}

void tst_preview::render_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("place");
    // Shadows the file-level colour with a maker of red pictures; the colour itself is reached as
    // ::red.
    const auto red = [](QSize size, const char *format) { return encoded(filled(size, ::red), format); };
    QTest::newRow("png enlarged") << QByteArray("a.png") << red(QSize(64, 64), "png") << QSize(64, 64)
                                  << QRect(2, 0, 124, 124);
    // 1024x512 scales by 129/1024, so the height 64.5 becomes 64 at Y 30, the same place as a
    // 256x128 picture.
    QTest::newRow("jpeg decoded scaled") << QByteArray("a.jpg") << red(QSize(1024, 512), "jpeg")
                                         << QSize(1024, 512) << QRect(0, 30, 129, 64);
    // 129/1001 is the smaller ratio. 777 * 129 / 1001 = 100.1 rounds to 100, centred at (124 -
    // 100) / 2 = 12.
    QTest::newRow("jpeg decoded scaled, odd size") << QByteArray("a.jpeg") << red(QSize(1001, 777), "jpeg")
                                                   << QSize(1001, 777) << QRect(0, 12, 129, 100);
    QTest::newRow("frame size") << QByteArray("a.bmp") << red(mainFrame, "bmp") << mainFrame
                                << QRect(0, 0, 129, 124);
    // The content picks the decoder, not the name: BMP bytes under .dib and PNG bytes under .jpg
    // both render.
    QTest::newRow("bitmap named dib") << QByteArray("a.dib") << red(QSize(256, 128), "bmp") << QSize(256, 128)
                                      << QRect(0, 30, 129, 64);
    QTest::newRow("png named jpg") << QByteArray("a.jpg") << red(QSize(256, 128), "png") << QSize(256, 128)
                                   << QRect(0, 30, 129, 64);
    // The one-pixel GIF is enlarged to 124x124, like the 64x64 PNG.
    QTest::newRow("gif") << QByteArray("a.gif") << redPixelGif() << QSize(1, 1) << QRect(2, 0, 124, 124);
    QTest::newRow("tif") << QByteArray("a.tif") << red(QSize(256, 128), "tiff") << QSize(256, 128)
                         << QRect(0, 30, 129, 64);
    QTest::newRow("ico") << QByteArray("a.ico") << red(QSize(64, 64), "ico") << QSize(64, 64)
                         << QRect(2, 0, 124, 124);
    // 64x32 scales by 129/64 = 2.015625 to 129x64.5, whose height becomes 64 at Y 30.
    QTest::newRow("rle") << QByteArray("a.rle") << redRle8Bitmap(64, 32) << QSize(64, 32)
                         << QRect(0, 30, 129, 64);
}

void tst_preview::render()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QRect, place);
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    // The file lives in a temporary folder that is removed when dir goes out of scope at the end
    // of the row.
    test::writeFile(root, name, content);

    const PicturePreview preview = renderPicturePreview(root + '/' + name, mainFrame);
    // pictureSize is the picture's own size, while the image has the frame's size, with white
    // around the picture.
    QCOMPARE(preview.pictureSize, size);
    QCOMPARE(preview.image.size(), mainFrame);
    QVERIFY(showsPictureAt(preview.image, place, red));
}

void tst_preview::transparentPartsShowWhite()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 0)); // transparent, with red behind the alpha
    picture.setPixel(1, 0, blue);
    test::writeFile(root, "t.png", encoded(picture, "png"));

    const QImage preview = renderPicturePreview(root + "/t.png", mainFrame).image;
    // 2x1 becomes 129x64 (from 64.5) at Y 30: the left half white, the right half blue.
    QCOMPARE(preview.pixel(10, 60), qRgb(255, 255, 255));
    QCOMPARE(preview.pixel(120, 60), blue);
    // Y 20 lies above the picture's top edge at 30.
    QCOMPARE(preview.pixel(120, 20), qRgb(255, 255, 255));
}

void tst_preview::exifOrientationShownUpright()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    // Stored 400x200, red left and blue right; turned clockwise it is 200x400, red on top. Large
    // enough to be decoded scaled.
    QImage stored = filled(QSize(400, 200), blue);
    // The left 200 columns are red. After a clockwise turn the left side becomes the top.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            stored.setPixel(x, y, red);
    test::writeFile(root, "turned.jpg", withOrientationRotate90(encoded(stored, "jpeg")));

    const PicturePreview preview = renderPicturePreview(root + "/turned.jpg", mainFrame);
    // The reported size is the upright one, with width and height swapped from the stored 400x200.
    QCOMPARE(preview.pictureSize, QSize(200, 400));
    // 200x400 in 129x124: 62x124 at X 34 (from 33.5).
    QVERIFY(showsPictureAt(preview.image.copy(0, 0, 129, 50), QRect(34, 0, 62, 50), red));
    QVERIFY(showsPictureAt(preview.image.copy(0, 74, 129, 50), QRect(34, 0, 62, 50), blue));
}

void tst_preview::previewFollowsCurrentRow()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    test::writeFile(root, "notes.txt", "not a picture");
    test::writeFile(root, "red.png", encoded(filled(QSize(64, 64), red), "png"));
    // The upper-case .PNG extension must still count as a picture.
    test::writeFile(root, "blue.PNG", encoded(filled(QSize(256, 128), blue), "png"));

    // The window must be shown and exposed before the label's isVisible can become true.
    TfrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Rows follow the order of the list: 0 is the text file, 1 is red.png and 2 is blue.PNG.
    window.model()->fillGrid({root + "/notes.txt", root + "/red.png", root + "/blue.PNG"});
    // Moving the current index is the only input the preview gets here; the column used is
    // ColNewName.
    const auto moveTo = [&](int row) {
        window.advGrid->setCurrentIndex(window.model()->index(row, ColNewName));
    };
    QVERIFY(window.ImgView->isHidden()); // the first row is a text file

    moveTo(1);
    QVERIFY(window.ImgView->isVisible());
    const QImage shown = window.ImgView->pixmap().toImage();
    QCOMPARE(shown.size(), mainFrame);
    // White at x = 0..1, red at x = 2..125, white again at 126..128.
    QVERIFY(showsPictureAt(shown, QRect(2, 0, 124, 124), red));
    // The previewed file is not held open: it can be renamed away at once.
    QVERIFY(QFile::rename(dir.filePath("red.png"), dir.filePath("moved.png")));
    QVERIFY(QFile::rename(dir.filePath("moved.png"), dir.filePath("red.png")));

    moveTo(0);
    QVERIFY(window.ImgView->isHidden());
    QVERIFY(!window.ImgView->pixmap().isNull()); // kept, hidden, until the next picture

    moveTo(2);
    QVERIFY(window.ImgView->isVisible());
    // 256x128 lands at Y 30 with height 64, as in fitRect_data.
    QVERIFY(showsPictureAt(window.ImgView->pixmap().toImage(), QRect(0, 30, 129, 64), blue));
    // The label's own size equals the frame the picture was rendered for.
    QCOMPARE(window.ImgView->size(), mainFrame);

    // A reload that finds nothing leaves no file to show.
    window.model()->fillGrid({});
    QVERIFY(window.ImgView->isHidden());
}

void tst_preview::undecodablePictureShowsCaption_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    // One good JPEG is encoded once and cut short for the header row.
    const QByteArray jpeg = encoded(filled(QSize(64, 64), red), "jpeg");
    // Bytes that are no picture at all, under a picture name.
    QTest::newRow("garbage") << QByteArray("bad.jpg") << QByteArray(300, 'x');
    QTest::newRow("empty jpg") << QByteArray("empty.jpg") << QByteArray();
    QTest::newRow("jpeg cut in its header") << QByteArray("cut.jpg") << jpeg.left(20);
    // The extension counts as a picture but the row has no reader, so decoding must fail and the
    // preview must hide.
    QTest::newRow("wmf, no reader") << QByteArray("a.wmf")
                                    << QByteArray("\xD7\xCD\xC6\x9A\0\0\0\0\0\0\x40\x01\x40\x01", 14);
    // This name is never written, so the listed path does not exist when its row becomes current.
    QTest::newRow("vanished") << QByteArray("gone.png") << QByteArray();
    // This entry is made below as a named pipe instead of being written.
    QTest::newRow("named pipe") << QByteArray("pipe.png") << QByteArray();
}

void tst_preview::undecodablePictureShowsCaption()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    // The good picture fills row 0, so the preview is visible before the bad row becomes current
    // and must be cleared by it.
    test::writeFile(root, "red.png", encoded(filled(QSize(64, 64), red), "png"));
    const QByteArray path = root + '/' + name;
    if (name == "pipe.png")
        QCOMPARE(::mkfifo(path.constData(), 0644), 0); // opening it for reading would wait for a writer
    else if (name != "gone.png")
        test::writeFile(root, name, content);

    TfrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.model()->fillGrid({root + "/red.png", path});
    QVERIFY(window.ImgView->isVisible());

    // A failing picture row hides the label and also empties it. A non-picture row, by contrast,
    // keeps the last picture hidden.
    window.advGrid->setCurrentIndex(window.model()->index(1, ColNewName));
    QVERIFY(window.ImgView->isHidden());
    QVERIFY(window.ImgView->pixmap().isNull()); // the previous picture is gone

    // Coming back to the good row shows it again, so a failure leaves nothing behind that blocks
    // later previews.
    window.advGrid->setCurrentIndex(window.model()->index(0, ColNewName));
    QVERIFY(window.ImgView->isVisible());
    QVERIFY(showsPictureAt(window.ImgView->pixmap().toImage(), QRect(2, 0, 124, 124), red));
}

// The preview decides by the entry's type before it opens anything: a named pipe (also behind a link)
// is never opened, not even without blocking, since opening one can wake a writer waiting on it.
void tst_preview::pipesAreNeverOpened()
{
    test::TempTree tree;
    const QByteArray pipe = tree.path() + "/pipe.png";
    QCOMPARE(::mkfifo(pipe.constData(), 0644), 0);
    // The link carries a picture name too, so only the type of the entry it resolves to can
    // prevent the open.
    QCOMPARE(::symlink(pipe.constData(), (tree.path() + "/link.png").constData()), 0);
    for (const QByteArray &name : {QByteArray("/pipe.png"), QByteArray("/link.png")}) {
        // Starts true, so the check fails unless the render actually runs and returns a null
        // image.
        bool shown = true;
        // openedDuring must report no open of the pipe while the render runs; the failure message
        // names the entry being tried.
        QVERIFY2(!test::openedDuring(pipe, [&] {
                     shown = !renderPicturePreview(tree.path() + name, QSize(64, 64)).image.isNull();
                 }),
                 name.constData());
        QVERIFY(!shown);
    }
}

QTEST_MAIN(tst_preview)
#include "tst_preview.moc"
