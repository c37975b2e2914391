// Damaged .xlsx and .ods files: every reader call ends with the sheet or a WorkbookError, never a
// crash, a hang or a read out of bounds (this test runs under the sanitizers too).
#include "workbook/workbook.h"
#include "workbookdata.h"
#include "ziptestutil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace zorvane;
using namespace zorvane::test;

namespace {

QByteArray fixtureBytes(const QString &name)
{
    QFile file(workbookFixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Positions of the ZIP records with this signature.
QList<qsizetype> recordsOf(const QByteArray &zip, const char *signature)
{
    QList<qsizetype> found;
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 1))
        found.append(at);
    return found;
}

void putLe32(QByteArray &zip, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4 && at + i < zip.size(); ++i)
        zip[at + i] = char((value >> (8 * i)) & 0xff);
}

} // namespace

class TestZipDamage : public QObject
{
    Q_OBJECT

private slots:
    void damaged_data();
    void damaged();
    void zipBombRefused_data();
    void zipBombRefused();
    void hugeDeclaredSizes_data();
    void hugeDeclaredSizes();
    void paddedPartReadsWhole_data();
    void paddedPartReadsWhole();

private:
    // Opens the file and reads every sheet; returns the error text, empty when all went well.
    QString readAll(const QByteArray &content);
    QTemporaryDir m_dir;
};

