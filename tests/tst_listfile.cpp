/*
 * Tests the list file format. Each name field is written in an escaped text form that must read
 * back to its exact bytes. A whole table written by listFileText must read back cell for cell
 * through readListFileText. Malformed or damaged text must be refused without touching the target
 * table, and readListFileText returns an empty optional on success and an error value otherwise.
 */
#include "list/displayname.h"
#include "list/listfile.h"

#include <QRandomGenerator>
#include <QTest>

using namespace zorvane;

class TestListFile : public QObject
{
    Q_OBJECT

private slots:
    void fieldsRoundTripAnyBytes_data();
    void fieldsRoundTripAnyBytes();
    void listRoundTrip();
    void everyResultReadsBack();
    void malformedFiles_data();
    void malformedFiles();
    void damagedFilesNeverCrash();
};

void TestListFile::fieldsRoundTripAnyBytes_data()
{
    // Each row pairs raw name bytes with the exact text exactName must produce: bytes that are not
    // valid UTF-8 become \xHH escapes, while tab, newline, carriage return and backslash get
    // letter escapes.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << QByteArray("IMG_0001") << QByteArray("IMG_0001");
    QTest::newRow("chinese utf-8") << QByteArray("春游") << QByteArray("春游");
    QTest::newRow("gbk bytes") << QByteArray("\xb4\xba\xd3\xce") << QByteArray("\\xb4\\xba\\xd3\\xce");
    QTest::newRow("controls and backslash") << QByteArray("a\tb\nc\rd\\e\x1b") << QByteArray("a\\tb\\nc\\rd\\\\e\\x1b");
    QTest::newRow("cut utf-8 sequence") << QByteArray("\xe6\x98") << QByteArray("\\xe6\\x98");
    // Not UTF-8 as a whole: the valid sequence is written byte by byte too.
    QTest::newRow("utf-8 then stray byte") << QByteArray("春\xff") << QByteArray("\\xe6\\x98\\xa5\\xff");
    QTest::newRow("next line") << QByteArray("a\xc2\x85") << QByteArray("a\\u0085");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestListFile::fieldsRoundTripAnyBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, written);
    QCOMPARE(exactName(bytes).toUtf8(), written);
    // The escaped form must parse back to the original bytes; an empty optional would mean the
    // text was refused.
    QCOMPARE(nameFromExactForm(QByteArrayView(written)), std::optional<QByteArray>(bytes));
}

void TestListFile::listRoundTrip()
{
    FileTable table;
    // The paths hold bytes that are not UTF-8, a space and a tab in a folder, and a name starting
    // with a dot, and the new name holds a newline, so escapes appear in several columns of one
    // file.
    table.fillGrid({"/p/\xff\xfe.jpg", "/q r/a\tb", "/s/.profile"});
    table.setCell(ColNewName, 0, "新\n名");
    table.setOutcome(1, RowOutcome::FailedDuplicate);
    FileTable read;
    QCOMPARE(readListFileText(listFileText(table), read), std::nullopt);
    QCOMPARE(read.rowCount(), table.rowCount());
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column : {ColOldName, ColNewName, ColExtension, ColFolder, ColResult})
            QCOMPARE(read.cell(column, row), table.cell(column, row));
    }
}

// Whatever a run or a check wrote into the result column reads back.
void TestListFile::everyResultReadsBack()
{
    FileTable table;
    // One row for each outcome value, counting from 0 through ReplacesFile; the same path is
    // repeated on every row.
    const int outcomes = int(RowOutcome::ReplacesFile) + 1;
    table.fillGrid(PathList(outcomes, "/p/a.jpg"));
    for (int row = 0; row < outcomes; ++row)
        table.setOutcome(row, RowOutcome(row));
    FileTable read;
    QCOMPARE(readListFileText(listFileText(table), read), std::nullopt);
    for (int row = 0; row < outcomes; ++row)
        QCOMPARE(read.outcome(row), RowOutcome(row));
}

void TestListFile::malformedFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no header") << QByteArray("a\tb\tc\td\te\n");
    QTest::newRow("too few fields") << QByteArray("原名称\t新名称\t后缀\t目录\t处理结果\na\tb\n");
    // A backslash followed by q is no known escape; the next row cuts a \x escape after one hex
    // digit.
    QTest::newRow("bad escape") << QByteArray("原名称\t新名称\t后缀\t目录\t处理结果\na\\q\t\t\t/\t\n");
    QTest::newRow("cut hex escape") << QByteArray("原名称\t新名称\t后缀\t目录\t处理结果\na\\x4\t\t\t/\t\n");
    // The result column holds text that names no outcome.
    QTest::newRow("unknown result") << QByteArray("原名称\t新名称\t后缀\t目录\t处理结果\na\t\t\t/\t好\n");
}

void TestListFile::malformedFiles()
{
    QFETCH(QByteArray, text);
    FileTable table;
    table.fillGrid({"/keep/me.jpg"});
    // Every row here must be refused with an error value.
    QVERIFY(readListFileText(text, table).has_value());
    QCOMPARE(table.path(0), QByteArray("/keep/me.jpg")); // a refused file leaves the list alone
}

void TestListFile::damagedFilesNeverCrash()
{
    FileTable table;
    table.fillGrid({"/p/a\\b.jpg", "/p/\xb4\xba.png", "/p/c"});
    table.setOutcome(0, RowOutcome::Success);
    const QByteArray good = listFileText(table);
    // A fixed seed makes the random damage the same on every run.
    QRandomGenerator random(7);
    // First every prefix of a good file, including the empty one, then 2000 copies with one random
    // byte replaced; results are ignored, and the test passes as long as each read returns.
    for (qsizetype cut = 0; cut <= good.size(); ++cut) {
        FileTable read;
        readListFileText(good.left(cut), read);
    }
    for (int round = 0; round < 2000; ++round) {
        QByteArray damaged = good;
        damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
        FileTable read;
        readListFileText(damaged, read);
    }
}

QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
