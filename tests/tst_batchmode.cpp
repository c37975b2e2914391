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

QTEST_GUILESS_MAIN(TestBatchMode)
#include "tst_batchmode.moc"
