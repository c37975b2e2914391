// Dates read from real files that the test makes: pictures of each format drawn by ImageMagick with
// tags written by exiftool, movie files written byte by byte, sidecars written as text. Each date
// must agree with what exiftool reads; damaged files must give nothing or a date, never a crash
// (this test runs under the sanitizers too).
#include "list/filetable.h"
#include "moviefixture.h"
#include "naming/datenaming.h"
#include "naming/embeddeddate.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace zorvane;

namespace {

// Qt date format for every expected name. exiftool's "-d %Y%m%d_%H%M%S" prints the same shape, so
// both outputs compare as plain strings: DateTimeOriginal 2024:01:02 03:04:05 becomes
// 20240102_030405.
const QString namePattern = QStringLiteral("yyyyMMdd_HHmmss");

// Runs a tool; the test fails when it does not end well.
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A run past 60 seconds, a crash or a nonzero exit is logged with its arguments and stderr and
    // yields an empty array. drawPicture and writeTags drop the result, so the test then fails at
    // whichever comparison used the output. Output is trimmed so exiftool's trailing newline does
    // not enter comparisons.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput().trimmed();
}

// A small picture of the path's format, without any metadata.
void drawPicture(const QByteArray &path)
{
    // ImageMagick picks the output format from the path's extension, so one call serves every
    // picture format. -strip keeps the encoder from adding tags of its own, leaving only those
    // that writeTags adds.
    runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x16"), QStringLiteral("xc:#3a6fc4"),
                                        QStringLiteral("-strip"), QFile::decodeName(path)});
}

// Writes tags ("-DateTimeOriginal=...") into a file in place.
void writeTags(const QByteArray &path, const QStringList &tags)
{
    // -overwrite_original edits the file in place without leaving a backup copy beside it in the
    // tree, and -q keeps exiftool's summary out of the output.
    runTool(QStringLiteral("exiftool"),
            QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + tags + QStringList{QFile::decodeName(path)});
}

void writeFile(const QByteArray &path, const QByteArray &content)
{
    QFile file(QFile::decodeName(path));
    // Truncate matters where a file is rewritten shorter, as damagedExif does with damaged.jpg.
    // QVERIFY and QCOMPARE here return only from this helper, after marking the test failed.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

QByteArray readFile(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    // A file that cannot be opened gives an empty array, so copyFile of a missing source writes an
    // empty destination.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void copyFile(const QByteArray &from, const QByteArray &to)
{
    writeFile(to, readFile(from));
}

// Rows come back in table order, which is the order of the paths given to fillGrid.
QByteArrayList newNames(const FileTable &table)
{
    QByteArrayList names;
    for (int row = 0; row < table.rowCount(); ++row)
        names.append(table.cell(ColNewName, row));
    return names;
}

// A minimal XMP packet: one rdf:Description holding tiff:Model and a single date attribute. The
// property name and value are spliced in as they are, so they must hold no quote.
QByteArray sidecarText(const char *property, const char *value)
{
    return QByteArray("<?xpacket begin='\xef\xbb\xbf' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                      "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                      " <rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                      "  <rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/'"
                      " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:tiff='http://ns.adobe.com/tiff/1.0/'\n"
                      "   tiff:Model='Sidecar Cam' ")
           + property + "='" + value + "'/>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>\n";
}

// Sets access and modification time to the same whole second, so the fallback name built from
// modifiedAt is exact.
void setModificationTime(const QByteArray &path, qint64 unixSeconds)
{
    const struct timeval times[2] = {{time_t(unixSeconds), 0}, {time_t(unixSeconds), 0}};
    QCOMPARE(::utimes(path.constData(), times), 0);
}

// Runs a reading through the naming rules and formats the result. An empty string stands for no
// date, which is what the no-date rows expect.
QString nameOf(const DateReading &reading, bool useModificationTime = false)
{
    DateNamingOptions options;
    options.useModificationTime = useModificationTime;
    const NamingDate date = namingDate(reading, options);
    return date.time ? formatDateName(namePattern, *date.time) : QString();
}

// The expected movie name is this instant in local time, and exiftool is asked with QuickTimeUTC
// to convert the header the same way, so the rows agree in any time zone.
const qint64 movieTaken = 1717243200; // 2024-06-01 12:00:00 UTC
// Given as modification time to nodate.png, notes.txt and zero.jpg. The fallback name is derived
// from it in local time rather than written out.
const qint64 modifiedAt = 1700000000;

} // namespace

// Slots share the files that initTestCase puts into m_tree, which lives as long as the test
// object. burstThroughFiles, notRegularFiles and damagedExif add files of their own to the same
// tree.
class TestDateReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formats_data();
    void formats();
    void heifExifThroughLibheif();
    void burstThroughFiles();
    void readingChangesNothing();
    void notRegularFiles();
    void damagedExif();

private:
    // Paths are handed to the readers as local 8-bit bytes, the form file names take on disk.
    QByteArray file(const char *name) const { return QFile::encodeName(m_tree.filePath(QLatin1String(name))); }

    QTemporaryDir m_tree;
};