QString TestZipDamage::readAll(const QByteArray &content)
{
    const QString path = m_dir.filePath(QStringLiteral("damaged"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return QStringLiteral("cannot write the test file");
    file.close();
    try {
        const auto reader = workbook::openWorkbook(path);
        for (int i = 0; i < reader->sheetNames().size(); ++i)
            reader->readSheet(i);
        return {};
    } catch (const workbook::WorkbookError &error) {
        return error.message().isEmpty() ? QStringLiteral("empty message") : error.message();
    }
}

void TestZipDamage::damaged_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("libreoffice-xlsx") << QStringLiteral("full.xlsx");
    QTest::newRow("openpyxl-xlsx") << QStringLiteral("openpyxl.xlsx");
    QTest::newRow("libreoffice-ods") << QStringLiteral("full.ods");
}

// Truncations, flipped bytes and lying sizes and offsets in the ZIP records. A damaged file that
// still reads is fine (a flipped byte in a file name's text changes only that text); any other
// outcome than a sheet or a WorkbookError fails the test by crashing it.
void TestZipDamage::damaged()
{
    QFETCH(QString, fixture);
    const QByteArray good = fixtureBytes(fixture);
    QVERIFY(!good.isEmpty());
    QCOMPARE(readAll(good), QString());

    int refused = 0;
    const qsizetype tail = good.size() - 120; // the central directory and its end record
    for (qsizetype length = 0; length < good.size(); length += length < tail ? 211 : 2)
        refused += !readAll(good.left(length)).isEmpty();
    QVERIFY(refused > 0);

    for (qsizetype at = 0; at < good.size(); at += at < tail ? 101 : 5) {
        QByteArray flipped = good;
        flipped[at] = char(flipped[at] ^ 0xff);
        readAll(flipped);
        flipped[at] = char(good[at] ^ 0x01);
        readAll(flipped);
    }

    // Local headers: compressed and uncompressed size at 18 and 22; central directory entries:
    // sizes at 20 and 24, local header offset at 42; end record: entry count, size and offset.
    const quint32 lies[] = {0, 1, 0x7fffffff, 0xffffffff};
    for (const qsizetype record : recordsOf(good, "PK\x03\x04"))
        for (const int field : {18, 22})
            for (const quint32 lie : lies) {
                QByteArray lying = good;
                putLe32(lying, record + field, lie);
                readAll(lying);
            }
    for (const qsizetype record : recordsOf(good, "PK\x01\x02"))
        for (const int field : {20, 24, 42})
            for (const quint32 lie : lies) {
                QByteArray lying = good;
                putLe32(lying, record + field, lie);
                readAll(lying);
            }
    for (const qsizetype record : recordsOf(good, "PK\x05\x06"))
        for (const int field : {8, 12, 16})
            for (const quint32 lie : lies) {
                QByteArray lying = good;
                putLe32(lying, record + field, lie);
                readAll(lying);
            }
}

void TestZipDamage::zipBombRefused_data()
{
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<QByteArray>("bombed");
    QTest::newRow("xlsx-sheet") << xlsxMembers("<row><c><v>1</v></c></row>") << QByteArray("xl/worksheets/sheet1.xml");
    QTest::newRow("xlsx-shared-strings") << xlsxMembers("<row><c t=\"s\"><v>0</v></c></row>", "<si><t>a</t></si>")
                                         << QByteArray("xl/sharedStrings.xml");
    QTest::newRow("ods-content") << odsMembers("<table:table table:name=\"a\"/>") << QByteArray("content.xml");
}

// A member that inflates beyond a gigabyte is refused before it is inflated, with a message that
// says so.
void TestZipDamage::zipBombRefused()
{
    QFETCH(QList<ZipMember>, members);
    QFETCH(QByteArray, bombed);
    const QByteArray bomb = zipBomb(members, bombed, (qint64(1) << 30) + (qint64(1) << 26));
    QVERIFY(bomb.size() < 2 * 1024 * 1024);
    const QString error = readAll(bomb);
    QVERIFY2(error.contains(QString::fromUtf8(bombed)) && error.contains(QStringLiteral("ZIP 炸弹")), qPrintable(error));
}

void TestZipDamage::paddedPartReadsWhole_data()
{
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QByteArray>("padAfter"); // the padding goes after the first of these
    QByteArray rows;
    for (int row = 1; row <= 200; ++row)
        rows += "<row r=\"" + QByteArray::number(row) + "\"><c t=\"inlineStr\"><is><t>IMG_" + QByteArray::number(row)
                + "</t></is></c></row>";
    QTest::newRow("xlsx-sheet") << xlsxMembers(rows) << QByteArray("xl/worksheets/sheet1.xml")
                                << QByteArray("<row r=\"101\">");
    QByteArray tableRows;
    for (int row = 1; row <= 200; ++row)
        tableRows += "<table:table-row><table:table-cell><text:p>IMG_" + QByteArray::number(row)
                     + "</text:p></table:table-cell></table:table-row>";
    QTest::newRow("ods-content") << odsMembers("<table:table table:name=\"a\">" + tableRows + "</table:table>")
                                 << QByteArray("content.xml") << QByteArray("<table:table-row><table:table-cell><text:p>IMG_101<");
}

// A real sheet padded with blanks to nearly a gigabyte, from a file of about a megabyte: the sheet
// is read whole, every real cell after the padding included, never cut short at it.
void TestZipDamage::paddedPartReadsWhole()
{
    QFETCH(QList<ZipMember>, members);
    QFETCH(QByteArray, part);
    QFETCH(QByteArray, padAfter);
    const auto content = std::find_if(members.cbegin(), members.cend(), [&](const ZipMember &m) { return m.first == part; });
    QVERIFY(content != members.cend());
    const QByteArray padded = zipPadded(members, part, content->second.indexOf(padAfter), qint64(950) << 20);
    QVERIFY(padded.size() < 2 * 1024 * 1024);
    const QString path = m_dir.filePath(QStringLiteral("padded"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(padded) == padded.size());
    file.close();
    const workbook::Sheet sheet = workbook::openWorkbook(path)->readSheet(0);
    QCOMPARE(sheet.titles, QStringList{u"IMG_1"_qs});
    QCOMPARE(int(sheet.rows.size()), 199);
    QCOMPARE(sheet.cell(99, 0), u"IMG_101"_qs);
    QCOMPARE(sheet.cell(198, 0), u"IMG_200"_qs);
}

void TestZipDamage::hugeDeclaredSizes_data()
{
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<bool>("readable");
    const QByteArray huge = "2147483647000";
    QTest::newRow("xlsx/dimension-only")
        << xlsxMembers("<row r=\"1\" spans=\"1:16384\"><c r=\"A1\"><v>1</v></c></row>"
                       "<row r=\"1048576\" spans=\"1:16384\"><c r=\"XFD1048576\" s=\"0\"/></row>")
        << true;
    // One cell, even the grid's last: a legal sheet, counted by the cells it holds.
    QTest::newRow("xlsx/last-cell-of-the-grid")
        << xlsxMembers("<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>") << true;
    QTest::newRow("xlsx/beyond-the-grid") << xlsxMembers("<row r=\"" + huge + "\"><c r=\"A1\"><v>1</v></c></row>") << false;
    QTest::newRow("xlsx/column-beyond-the-grid") << xlsxMembers("<row><c r=\"ZZZZ1\"><v>1</v></c></row>") << false;
    QTest::newRow("xlsx/shared-string-counts")
        << xlsxMembers("<row><c t=\"s\"><v>" + huge + "</v></c></row>", "<si><t>a</t></si>")
        << false;
    QList<ZipMember> lyingCount = xlsxMembers("<row><c t=\"s\"><v>0</v></c></row>", "<si><t>a</t></si>");
    lyingCount[5].second.replace("<sst ", "<sst uniqueCount=\"2000000000\" count=\"2000000000\" ");
    QTest::newRow("xlsx/shared-string-declared-count") << lyingCount << true;
    QTest::newRow("ods/empty-rows-and-columns")
        << odsMembers("<table:table table:name=\"a\"><table:table-row table:number-rows-repeated=\"" + huge
                      + "\"><table:table-cell table:number-columns-repeated=\"" + huge + "\"/></table:table-row></table:table>")
        << true;
    QTest::newRow("ods/repeated-rows-with-text")
        << odsMembers("<table:table table:name=\"a\"><table:table-row table:number-rows-repeated=\"" + huge
                      + "\"><table:table-cell><text:p>x</text:p></table:table-cell></table:table-row></table:table>")
        << false;
    QTest::newRow("ods/repeated-columns-with-text")
        << odsMembers("<table:table table:name=\"a\"><table:table-row><table:table-cell table:number-columns-repeated=\"" + huge
                      + "\"><text:p>x</text:p></table:table-cell></table:table-row></table:table>")
        << false;
    QTest::newRow("ods/text-after-a-billion-empty-rows")
        << odsMembers("<table:table table:name=\"a\"><table:table-row table:number-rows-repeated=\"1000000000\"><table:table-cell/>"
                      "</table:table-row><table:table-row><table:table-cell><text:p>x</text:p></table:table-cell></table:table-row></table:table>")
        << false;
    QTest::newRow("ods/repeated-blanks")
        << odsMembers("<table:table table:name=\"a\"><table:table-row><table:table-cell><text:p><text:s text:c=\"" + huge
                      + "\"/></text:p></table:table-cell></table:table-row></table:table>")
        << true;
}

// Counts a file declares are not trusted: what holds nothing costs nothing, and a sheet that
// would not fit in memory is refused with a message.
void TestZipDamage::hugeDeclaredSizes()
{
    QFETCH(QList<ZipMember>, members);
    QFETCH(bool, readable);
    const QString error = readAll(zipArchive(members));
    QVERIFY2(error.isEmpty() == readable, qPrintable(error));
}

QTEST_GUILESS_MAIN(TestZipDamage)
#include "tst_zipdamage.moc"
