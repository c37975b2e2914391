/*
 * Feeds the .xls reader damaged workbooks and requires each one, through readsOrFailsCleanly, to
 * read every sheet or end in a WorkbookError. Whole files (fixtures, or sampleBook written to
 * disk) are cut short or have random bytes flipped and go to disk unchanged through writeBytes, so
 * the OLE2 container is damaged as well. Record-level damage is done on the bare BIFF stream,
 * which writeStream wraps in a fresh container so the damage gets past the container and reaches
 * the record reader. The anonymous-namespace helpers walk that stream as 4-byte headers (two-byte
 * id, two-byte little-endian length) each followed by its body. Every case reuses the same file
 * names in m_dir, so each read sees only the latest bytes.
 */
#include "biffwriter.h"
#include "workbook/readers.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace zorvane::workbook;
using namespace zorvane::test;

// Damaged .xls files: every one must open and read completely or fail with a WorkbookError; none
// may crash, hang or read out of bounds (the sanitizer build runs this test too).
class TestXlsDamage : public QObject
{
    Q_OBJECT

private slots:
    void truncatedFiles_data();
    void truncatedFiles();
    void flippedBytes_data();
    void flippedBytes();
    void lyingRecordLengths();
    void lyingCountsAndOffsets_data();
    void lyingCountsAndOffsets();

private:
    // Opens path and reads every sheet; false when something other than a WorkbookError escaped.
    bool readsOrFailsCleanly(const QString &path);
    // Writes the whole file as given, container and all, over the same damaged.xls each time.
    QString writeBytes(const QByteArray &bytes);
    // Wraps a BIFF stream in a valid OLE2 container, so only the records are damaged.
    QString writeStream(const QByteArray &stream);

    // Holds the damaged files; each call overwrites the previous one.
    QTemporaryDir m_dir;
};

namespace {

// A missing fixture ends the whole run through qFatal instead of failing one row.
QByteArray fixtureBytes(const char *name)
{
    QFile file(QStringLiteral(ZORVANE_TEST_DATA "/workbooks/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", name);
    return file.readAll();
}

// A workbook with every kind of record the reader knows, its strings split across CONTINUE records.
BiffBook sampleBook()
{
    BiffBook book;
    // A small piece size forces the long texts below to be split across several CONTINUE records.
    book.setSstPieceSize(60);
    const int date = book.formatXf(u"yyyy-mm-dd"_qs);
    book.addSheet(u"对应表"_qs);
    book.text(0, 0, u"原文件名"_qs);
    book.text(0, 1, u"新文件名 with a longer latin title"_qs);
    for (int row = 1; row < 6; ++row) {
        book.text(row, 0, QStringLiteral("IMG_%1").arg(row, 4, 10, QChar(u'0')));
        book.text(row, 1, u"春游"_qs.repeated(row * 3));
    }
    book.rk(6, 0, 1001);
    book.number(6, 1, 45366, date);
    book.mulRk(7, 0, {1, 2, 3});
    book.boolean(8, 0, true);
    book.error(8, 1, 0x07);
    book.formulaText(9, 0, u"结果很长"_qs.repeated(10), 20);
    book.formulaNumber(9, 1, 2.5);
    book.label(10, 0, u"inline"_qs);
    book.richText(10, 1, u"ふりがな付き"_qs, 3, 90);
    book.blank(11, 3);
    book.addSheet(u"second"_qs);
    book.text(0, 0, u"x"_qs);
    return book;
}

// Offsets of the records of a stream.
std::vector<qsizetype> recordOffsets(const QByteArray &stream)
{
    std::vector<qsizetype> offsets;
    // Stops once fewer than 4 header bytes remain. A record at 0 with length 8 puts the next one
    // at 12; a last record whose length runs past the end still gets its offset.
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        offsets.push_back(at);
        at += 4 + (quint8(stream[at + 2]) | (quint8(stream[at + 3]) << 8));
    }
    return offsets;
}

int recordId(const QByteArray &stream, qsizetype offset)
{
    return quint8(stream[offset]) | (quint8(stream[offset + 1]) << 8);
}

void putU16(QByteArray &bytes, qsizetype at, int value)
{
    // Writes past the end are dropped silently, so a field that would lie beyond the stream leaves
    // the bytes unchanged.
    if (at + 2 <= bytes.size()) {
        bytes[at] = char(value & 0xFF);
        bytes[at + 1] = char((value >> 8) & 0xFF);
    }
}

void putU32(QByteArray &bytes, qsizetype at, quint32 value)
{
    // Little-endian: the low 16 bits go first, the high 16 bits two bytes later.
    putU16(bytes, at, int(value & 0xFFFF));
    putU16(bytes, at + 2, int(value >> 16));
}

qsizetype firstRecord(const QByteArray &stream, int id)
{
    for (qsizetype at : recordOffsets(stream)) {
        if (recordId(stream, at) == id)
            return at;
    }
    // qFatal does not return, so a stream without the record ends the run instead of yielding an
    // offset.
    qFatal("no record %x", id);
}

} // namespace