void TestDateReader::initTestCase()
{
    // QFAIL in initTestCase ends the run before any test, so missing tools show as a failure
    // rather than as checks that cannot run.
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        QFAIL("exiftool and ImageMagick's convert are needed: scripts/setup.sh installs them");
    // Sub-seconds "25" mean a quarter second. For every photo. and raw. file, formats expects
    // 250000000 nanoseconds from it and Test Cam as the model.
    const QStringList original = {QStringLiteral("-DateTimeOriginal=2024:01:02 03:04:05"),
                                  QStringLiteral("-SubSecTimeOriginal=25"), QStringLiteral("-Model=Test Cam")};
    for (const char *name : {"photo.jpg", "photo.tif", "photo.png", "photo.webp", "photo.heic", "photo.avif"}) {
        drawPicture(file(name));
        writeTags(file(name), original);
    }
    // Raw files are TIFF structures under their makers' extensions.
    for (const char *extension : {"cr2", "nef", "nrw", "arw", "dng", "orf", "rw2", "pef", "srw"})
        copyFile(file("photo.tif"), file("raw.") + extension);

    // CreateDate alone, so the reader must fall back to the digitized date.
    drawPicture(file("digitized.jpg"));
    writeTags(file("digitized.jpg"), {QStringLiteral("-CreateDate=2024:02:03 04:05:06")});
    drawPicture(file("zero.jpg"));
    // The # suffix makes exiftool write the value without converting it, so the all-zero date
    // really lands in the file. The reader must treat it as no date.
    writeTags(file("zero.jpg"), {QStringLiteral("-DateTimeOriginal#=0000:00:00 00:00:00")});
    drawPicture(file("zero-then-digitized.jpg"));
    // Here the zero original must be passed over for the CreateDate that follows it.
    writeTags(file("zero-then-digitized.jpg"), {QStringLiteral("-DateTimeOriginal#=0000:00:00 00:00:00"),
                                                QStringLiteral("-CreateDate=2024:02:03 04:05:06")});
    // Dates only in embedded XMP, with no EXIF date, so the source must be XmpInFile.
    drawPicture(file("xmp-original.jpg"));
    writeTags(file("xmp-original.jpg"), {QStringLiteral("-XMP-exif:DateTimeOriginal=2024:04:05 06:07:08")});
    drawPicture(file("xmp-create.png"));
    writeTags(file("xmp-create.png"), {QStringLiteral("-XMP-xmp:CreateDate=2024:04:05 06:07:09")});

    // Neither picture has a date of its own. One sidecar is named after the whole file name, the
    // other after its stem. The +02:00 offset on the second does not move the name: it is expected
    // as 20240708_091012, the clock time as written.
    drawPicture(file("whole-name.jpg"));
    writeFile(file("whole-name.jpg.xmp"), sidecarText("exif:DateTimeOriginal", "2024-07-08T09:10:11"));
    drawPicture(file("stem.jpg"));
    writeFile(file("stem.xmp"), sidecarText("xmp:CreateDate", "2024-07-08T09:10:12+02:00"));

    // Three containers built around the same creation instant, differing in the arguments passed,
    // so all three expect the same name.
    writeFile(file("clip.mp4"), test::mp4File(test::movieSeconds(movieTaken)));
    writeFile(file("clip.mov"), test::mp4File(test::movieSeconds(movieTaken), 1, "qt  "));
    writeFile(file("clip.3gp"), test::mp4File(test::movieSeconds(movieTaken), 0, "3gp4"));

    drawPicture(file("nodate.png"));
    writeFile(file("notes.txt"), "no date in here");
    // Only the files that end without a date need a known modification time, for the fallback
    // check in formats.
    for (const char *name : {"nodate.png", "notes.txt", "zero.jpg"})
        setModificationTime(file(name), modifiedAt);
}

