// Naming by date taken without files: date texts, the pattern, the time shift, bursts, the sort.
#include "list/filetable.h"
#include "list/filetablemodel.h"
#include "naming/datenaming.h"
#include "testhelpers.h"

#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace zorvane;

namespace {

// The date and time are read as the local wall clock; nanoseconds is set afterwards so tests can
// order frames within one second.
TakenTime at(int year, int month, int day, int hour, int minute, int second, qint32 nanoseconds = 0)
{
    TakenTime taken = TakenTime::fromWallClock(QDate(year, month, day), QTime(hour, minute, second));
    taken.nanoseconds = nanoseconds;
    return taken;
}

// An empty model stands for a photo with no camera recorded.
DateReading exifReading(const TakenTime &taken, const QByteArray &model = {})
{
    DateReading reading;
    reading.taken = taken;
    reading.source = NameSource::ExifOriginal;
    reading.model = model;
    return reading;
}

// Every row sits in the same folder, so equal dates in rows with the same extension count as one
// burst; each reading belongs to the row at the same index.
FileTable tableOf(const QByteArrayList &fileNames)
{
    PathList paths;
    for (const QByteArray &name : fileNames)
        paths.append("/photos/" + name);
    FileTable table;
    table.fillGrid(paths);
    return table;
}

QString nameOf(const QString &pattern, const TakenTime &taken)
{
    return formatDateName(pattern, taken);
}

} // namespace

class TestDateNaming : public QObject
{
    Q_OBJECT

private slots:
    void exifDates_data();
    void exifDates();
    void xmpDates_data();
    void xmpDates();
    void subSeconds();
    void pattern_data();
    void pattern();
    void patternProblems_data();
    void patternProblems();
    void timeShift_data();
    void timeShift();
    void shiftAcrossMonthEndAndDaylightSaving();
    void shiftForOneModel();
    void burstOfFive();
    void burstsApartByFolderAndExtension();
    void noDateAndModificationTime();
    void sortByDateTaken();
    void sourceInToolTip();
    void cameraModelsOnce();
};

void TestDateNaming::exifDates_data()
{
    QTest::addColumn<QByteArray>("text");
    // An empty expected value means the text must give no date at all.
    QTest::addColumn<QString>("expected"); // empty: no date

    QTest::newRow("plain") << QByteArray("2024:01:02 03:04:05") << "20240102_030405";
    // The 20-byte array keeps the NUL that ends Exif text fields; a trailing NUL or blank is
    // accepted, but other text after the time ("PM") is not.
    QTest::newRow("trailing NUL") << QByteArray("2024:01:02 03:04:05\0", 20) << "20240102_030405";
    QTest::newRow("trailing blank") << QByteArray("2024:01:02 03:04:05 ") << "20240102_030405";
    QTest::newRow("dashes and T") << QByteArray("2024-01-02T03:04:05") << "20240102_030405";
    QTest::newRow("leap day") << QByteArray("2024:02:29 23:59:59") << "20240229_235959";
    // All-zero and all-blank fields stand for an unknown date and give no date.
    QTest::newRow("zeros") << QByteArray("0000:00:00 00:00:00") << "";
    QTest::newRow("blanks") << QByteArray("    :  :     :  :  ") << "";
    QTest::newRow("empty") << QByteArray("") << "";
    QTest::newRow("month 13") << QByteArray("2024:13:02 03:04:05") << "";
    QTest::newRow("no leap day") << QByteArray("2023:02:29 03:04:05") << "";
    QTest::newRow("hour 24") << QByteArray("2024:01:02 24:00:00") << "";
    QTest::newRow("no seconds") << QByteArray("2024:01:02 03:04") << "";
    QTest::newRow("cut short") << QByteArray("2024:01:0") << "";
    QTest::newRow("text after") << QByteArray("2024:01:02 03:04:05 PM") << "";
    QTest::newRow("sign in a field") << QByteArray("2024:-1:02 03:04:05") << "";
}

