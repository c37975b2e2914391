// Names left in GBK bytes by archives made on Windows, given their UTF-8 form: which names convert,
// which are refused, and a real folder of such names renamed and undone.
#include "apply/check.h"
#include "apply/journal.h"
#include "apply/renameengine.h"
#include "apply/undo.h"
#include "gather/folderscan.h"
#include "naming/utf8names.h"
#include "testhelpers.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace zorvane;
using namespace zorvane::test;

namespace {

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// What a row should become: its new name and its outcome after the conversion.
struct Expected {
    QByteArray newName;
    RowOutcome outcome;
};

} // namespace

class TestUtf8Names : public QObject
{
    Q_OBJECT

private slots:
    void readName_data();
    void readName();
    void summary();
    void extensionMustStayUtf8();
    void folderOfArchiveNames();
};

void TestUtf8Names::readName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("converted");

    const auto gbkRow = [](const char *row, const QString &text) {
        QTest::newRow(row) << gbk(text) << int(NameEncoding::Gbk) << utf8(text);
    };
    gbkRow("gbk-bytes", QStringLiteral("样品表.xlsx"));
    gbkRow("gbk-with-ascii", QStringLiteral("照片-1 (副本).jpg"));
    gbkRow("gbk-punctuation", QStringLiteral("《报告》,第二版.doc"));
    gbkRow("gb18030-four-byte", QStringLiteral("\u3400\u4DB5.txt")); // CJK extension A
    // A GBK character whose second byte is '|' (0xB0 0x7C): a genuine name, no replacement.
    gbkRow("gbk-pipe-trail", QStringDecoder("GB18030").decode(QByteArray("\xb0\x7c")) + QStringLiteral("-1.txt"));
    QTest::newRow("utf8") << utf8(QStringLiteral("样品表.xlsx")) << int(NameEncoding::Utf8) << QByteArray();
    QTest::newRow("ascii") << QByteArray("plate7_A01.ab1") << int(NameEncoding::Utf8) << QByteArray();
    QTest::newRow("empty") << QByteArray() << int(NameEncoding::Utf8) << QByteArray();
    QTest::newRow("utf8-replacement-char") << utf8(QStringLiteral("样品\uFFFD.xlsx")) << int(NameEncoding::Damaged)
                                           << QByteArray();
    // Debian's unzip through its code-page table: 样品表, 测试 and 春游 as it leaves them.
    QTest::newRow("unzip-private-use") << QByteArray("\xd0\xa8\xe3\xc0\xa6\xdd.xlsx") << int(NameEncoding::Damaged)
                                       << QByteArray();
    QTest::newRow("unzip-minus") << QByteArray("\xa6\xd4-\xc8.txt") << int(NameEncoding::Damaged) << QByteArray();
    QTest::newRow("unzip-plus") << QByteArray("\xa6\xa6\xcb+") << int(NameEncoding::Damaged) << QByteArray();
    QTest::newRow("question-marks") << QByteArray("\xb2?\xca?.txt") << int(NameEncoding::Damaged) << QByteArray();
    // Names Debian's unzip garbled into bytes that read as plausible GBK: 测试【副本】, 标记UTF8, 照片.
    QTest::newRow("unzip-greek-and-kana") << QByteArray("\xa6\xd4-\xc8\xed\xa5\xa9\xa6\xa6\xa5\xed+")
                                          << int(NameEncoding::Damaged) << QByteArray();
    QTest::newRow("unzip-greek") << QByteArray("\xd5\xc0\xa6\xb5\xbbUTF8") << int(NameEncoding::Damaged) << QByteArray();
    QTest::newRow("unzip-rare-beside-i") << QByteArray("ii\xe3\xbc") << int(NameEncoding::Damaged) << QByteArray();
    gbkRow("gbk-common-beside-i", QStringLiteral("Wii游戏.mp4"));
    gbkRow("gbk-rare-beside-minus", QStringLiteral("张琪-甄选.jpg"));
    gbkRow("gbk-brackets", QStringLiteral("测试【副本】.txt"));
    QTest::newRow("latin1") << QByteArray("caf\xe9.txt") << int(NameEncoding::NotGbk) << QByteArray();
    QTest::newRow("lone-lead-byte") << QByteArray("abc\x81") << int(NameEncoding::NotGbk) << QByteArray();
    QTest::newRow("byte-ff") << QByteArray("\xff\xfe.bin") << int(NameEncoding::NotGbk) << QByteArray();
    QTest::newRow("euro-single-byte") << QByteArray("\x80.txt") << int(NameEncoding::NotGbk) << QByteArray();
}

void TestUtf8Names::readName()
{
    QFETCH(QByteArray, name);
    QFETCH(int, encoding);
    QFETCH(QByteArray, converted);
    const NameReading reading = zorvane::readName(name);
    QCOMPARE(int(reading.encoding), encoding);
    QCOMPARE(reading.utf8, converted);
}

void TestUtf8Names::summary()
{
    QCOMPARE(utf8Summary({3, 2, 1, 4}),
             QStringLiteral("转为UTF-8: 3 个已转换, 2 个已是UTF-8, 1 个不是GBK编码, 4 个名称已损坏"));
}

