#include "testhelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using zorvane::test::TempTree;
using zorvane::test::exists;
using zorvane::test::readFile;
using zorvane::test::writeFile;

namespace {

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the real executable with byte arguments (names that are not UTF-8 included) in folder.
Outcome runZorvane(const QList<QByteArray> &arguments, const QByteArray &folder = {})
{
    QProcess process;
    QStringList texts;
    for (const QByteArray &argument : arguments)
        texts.append(QFile::decodeName(argument)); // decodeName/encodeName round-trip any bytes
    if (!folder.isEmpty())
        process.setWorkingDirectory(QFile::decodeName(folder));
    process.start(QStringLiteral(ZORVANE_EXECUTABLE), texts);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QList<QByteArray> lines(const QByteArray &text)
{
    QList<QByteArray> result = text.split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

} // namespace

class TestBatchMode : public QObject
{
    Q_OBJECT

private slots:
    void listNumberRenameChain();
    void copyWithAFailedRowExitsOne();
    void badArguments_data();
    void badArguments();
    void nonUtf8NameSurvivesTheListFile();
    void jsonRows();
    void helpAndVersionNeedNoDisplay();
    void lookupNamesAMissingColumn();
    void checkAndDryRunTouchNothing();
    void undoTakesTheLastRunBack();
    void exportInAChain();
};

void TestBatchMode::listNumberRenameChain()
{
    TempTree tree;
    for (const char *name : {"IMG_2.ab1", "IMG_1.ab1", "notes.txt"})
        writeFile(tree.path(), QByteArray("plate/") + name, name);
    const Outcome run = runZorvane({"list", "--mask", "*.ab1", "plate", "number", "--prefix", "S",
                                    "--start", "001", "rename"},
                                   tree.path());
    QCOMPARE(run.exitCode, 0);
    const QByteArray folder = tree.path() + "/plate/";
    QCOMPARE(lines(run.out), QList<QByteArray>({"1\tS001\tS001\t.ab1\t" + folder + "\t成功",
                                                "2\tS002\tS002\t.ab1\t" + folder + "\t成功"}));
    QVERIFY(run.err.contains("成功替换 2 个文件"));
    QCOMPARE(readFile(folder + "S001.ab1"), QByteArray("IMG_1.ab1"));
    QCOMPARE(readFile(folder + "S002.ab1"), QByteArray("IMG_2.ab1"));
    QVERIFY(exists(folder + "notes.txt"));
}

void TestBatchMode::copyWithAFailedRowExitsOne()
{
    TempTree tree;
    writeFile(tree.path(), "src/a.jpg", "a");
    writeFile(tree.path(), "src/b.jpg", "b");
    writeFile(tree.path(), "dst/keep");
    // Both rows get the same new name: the second copy must not replace the first.
    const Outcome run = runZorvane({"list", tree.path() + "/src", "number", "--prefix", "same", "--step",
                                    "0", "copy", "--to", tree.path() + "/dst"});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(readFile(tree.path() + "/dst/same01.jpg"), QByteArray("a"));
    QVERIFY(lines(run.out).at(1).endsWith("\t失败,文件重复"));
    QVERIFY(run.err.contains("b.jpg-->"));
}

void TestBatchMode::badArguments_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("named");
    using Args = QList<QByteArray>;
    QTest::newRow("unknown option") << Args{"list", "--colour", "."} << QByteArray("--colour");
    QTest::newRow("option without value") << Args{"list", ".", "number", "--prefix"} << QByteArray("--prefix");
    QTest::newRow("missing folder") << Args{"list", "no-such-folder"} << QByteArray("no-such-folder");
    QTest::newRow("no folder") << Args{"list"} << QByteArray("list");
    QTest::newRow("start not a number") << Args{"list", ".", "number", "--start", "1a2"} << QByteArray("1a2");
    QTest::newRow("step not a number") << Args{"list", ".", "number", "--step", "two"} << QByteArray("two");
    QTest::newRow("copy without target") << Args{"list", ".", "copy"} << QByteArray("--to");
    QTest::newRow("copy to a file") << Args{"list", ".", "copy", "--to", "f"} << QByteArray("f");
    QTest::newRow("stray argument") << Args{"list", ".", "rename", "now"} << QByteArray("now");
    QTest::newRow("missing list file") << Args{"--load-list", "gone.tsv"} << QByteArray("gone.tsv");
    QTest::newRow("not a list file") << Args{"--load-list", "f"} << QByteArray("f");
    QTest::newRow("mistake after a rename") << Args{"list", ".", "number", "rename", "export", "--colour"}
                                            << QByteArray("--colour");
}

void TestBatchMode::badArguments()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, named);
    TempTree tree;
    writeFile(tree.path(), "f", "not a list");
    const Outcome run = runZorvane(arguments, tree.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(named), run.err.constData());
    QVERIFY(run.out.isEmpty());
    QCOMPARE(readFile(tree.path() + "/f"), QByteArray("not a list")); // no step ran
}