// Each row gives the file, the expected name (empty for no date), NameSource as an int, and the
// exiftool arguments that must print the same name. An empty list skips that cross-check, as for
// files without a date and for sidecars, which formats checks separately.
void TestDateReader::formats_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("source");
    QTest::addColumn<QStringList>("exiftool"); // the tag exiftool reads the same date from, with options

    const QString original = QStringLiteral("20240102_030405");
    const QStringList dto = {QStringLiteral("-DateTimeOriginal")};
    for (const char *name : {"photo.jpg", "photo.tif", "photo.png", "photo.webp", "photo.heic", "photo.avif", "raw.cr2",
                             "raw.nef", "raw.nrw", "raw.arw", "raw.dng", "raw.orf", "raw.rw2", "raw.pef", "raw.srw"})
        QTest::newRow(name) << QByteArray(name) << original << int(NameSource::ExifOriginal) << dto;
    const QStringList createDate = {QStringLiteral("-CreateDate")};
    QTest::newRow("digitized") << QByteArray("digitized.jpg") << "20240203_040506" << int(NameSource::ExifDigitized)
                               << createDate;
    QTest::newRow("zero date") << QByteArray("zero.jpg") << "" << int(NameSource::NoDate) << QStringList();
    QTest::newRow("zero, then digitized") << QByteArray("zero-then-digitized.jpg") << "20240203_040506"
                                          << int(NameSource::ExifDigitized) << createDate;
    QTest::newRow("xmp exif:DateTimeOriginal") << QByteArray("xmp-original.jpg") << "20240405_060708"
                                               << int(NameSource::XmpInFile)
                                               << QStringList{QStringLiteral("-XMP-exif:DateTimeOriginal")};
    QTest::newRow("xmp xmp:CreateDate") << QByteArray("xmp-create.png") << "20240405_060709" << int(NameSource::XmpInFile)
                                        << QStringList{QStringLiteral("-XMP-xmp:CreateDate")};
    QTest::newRow("sidecar NAME.EXT.xmp") << QByteArray("whole-name.jpg") << "20240708_091011"
                                          << int(NameSource::XmpSidecar) << QStringList();
    QTest::newRow("sidecar NAME.xmp") << QByteArray("stem.jpg") << "20240708_091012" << int(NameSource::XmpSidecar)
                                      << QStringList();
    const QStringList movie = {QStringLiteral("-api"), QStringLiteral("QuickTimeUTC"), QStringLiteral("-CreateDate")};
    const QString movieName = QDateTime::fromSecsSinceEpoch(movieTaken).toLocalTime().toString(namePattern);
    for (const char *name : {"clip.mp4", "clip.mov", "clip.3gp"})
        QTest::newRow(name) << QByteArray(name) << movieName << int(NameSource::MovieHeader) << movie;
    QTest::newRow("no date") << QByteArray("nodate.png") << "" << int(NameSource::NoDate) << QStringList();
    QTest::newRow("not a picture") << QByteArray("notes.txt") << "" << int(NameSource::NoDate) << QStringList();
}

void TestDateReader::formats()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, expected);
    QFETCH(int, source);
    QFETCH(QStringList, exiftool);
    const DateReading reading = readDateTaken(file(name));
    QCOMPARE(nameOf(reading), expected);
    QCOMPARE(int(reading.source), source);
    // -s3 prints the bare value and -d formats it like namePattern, so exiftool's output must
    // equal the expected name exactly.
    if (!exiftool.isEmpty()) {
        const QStringList arguments = QStringList{QStringLiteral("-s3"), QStringLiteral("-d"), QStringLiteral("%Y%m%d_%H%M%S")}
                                      + exiftool + QStringList{QFile::decodeName(file(name))};
        QCOMPARE(QString::fromUtf8(runTool(QStringLiteral("exiftool"), arguments)), expected);
    }
    // Every photo. and raw. row carries the original tags, so taken is set here and holds the .25
    // seconds.
    if (name.startsWith("photo.") || name.startsWith("raw.")) {
        QCOMPARE(reading.model, QByteArray("Test Cam"));
        QCOMPARE(reading.taken->nanoseconds, 250000000);
    }
    // exiftool reads the sidecar itself. -XMP:all prints every value, one per line, so the
    // expected name only has to be among them.
    if (source == int(NameSource::XmpSidecar)) {
        QCOMPARE(reading.model, QByteArray("Sidecar Cam"));
        const QByteArray sidecar = name == "stem.jpg" ? file("stem.xmp") : file(name) + ".xmp";
        const QStringList arguments = {QStringLiteral("-s3"), QStringLiteral("-d"), QStringLiteral("%Y%m%d_%H%M%S"),
                                       QStringLiteral("-XMP:all"), QFile::decodeName(sidecar)};
        QVERIFY(runTool(QStringLiteral("exiftool"), arguments).contains(expected.toUtf8()));
    }
    // The fallback of last resort: the modification time, when the user asks for it.
    if (expected.isEmpty())
        QCOMPARE(nameOf(reading, true), QDateTime::fromSecsSinceEpoch(modifiedAt).toString(namePattern));
}