void TestDateNaming::exifDates()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    const std::optional<TakenTime> taken = parseExifDateTime(text);
    // Turns the parsed date into text with the default pattern, so the date fields are checked
    // without looking inside TakenTime.
    QCOMPARE(taken ? nameOf(QStringLiteral("yyyyMMdd_HHmmss"), *taken) : QString(), expected);
}

void TestDateNaming::xmpDates_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("milliseconds");

    QTest::newRow("seconds") << QByteArray("2024-01-02T03:04:05") << "20240102_030405" << 0;
    // The fraction .25 becomes 250 ms, kept as nanoseconds. The zone offset does not change the
    // name: 03:04:05+08:00 still gives 030405, the clock as written.
    QTest::newRow("fraction and zone") << QByteArray("2024-01-02T03:04:05.25+08:00") << "20240102_030405" << 250;
    QTest::newRow("Z") << QByteArray("2024-01-02T03:04:05Z") << "20240102_030405" << 0;
    // A time without seconds reads as second 00, and the zone that follows is still taken.
    QTest::newRow("minutes only") << QByteArray("2024-01-02T03:04-05:00") << "20240102_030400" << 0;
    QTest::newRow("date only") << QByteArray("2024-01-02") << "" << 0;
    QTest::newRow("month 13") << QByteArray("2024-13-02T03:04:05") << "" << 0;
    QTest::newRow("bad zone") << QByteArray("2024-01-02T03:04:05+8") << "" << 0;
    // Unlike parseExifDateTime, which accepts dashes and T, the XMP reader refuses the Exif colon
    // form.
    QTest::newRow("exif form") << QByteArray("2024:01:02 03:04:05") << "" << 0;
}

void TestDateNaming::xmpDates()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    QFETCH(int, milliseconds);
    const std::optional<TakenTime> taken = parseXmpDateTime(text);
    QCOMPARE(taken ? nameOf(QStringLiteral("yyyyMMdd_HHmmss"), *taken) : QString(), expected);
    if (taken)
        QCOMPARE(taken->nanoseconds, milliseconds * 1000000);
}

void TestDateNaming::subSeconds()
{
    // The digits are the part after the decimal point: "5" is 0.5 s and "05" is 0.05 s. Digits
    // past nine are dropped, a trailing blank is ignored, and empty text or a non-digit start
    // gives 0.
    QCOMPARE(parseSubSeconds("5"), 500000000);
    QCOMPARE(parseSubSeconds("05"), 50000000);
    QCOMPARE(parseSubSeconds("123456789123"), 123456789);
    QCOMPARE(parseSubSeconds("12 "), 120000000);
    QCOMPARE(parseSubSeconds(""), 0);
    QCOMPARE(parseSubSeconds("x1"), 0);
}

void TestDateNaming::pattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    // Every row formats 2024-03-05 07:08:09 (see pattern()).
    QTest::newRow("default") << "yyyyMMdd_HHmmss" << "20240305_070809";
    QTest::newRow("short fields") << "yy-M-d H" << "24-3-5 7";
    QTest::newRow("literal text") << "IMG_yyyy年MM月dd日" << "IMG_2024年03月05日";
    // Five y's stay as written, while "MMM" becomes "033", which is MM followed by a single M; ddd
    // gives "055" the same way.
    QTest::newRow("odd counts") << "yyyyy MMM ddd" << "yyyyy 033 055";
    // Letters joined to other letters stay literal: "IMGyyyy" and the d in "date" are kept, while
    // HHmm after the underscore is filled in.
    QTest::newRow("words with other letters stay") << "IMGyyyy date_HHmm" << "IMGyyyy date_0708";
    QTest::newRow("lone m and s stay") << "m s HH.mm.ss" << "m s 07.08.09";
    QTest::newRow("no fields") << "photo" << "photo";
}

void TestDateNaming::pattern()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(nameOf(pattern, at(2024, 3, 5, 7, 8, 9)), expected);
}

void TestDateNaming::patternProblems_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("refused");

    QTest::newRow("default") << "yyyyMMdd_HHmmss" << false;
    // Colons and a backslash are accepted; a slash, a NUL character or an empty pattern gives a
    // problem.
    QTest::newRow("colons and backslash") << "HH:mm\\ss" << false;
    QTest::newRow("slash") << "yyyy/MM" << true;
    QTest::newRow("NUL") << QStringLiteral("yyyy") + QChar(0) << true;
    QTest::newRow("empty") << "" << true;
}