void TestBatchMode::nonUtf8NameSurvivesTheListFile()
{
    TempTree tree;
    const QByteArray gbk = "\xb4\xba\xd3\xce"; // 春游 in GBK
    writeFile(tree.path(), "p/" + gbk + "\t1.jpg", "photo");
    const QByteArray listFile = tree.path() + "/list.tsv";
    QCOMPARE(runZorvane({"list", tree.path() + "/p", "--save-list", listFile}).exitCode, 0);
    QVERIFY(readFile(listFile).contains("\\xb4\\xba\\xd3\\xce\\t1\t\t.jpg\t"));

    const Outcome listed = runZorvane({"--load-list", listFile, "number", "--prefix", "N", "rename"});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(readFile(tree.path() + "/p/N01.jpg"), QByteArray("photo"));

    // And back again, from a list file whose new name holds the original bytes.
    QByteArray edited = readFile(listFile).replace("\t\t.jpg", "\tN01\t.jpg");
    edited.replace("\\xb4\\xba\\xd3\\xce\\t1\tN01", "N01\t\\xb4\\xba\\xd3\\xce\\t1");
    writeFile(tree.path(), "back.tsv", edited);
    QCOMPARE(runZorvane({"--load-list", tree.path() + "/back.tsv", "rename"}).exitCode, 0);
    QCOMPARE(readFile(tree.path() + "/p/" + gbk + "\t1.jpg"), QByteArray("photo"));
}

void TestBatchMode::jsonRows()
{
    TempTree tree;
    writeFile(tree.path(), "a\nb.jpg");
    const Outcome run = runZorvane({"--json", "list", tree.path()});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject row = QJsonDocument::fromJson(lines(run.out).value(0)).object();
    QCOMPARE(row.value("number").toInt(), 1);
    QCOMPARE(row.value("old").toString(), QStringLiteral("a\\nb"));
    QCOMPARE(row.value("extension").toString(), QStringLiteral(".jpg"));
    QCOMPARE(row.value("folder").toString(), QFile::decodeName(tree.path() + '/'));
}

void TestBatchMode::helpAndVersionNeedNoDisplay()
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZORVANE_EXECUTABLE), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray help = process.readAllStandardOutput();
    QVERIFY(help.contains("[PATH...]"));
    QVERIFY(help.contains("--save-list"));
    process.start(QStringLiteral(ZORVANE_EXECUTABLE), {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("Zorvane 2.5"));
}

void TestBatchMode::lookupNamesAMissingColumn()
{
    TempTree tree;
    writeFile(tree.path(), "p/A01.ab1");
    writeFile(tree.path(), "s.csv", "孔位,样品\nA01,S-1\n");
    const Outcome missing = runZorvane({"list", "p", "lookup", "--sheet-file", "s.csv", "--old", "孔位", "--new",
                                        "名称"},
                                       tree.path());
    QCOMPARE(missing.exitCode, 2);
    QVERIFY2(missing.err.contains("名称") && missing.err.contains("样品"), missing.err.constData());

    const Outcome byLetter = runZorvane({"list", "p", "lookup", "--sheet-file", "s.csv", "--old", "A", "--new", "B"},
                                        tree.path());
    QCOMPARE(byLetter.exitCode, 0);
    QVERIFY(byLetter.out.startsWith("1\tA01\tS-1\t.ab1\t"));
    QVERIFY(byLetter.err.contains("使用对应表对应 1 个文件"));
    QCOMPARE(runZorvane({"list", "p", "lookup", "--sheet-file", "gone.xls", "--old", "A", "--new", "B"},
                        tree.path()).exitCode, 2);
}

void TestBatchMode::checkAndDryRunTouchNothing()
{
    TempTree tree;
    writeFile(tree.path(), "p/a.jpg", "a");
    writeFile(tree.path(), "p/B01.jpg", "b");
    // Row 1 (a) would become B01 while that file stays: the check foresees it, and nothing moves.
    for (const QList<QByteArray> &last : {QList<QByteArray>{"check"}, QList<QByteArray>{"rename", "--dry-run"}}) {
        const Outcome run = runZorvane(QList<QByteArray>{"list", "p", "number", "--prefix", "B", "--last", "1"} + last,
                                       tree.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("检查: 0 个可执行, 1 个有问题"), run.err.constData());
        QCOMPARE(readFile(tree.path() + "/p/a.jpg"), QByteArray("a"));
        QCOMPARE(readFile(tree.path() + "/p/B01.jpg"), QByteArray("b"));
    }
}

void TestBatchMode::undoTakesTheLastRunBack()
{
    TempTree tree;
    writeFile(tree.path(), "p/x.jpg", "x");
    writeFile(tree.path(), "p/y.jpg", "y");
    QCOMPARE(runZorvane({"list", "p", "number", "--prefix", "N", "rename"}, tree.path()).exitCode, 0);
    QCOMPARE(readFile(tree.path() + "/p/N02.jpg"), QByteArray("y"));
    const Outcome undone = runZorvane({"undo"}, tree.path());
    QCOMPARE(undone.exitCode, 0);
    QVERIFY2(undone.err.contains("撤销完成: 2 个文件已恢复"), undone.err.constData());
    QCOMPARE(readFile(tree.path() + "/p/x.jpg"), QByteArray("x"));
    QCOMPARE(readFile(tree.path() + "/p/y.jpg"), QByteArray("y"));
    const Outcome again = runZorvane({"undo"}, tree.path());
    QCOMPARE(again.exitCode, 0);
    QVERIFY(again.err.contains("没有可以撤销的操作"));
}

void TestBatchMode::exportInAChain()
{
    TempTree tree;
    writeFile(tree.path(), "p/007.seq");
    const Outcome run = runZorvane({"list", "p", "number", "--prefix", "S", "export", "--out", "list.csv"},
                                   tree.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.isEmpty());
    // 007 as the text formula a spreadsheet shows as 007 (a plain 007 would read as 7)
    QVERIFY(readFile(tree.path() + "/list.csv").contains(",1,\"=\"\"007\"\"\",\"=\"\"S01\"\"\",.seq,"));
    QCOMPARE(runZorvane({"export", "--out", "list.txt", "p"}, tree.path()).exitCode, 2);
}

QTEST_GUILESS_MAIN(TestBatchMode)
#include "tst_batchmode.moc"