bool TestXlsDamage::readsOrFailsCleanly(const QString &path)
{
    try {
        const auto book = openXlsWorkbook(path);
        // Each sheet is read on its own so that a failure in one still lets the reader be tried on
        // the rest.
        for (int i = 0; i < book->sheetNames().size(); ++i) {
            try {
                book->readSheet(i);
            } catch (const WorkbookError &) {
                // one damaged sheet; the others may still read
            }
        }
        return true;
    } catch (const WorkbookError &) {
        // Failing to open at all is an accepted outcome; only exceptions of any other type count
        // as a failure.
        return true;
    } catch (...) {
        return false;
    }
}

QString TestXlsDamage::writeBytes(const QByteArray &bytes)
{
    const QString path = m_dir.filePath(u"damaged.xls"_qs);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString TestXlsDamage::writeStream(const QByteArray &stream)
{
    const QString path = m_dir.filePath(u"damaged-stream.xls"_qs);
    if (!writeOle2(path, stream))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestXlsDamage::truncatedFiles_data()
{
    QTest::addColumn<QByteArray>("whole");
    QTest::newRow("LibreOffice") << fixtureBytes("full.xls");
    QTest::newRow("xlwt, continued strings") << fixtureBytes("xlwt.xls");
    const QString path = m_dir.filePath(u"sample.xls"_qs);
    // Built at data time, so the generated workbook is damaged the same ways as the two fixtures.
    QVERIFY(writeOle2(path, sampleBook().stream()));
    QFile sample(path);
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QTest::newRow("every record kind") << sample.readAll();
}

void TestXlsDamage::truncatedFiles()
{
    QFETCH(QByteArray, whole);
    // About 150 prefixes per file: a 30000-byte file gives step 200 and sizes 0, 200, …, 29800.
    // The empty file is included.
    const qsizetype step = std::max<qsizetype>(1, whole.size() / 150);
    for (qsizetype size = 0; size < whole.size(); size += step)
        QVERIFY2(readsOrFailsCleanly(writeBytes(whole.left(size))), qPrintable(QString::number(size)));
    // The last 16 bytes are cut one at a time, since the end of the last record is missed by the
    // coarse steps.
    for (qsizetype cut = 1; cut <= 16; ++cut)
        QVERIFY(readsOrFailsCleanly(writeBytes(whole.left(whole.size() - cut))));
}

void TestXlsDamage::flippedBytes_data()
{
    truncatedFiles_data();
}

void TestXlsDamage::flippedBytes()
{
    QFETCH(QByteArray, whole);
    // A fixed seed makes every run flip the same bytes, so a failing round number can be replayed.
    QRandomGenerator random(20261213);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = whole;
        const int flips = 1 + int(random.bounded(8));
        for (int i = 0; i < flips; ++i)
            bytes[random.bounded(int(bytes.size()))] ^= char(1 + random.bounded(255));
        QVERIFY2(readsOrFailsCleanly(writeBytes(bytes)), qPrintable(QString::number(round)));
    }
}

// Every record of a valid container given a length that lies: zero, one short, one long, longest.
void TestXlsDamage::lyingRecordLengths()
{
    const QByteArray stream = sampleBook().stream();
    for (qsizetype at : recordOffsets(stream)) {
        const int length = quint8(stream[at + 2]) | (quint8(stream[at + 3]) << 8);
        for (int lie : {0, length - 1, length + 1, 0xFFFF}) {
            // A zero-length record makes length - 1 negative; that case is skipped, as 0 is tried
            // already.
            if (lie < 0)
                continue;
            QByteArray damaged = stream;
            // Only the length field at bytes 2 and 3 of the header is changed; the body stays as
            // it was, so the stream misaligns from here on.
            putU16(damaged, at + 2, lie);
            QVERIFY2(readsOrFailsCleanly(writeStream(damaged)),
                     qPrintable(QStringLiteral("record %1 at %2, length %3").arg(recordId(stream, at), 0, 16).arg(at).arg(lie)));
        }
    }
}

void TestXlsDamage::lyingCountsAndOffsets_data()
{
    QTest::addColumn<QByteArray>("stream");
    const QByteArray stream = sampleBook().stream();
    // Copies the clean stream and overwrites one field of the first record with the given id;
    // fieldOffset counts from the start of the body, past the 4-byte header, and wide selects a
    // 32-bit instead of a 16-bit write.
    auto variant = [&](const char *name, int recordIdToChange, qsizetype fieldOffset, quint32 value, bool wide) {
        QByteArray damaged = stream;
        const qsizetype at = firstRecord(stream, recordIdToChange) + 4 + fieldOffset;
        if (wide)
            putU32(damaged, at, value);
        else
            putU16(damaged, at, int(value));
        QTest::newRow(name) << damaged;
    };
    variant("string table count huge", 0x00FC, 4, 0xFFFFFFFF, true);
    variant("string table count zero", 0x00FC, 4, 0, true);
    variant("first string longer than the table", 0x00FC, 8, 0xFFFF, false);
    variant("string index past the table", 0x00FD, 6, 0x7FFFFFFF, true);
    variant("sheet offset past the end", 0x0085, 0, 0x7FFFFFF0, true);
    variant("sheet offset zero (the workbook part)", 0x0085, 0, 0, true);
    variant("sheet offset inside a record", 0x0085, 0, 7, true);
    variant("sheet name longer than its record", 0x0085, 6, 0xFF, false);
    variant("column past 255", 0x027E, 2, 0xFFFF, false);
    variant("row 65535", 0x027E, 0, 0xFFFF, false);
    variant("MULRK columns run past 255", 0x00BD, 2, 0xFF, false);
    variant("XF index far past the formats", 0x0203, 4, 0xFFFF, false);
    variant("format code longer than its record", 0x041E, 2, 0xFFFF, false);
    variant("formula text longer than its records", 0x0207, 0, 0xFFFF, false);
    variant("label longer than its record", 0x0204, 6, 0xFFFF, false);

    // A sheet that declares every row and column of the format before one small cell.
    QByteArray huge = stream;
    const std::vector<qsizetype> offsets = recordOffsets(stream);
    // The search starts at the second record, so the first record of the stream is not taken for
    // the sheet's own 0x0809 record.
    const qsizetype sheetBof = *std::find_if(offsets.begin() + 1, offsets.end(),
                                             [&](qsizetype at) { return recordId(stream, at) == 0x0809; });
    // Skips the 4-byte header and 16 bytes of body of that record, so the inserted record becomes
    // the sheet's second.
    const qsizetype afterBof = sheetBof + 4 + 16;
    // The inserted record is 4 header bytes plus a 14-byte body (4 + 4 + 2 + 2 + 2), which is
    // where the 18 added below comes from.
    huge.insert(afterBof, biffRecord(0x0200, BiffBytes().u32(0).u32(0xFFFFFFFF).u16(0).u16(0xFFFF).u16(0).bytes()));
    // The sheet entries point past the insert now; keep them right.
    for (qsizetype at : recordOffsets(huge)) {
        // The sheet entries hold 32-bit stream offsets in the first four bytes of their bodies;
        // any pointing at or past the insert would now land 18 bytes early.
        if (recordId(huge, at) == 0x0085) {
            const quint32 offset = quint8(huge[at + 4]) | (quint8(huge[at + 5]) << 8) | (quint8(huge[at + 6]) << 16)
                | (quint32(quint8(huge[at + 7])) << 24);
            if (offset >= afterBof)
                putU32(huge, at + 4, offset + 4 + 14);
        }
    }
    QTest::newRow("huge declared dimensions") << huge;
}

void TestXlsDamage::lyingCountsAndOffsets()
{
    QFETCH(QByteArray, stream);
    QVERIFY(readsOrFailsCleanly(writeStream(stream)));
}

QTEST_GUILESS_MAIN(TestXlsDamage)
#include "tst_xlsdamage.moc"