void TestDateNaming::patternProblems()
{
    QFETCH(QString, pattern);
    QFETCH(bool, refused);
    QCOMPARE(datePatternProblem(pattern).has_value(), refused);
}

void TestDateNaming::timeShift_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("seconds");

    // An empty text and "0" both mean no shift.
    QTest::newRow("empty") << "" << true << qint64(0);
    QTest::newRow("0") << "0" << true << qint64(0);
    QTest::newRow("default box") << "+0 00:00:00" << true << qint64(0);
    QTest::newRow("hours") << "+02:00:00" << true << qint64(7200);
    QTest::newRow("unsigned") << "00:00:30" << true << qint64(30);
    QTest::newRow("minus") << "-00:30:00" << true << qint64(-1800);
    // The days come first: 1 day 02:03:04 is 86400 + 7200 + 180 + 4 = 93784 seconds.
    QTest::newRow("days") << "+1 02:03:04" << true << qint64(93784);
    QTest::newRow("minus days") << "-365 00:00:00" << true << qint64(-365 * 86400);
    // Outer blanks are ignored and the sign covers the whole value: -(86400 + 1) = -86401.
    QTest::newRow("blanks around") << "  -1 00:00:01 " << true << qint64(-86401);
    // Minutes above 59 or hours above 23 are refused, and so is a time without seconds.
    QTest::newRow("minute 60") << "00:60:00" << false << qint64(0);
    QTest::newRow("hour 24") << "24:00:00" << false << qint64(0);
    QTest::newRow("no seconds") << "01:00" << false << qint64(0);
    QTest::newRow("words") << "one hour" << false << qint64(0);
    QTest::newRow("two signs") << "+-01:00:00" << false << qint64(0);
}

void TestDateNaming::timeShift()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, seconds);
    const std::optional<qint64> shift = parseTimeShift(text);
    QCOMPARE(shift.has_value(), valid);
    if (valid)
        QCOMPARE(*shift, seconds);
}