// The new-name column leaves the extension as it is, so an extension in GBK cannot be repaired
// through it: the row is refused, never renamed to a half-converted name.
void TestUtf8Names::extensionMustStayUtf8()
{
    FileTable table;
    table.fillGrid({"/d/" + gbk(QStringLiteral("报告.文档")), "/d/" + gbk(QStringLiteral("报告.txt"))});
    table.setCell(ColNewName, 0, "typed");
    const Utf8Counts counts = convertNamesToUtf8(table);
    QCOMPARE(counts.converted, 1);
    QCOMPARE(counts.notGbk, 1);
    QCOMPARE(table.cell(ColNewName, 0), QByteArray());
    QCOMPARE(table.outcome(0), RowOutcome::NotGbk);
    QCOMPARE(table.cell(ColNewName, 1), utf8(QStringLiteral("报告")));
    QCOMPARE(table.outcome(1), RowOutcome::None);
}

// A folder as archives made on Windows leave it: names in raw GBK bytes (bsdtar, 7-Zip), names as
// Debian's unzip damaged them, names already UTF-8, a GBK folder holding GBK files two levels deep,
// and two names that collide once converted. Every GBK name converts byte-exactly and renames; the
// rest is never touched; undo gives back every original byte.
void TestUtf8Names::folderOfArchiveNames()
{
    const TempTree tree;
    const QByteArray root = tree.path() + '/';
    const QByteArray deep = gbk(QStringLiteral("春游/北京/"));
    QHash<QByteArray, Expected> expected; // by path
    const auto add = [&](const QByteArray &relative, const QByteArray &content, Expected outcome) {
        writeFile(tree.path(), relative, content);
        expected.insert(root + relative, outcome);
    };
    const auto addGbk = [&](const QByteArray &folder, const QString &stem, const QByteArray &extension) {
        add(folder + gbk(stem) + extension, stem.toUtf8(), {utf8(stem), RowOutcome::None});
    };
    addGbk({}, QStringLiteral("样品表"), ".xlsx");
    addGbk({}, QStringLiteral("测试"), ".txt");
    addGbk(deep, QStringLiteral("照片1"), ".jpg");
    addGbk(deep, QStringLiteral("照片2"), ".jpg");
    addGbk(gbk(QStringLiteral("春游/")), QStringLiteral("行程"), ".txt");
    add(utf8(QStringLiteral("已是UTF-8.txt")), "u", {{}, RowOutcome::Unchanged});
    add("plain.jpg", "p", {{}, RowOutcome::Unchanged});
    add("unzip/\xd0\xa8\xe3\xc0\xa6\xdd.xlsx", "d1", {{}, RowOutcome::NameDamaged});
    add("unzip/\xa6\xd4-\xc8.txt", "d2", {{}, RowOutcome::NameDamaged});
    add(utf8(QStringLiteral("坏\uFFFD.txt")), "d3", {{}, RowOutcome::NameDamaged});
    add("\xff\xfe.bin", "n", {{}, RowOutcome::NotGbk});
    // Two names that collide after conversion: the UTF-8 file stands where the GBK one would go.
    add(gbk(QStringLiteral("报告.doc")), "gbk report", {utf8(QStringLiteral("报告")), RowOutcome::None});
    add(utf8(QStringLiteral("报告.doc")), "utf8 report", {{}, RowOutcome::Unchanged});
    const QByteArrayList before = treeContents(tree.path());

    FileTable table;
    table.fillGrid(scanFolder(root, QStringLiteral("*.*"), true));
    QCOMPARE(table.rowCount(), expected.size());
    const Utf8Counts counts = convertNamesToUtf8(table);
    QCOMPARE(counts.converted, 6);
    QCOMPARE(counts.alreadyUtf8, 3);
    QCOMPARE(counts.notGbk, 1);
    QCOMPARE(counts.damaged, 3);
    for (int row = 0; row < table.rowCount(); ++row) {
        const Expected want = expected.value(table.path(row));
        QCOMPARE(table.cell(ColNewName, row), want.newName);
        QCOMPARE(table.outcome(row), want.outcome);
    }

    const CheckCounts check = checkNewNames(table, ApplyMode::Rename, {});
    QCOMPARE(check.runnable, 5);
    QCOMPARE(check.problems, 1); // the collision

    ApplyResult result;
    {
        JournalWriter journal; // closed before the undo, which locks the journal
        QString reason;
        QVERIFY(journal.open(lastJournalPath(), &reason));
        ApplyNewNames(table, ApplyMode::Rename, {}, result, {}, {&journal, false});
    }
    QCOMPARE(result.successCount, 5);
    QCOMPARE(result.failureLines.size(), 1);
    const QByteArrayList after = treeContents(tree.path());
    QVERIFY(after.contains(utf8(QStringLiteral("样品表.xlsx:样品表"))));
    QVERIFY(after.contains(deep + utf8(QStringLiteral("照片2.jpg:照片2"))));
    QVERIFY(after.contains(gbk(QStringLiteral("报告.doc:")) + "gbk report"));
    QVERIFY(after.contains(utf8(QStringLiteral("报告.doc:utf8 report"))));
    QVERIFY(after.contains("unzip/\xa6\xd4-\xc8.txt:d2"));
    QCOMPARE(after.size(), before.size());

    UndoResult undone;
    QCOMPARE(undoJournal(lastJournalPath(), undone), UndoStatus::Undone);
    QCOMPARE(undone.restored, 5);
    QCOMPARE(treeContents(tree.path()), before);
}

QTEST_GUILESS_MAIN(TestUtf8Names)
#include "tst_utf8names.moc"