// Reads the HEIF-family pictures through readHeifExifDate directly, expecting the same date and
// model that formats gets. A JPEG with the same tags gives no date through this path.
void TestDateReader::heifExifThroughLibheif()
{
    for (const char *name : {"photo.heic", "photo.avif"}) {
        const EmbeddedDate date = readHeifExifDate(file(name));
        QVERIFY2(date.taken, name);
        QCOMPARE(formatDateName(namePattern, *date.taken), QStringLiteral("20240102_030405"));
        QCOMPARE(date.model, QByteArray("Test Cam"));
    }
    QVERIFY(!readHeifExifDate(file("photo.jpg")).taken);
}

// Names follow sub-second order, not name order. 00 (burst_4) keeps the bare name, then 20
// (burst_2) gets _1, 40 (burst_5) gets _2, 60 (burst_3) gets _3 and 80 (burst_1) gets _4.
void TestDateReader::burstThroughFiles()
{
    // Five frames of one second whose sub-seconds run against the order of their names.
    const char *subSeconds[] = {"80", "20", "60", "00", "40"};
    PathList paths;
    for (int i = 0; i < 5; ++i) {
        const QByteArray path = file("burst_") + QByteArray::number(i + 1) + ".jpg";
        drawPicture(path);
        writeTags(path, {QStringLiteral("-DateTimeOriginal=2024:08:09 10:11:12"),
                         QStringLiteral("-SubSecTimeOriginal=%1").arg(QLatin1String(subSeconds[i]))});
        paths.append(path);
    }
    FileTable table;
    table.fillGrid(paths);
    // Default options are used. A taken count of 5 shows that every row was named from its own
    // date taken.
    const DateNamingCounts counts = nameRowsByDate(table, readDatesTaken(paths), {});
    QCOMPARE(counts.taken, 5);
    QCOMPARE(newNames(table),
             (QByteArrayList{"20240809_101112_4", "20240809_101112_1", "20240809_101112_3", "20240809_101112",
                             "20240809_101112_2"}));
}

// Content and modification time, down to nanoseconds, must be unchanged after a read. Access time
// is not compared, as reading may update it.
void TestDateReader::readingChangesNothing()
{
    const QByteArray path = file("photo.jpg");
    struct stat before, after;
    QCOMPARE(::stat(path.constData(), &before), 0);
    const QByteArray content = readFile(path);
    readDateTaken(path);
    QCOMPARE(::stat(path.constData(), &after), 0);
    QCOMPARE(readFile(path), content);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

void TestDateReader::notRegularFiles()
{
    // A pipe nobody writes to would block a reader that opened it; a device is never opened.
    const QByteArray fifo = file("pipe.jpg");
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    for (const QByteArray &path : {fifo, QByteArray("/dev/zero"), QFile::encodeName(m_tree.path()), file("missing.jpg"), QByteArray()}) {
        const DateReading reading = readDateTaken(path);
        // Not even the modification time may come back, so none of these paths can take the
        // fallback name.
        QVERIFY2(!reading.taken && !reading.modified, path.constData());
    }
    ::unlink(fifo.constData());
}

// Every damaged copy is written over damaged.jpg and read in turn. The reader may give no date,
// but any date it gives must be the original one.
void TestDateReader::damagedExif()
{
    const QByteArray good = readFile(file("photo.jpg"));
    const qsizetype exif = good.indexOf("Exif\0\0");
    QVERIFY(exif > 0);
    // The TIFF header starts right after the six-byte Exif marker.
    const qsizetype tiff = exif + 6;
    QList<QByteArray> damaged;
    // Copies cut after every third byte, from empty to just short of the whole file.
    for (qsizetype length = 0; length < good.size(); length += 3)
        damaged.append(good.left(length));
    // The first directory's entry count, its offset, and an entry's value offset pointing far away.
    for (qsizetype at : {tiff + 8, tiff + 9, tiff + 4, tiff + 5, tiff + 18, tiff + 19}) {
        // Each chosen byte is set to zero, 0x7f and 0xff in turn, one change per copy.
        for (char value : {'\0', '\x7f', '\xff'}) {
            QByteArray bytes = good;
            bytes[at] = value;
            damaged.append(bytes);
        }
    }
    QByteArray segmentTooLong = good;
    segmentTooLong[exif - 4] = '\xff'; // the APP1 length
    segmentTooLong[exif - 3] = '\xff';
    damaged.append(segmentTooLong);
    for (qsizetype i = 0; i < damaged.size(); ++i) {
        const QByteArray path = file("damaged.jpg");
        writeFile(path, damaged[i]);
        const DateReading reading = readDateTaken(path);
        if (reading.taken)
            QCOMPARE(nameOf(reading), QStringLiteral("20240102_030405"));
    }
}

// Only files and processes are involved, so no widget application is created.
QTEST_GUILESS_MAIN(TestDateReader)
#include "tst_datereader.moc"