void TestDateNaming::shiftAcrossMonthEndAndDaylightSaving()
{
    // The shift is clock arithmetic: in Berlin 02:30 on 29 March 2026 never happened on a local
    // clock, yet a camera set an hour behind showed 01:30 then, and the shifted name must say 02:30.
    const QByteArray oldTz = qgetenv("TZ");
    // Sets the process time zone for the local-clock conversions; tzset makes the C library read
    // TZ again, and the old value is put back at the end.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    FileTable table = tableOf({"a.jpg", "b.jpg", "c.jpg"});
    const std::vector<DateReading> readings = {exifReading(at(2026, 1, 31, 23, 30, 0)),
                                               exifReading(at(2026, 3, 29, 1, 30, 0)),
                                               exifReading(at(2024, 2, 28, 23, 0, 0))};
    DateNamingOptions options;
    options.shiftSeconds = *parseTimeShift(QStringLiteral("+01:00:00"));
    nameRowsByDate(table, readings, options);
    // Plus one hour: 31 January 23:30 becomes 1 February 00:30, 01:30 becomes 02:30 on the day of
    // the clock change, and 28 February 2024 23:00 becomes the leap day 29 February 00:00.
    QCOMPARE(test::columnOf(table, ColNewName),
             (QByteArrayList{"20260201_003000", "20260329_023000", "20240229_000000"}));
    options.shiftSeconds = *parseTimeShift(QStringLiteral("-1 00:00:00"));
    nameRowsByDate(table, readings, options);
    // Minus one day moves each date back across month ends the same way: 28 February 2024 23:00
    // becomes 27 February 23:00.
    QCOMPARE(test::columnOf(table, ColNewName),
             (QByteArrayList{"20260130_233000", "20260328_013000", "20240227_230000"}));
    // A movie's UTC time shows on the local clock of its instant: winter, then summer time.
    QCOMPARE(nameOf(QStringLiteral("yyyyMMdd_HHmmss"), TakenTime::fromUtcSeconds(1774747800)), "20260329_033000");
    // These two UTC instants are 3600 s apart, yet their names are two hours apart (01:30 and
    // 03:30) because the local clock jumped forward between them.
    QCOMPARE(nameOf(QStringLiteral("yyyyMMdd_HHmmss"), TakenTime::fromUtcSeconds(1774744200)), "20260329_013000");
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

void TestDateNaming::shiftForOneModel()
{
    FileTable table = tableOf({"canon.jpg", "nikon.jpg", "unknown.jpg"});
    const TakenTime noon = at(2024, 6, 1, 12, 0, 0);
    const std::vector<DateReading> readings = {exifReading(noon, "Canon EOS R6"), exifReading(noon, "NIKON Z 6"),
                                               exifReading(noon)};
    DateNamingOptions options;
    // Only the NIKON row moves back to 11:00. The Canon row and the row without a model stay at
    // noon in the same folder with the same extension, so the later of them gets "_1".
    options.shiftSeconds = -3600;
    options.model = "NIKON Z 6";
    nameRowsByDate(table, readings, options);
    QCOMPARE(test::columnOf(table, ColNewName),
             (QByteArrayList{"20240601_120000", "20240601_110000", "20240601_120000_1"}));
}

void TestDateNaming::burstOfFive()
{
    // Five frames in one second, listed out of shooting order; two share a sub-second and go by old
    // name; a single shot in the next second gets no suffix.
    FileTable table = tableOf({"e.jpg", "a.jpg", "d.jpg", "b.jpg", "c.jpg", "single.jpg"});
    const std::vector<DateReading> readings = {
        exifReading(at(2024, 5, 1, 10, 0, 0, 100000000)), exifReading(at(2024, 5, 1, 10, 0, 0, 900000000)),
        exifReading(at(2024, 5, 1, 10, 0, 0, 0)),         exifReading(at(2024, 5, 1, 10, 0, 0, 500000000)),
        exifReading(at(2024, 5, 1, 10, 0, 0, 500000000)), exifReading(at(2024, 5, 1, 10, 0, 1, 0)),
    };
    // Within the second the order is by sub-second: d at 0, e at 0.1, b and c both at 0.5 (b first
    // by old name), a at 0.9. So d has no suffix and e, b, c, a get _1 to _4.
    nameRowsByDate(table, readings, {});
    QCOMPARE(test::columnOf(table, ColNewName),
             (QByteArrayList{"20240501_100000_1", "20240501_100000_4", "20240501_100000", "20240501_100000_2",
                             "20240501_100000_3", "20240501_100001"}));
}

void TestDateNaming::burstsApartByFolderAndExtension()
{
    PathList paths = {"/a/IMG_1.JPG", "/a/IMG_1.CR2", "/b/IMG_2.JPG"};
    FileTable table;
    table.fillGrid(paths);
    const TakenTime taken = at(2024, 5, 1, 10, 0, 0);
    // All three share one instant, but IMG_1.CR2 differs in extension and IMG_2.JPG in folder, so
    // no row gets a suffix.
    nameRowsByDate(table, {exifReading(taken), exifReading(taken), exifReading(taken)}, {});
    QCOMPARE(test::columnOf(table, ColNewName),
             (QByteArrayList{"20240501_100000", "20240501_100000", "20240501_100000"}));
}

void TestDateNaming::noDateAndModificationTime()
{
    FileTable table = tableOf({"photo.jpg", "scan.png", "notes.txt"});
    // A name already typed in row 1 is cleared when that row gets no date.
    table.setCell(ColNewName, 1, "typed before");
    DateReading modifiedOnly;
    modifiedOnly.modified = at(2023, 12, 31, 23, 59, 59);
    const std::vector<DateReading> readings = {exifReading(at(2024, 1, 1, 0, 0, 0)), modifiedOnly, DateReading{}};

    // By default the modification time is not used, so scan.png counts as having no date, as does
    // notes.txt with an empty reading.
    DateNamingCounts counts = nameRowsByDate(table, readings, {});
    QCOMPARE(test::columnOf(table, ColNewName), (QByteArrayList{"20240101_000000", "", ""}));
    QCOMPARE(dateNamingSummary(counts), QStringLiteral("拍摄时间 1 个, 文件修改时间 0 个, 无日期 2 个"));
    QCOMPARE(table.nameSource(1), NameSource::NoDate);

    DateNamingOptions options;
    options.useModificationTime = true;
    // With useModificationTime, scan.png takes its modification time; notes.txt, which has neither
    // date, still counts as without a date.
    counts = nameRowsByDate(table, readings, options);
    QCOMPARE(test::columnOf(table, ColNewName), (QByteArrayList{"20240101_000000", "20231231_235959", ""}));
    QCOMPARE(dateNamingSummary(counts), QStringLiteral("拍摄时间 1 个, 文件修改时间 1 个, 无日期 1 个"));
    QCOMPARE(table.nameSource(0), NameSource::ExifOriginal);
    QCOMPARE(table.nameSource(1), NameSource::ModificationTime);
}

void TestDateNaming::sortByDateTaken()
{
    FileTable table = tableOf({"late.jpg", "none_b.jpg", "tie_b.jpg", "none_a.jpg", "tie_a.jpg", "early.jpg"});
    const TakenTime noon = at(2024, 1, 1, 12, 0, 0);
    const std::vector<DateReading> readings = {exifReading(at(2024, 1, 2, 0, 0, 0)), DateReading{}, exifReading(noon),
                                               DateReading{}, exifReading(noon), exifReading(at(2023, 1, 1, 0, 0, 0))};
    nameRowsByDate(table, readings, {});
    // dateTakenOrder sorts rows by date taken, ties by old name (tie_a before tie_b), and puts
    // rows without a date last, also by old name; new names move with their rows.
    table.reorder(dateTakenOrder(table, readings, {}));
    QCOMPARE(test::columnOf(table, ColOldName),
             (QByteArrayList{"early", "tie_a", "tie_b", "late", "none_a", "none_b"}));
    // tie_a gets the plain name and tie_b "_1", matching the old-name order used for the tie.
    QCOMPARE(test::columnOf(table, ColNewName),
             (QByteArrayList{"20230101_000000", "20240101_120000", "20240101_120000_1", "20240102_000000", "", ""}));
}

void TestDateNaming::sourceInToolTip()
{
    FileTableModel model;
    model.fillGrid({"/photos/a.jpg", "/photos/b.jpg"});
    DateReading sidecar = exifReading(at(2024, 1, 1, 0, 0, 0));
    sidecar.source = NameSource::XmpSidecar;
    nameRowsByDate(model.table(), {sidecar, DateReading{}}, {});
    QCOMPARE(model.index(0, ColNewName).data(Qt::ToolTipRole).toString(),
             QStringLiteral("名称来源: 拍摄时间 (XMP 附属文件)"));
    QCOMPARE(model.index(1, ColNewName).data(Qt::ToolTipRole).toString(), QStringLiteral("名称来源: 无日期"));
    // Only the new-name column shows where a name came from.
    QVERIFY(model.index(0, ColOldName).data(Qt::ToolTipRole).isNull());
    // A name typed over it no longer came from the date.
    QVERIFY(model.setData(model.index(0, ColNewName), QStringLiteral("typed"), Qt::EditRole));
    QVERIFY(model.index(0, ColNewName).data(Qt::ToolTipRole).isNull());
}

void TestDateNaming::cameraModelsOnce()
{
    const TakenTime noon = at(2024, 1, 1, 12, 0, 0);
    // Each model appears once, in sorted order, and a reading without a model adds nothing.
    QCOMPARE(cameraModels({exifReading(noon, "NIKON Z 6"), exifReading(noon), exifReading(noon, "Canon EOS R6"),
                           exifReading(noon, "NIKON Z 6")}),
             (QByteArrayList{"Canon EOS R6", "NIKON Z 6"}));
}

QTEST_GUILESS_MAIN(TestDateNaming)
#include "tst_datenaming.moc"
