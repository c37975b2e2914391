// `zorvane sheet`, run as the real program: what it prints, and how it fails, without a display.
#include "testhelpers.h"
#include "ziptestutil.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using namespace zorvane::test;

namespace {

// The program is run as a separate process, with display variables removed, to check what its
// sheet command prints and how it fails. With only a file it lists sheet names. With a file and a
// sheet it prints that sheet as tab-separated lines whose first line holds the column titles.
// Every failure case is expected to exit 2, print nothing on standard output and name the problem
// on standard error.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Runs the program with the arguments in an environment without a display.
Outcome runZorvane(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables no display platform can be chosen, so the command must work without
    // one.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZORVANE_EXECUTABLE), arguments);
    // A timeout or a crash returns the default Outcome, whose -1 exit code fails every check.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class TestSheetCommand : public QObject
{
    Q_OBJECT

private slots:
    void listsSheetNames();
    void printsTheSheetAsTheLookupSeesIt();
    void printsASpreadsheetsWorkbook();
    void warnsOfFormulasWithoutResults();
    void failures_data();
    void failures();
};

void TestSheetCommand::listsSheetNames()
{
    const TempTree tree;
    // A CSV file has one sheet, named after the file's stem.
    writeFile(tree.path(), "对应表.csv", "old,new\n");
    const Outcome result = runZorvane({"sheet", QFile::decodeName(tree.path() + "/对应表.csv")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QStringLiteral("对应表\n").toUtf8());
    QCOMPARE(result.err, QString());
}

void TestSheetCommand::printsTheSheetAsTheLookupSeesIt()
{
    const TempTree tree;
    // The title row has an empty second title and two "new" titles. The data row holds a
    // backslash, a CR LF line break and a tab, each of which must come out escaped.
    writeFile(tree.path(), "t.csv",
              "old,,new,new\n"
              "\"a\\b\",x,\"line1\r\nline2\",\"tab\there\"\n"
              "\xB4\xBA\xD3\xCE,,,\n"); // not UTF-8: the GB18030 reading 春游
    const Outcome result = runZorvane({"sheet", QFile::decodeName(tree.path() + "/t.csv"), "t"});
    QCOMPARE(result.exitCode, 0);
    // An empty title is shown by its column letter, and repeated titles get their letter appended.
    // The backslash is doubled, and the CR LF and the tab are written as escape sequences, so each
    // record stays on one line.
    QCOMPARE(QString::fromUtf8(result.out),
             QStringLiteral("old\tB\tnew (C)\tnew (D)\n"
                            "a\\\\b\tx\tline1\\r\\nline2\ttab\\there\n"
                            "春游\t\t\t\n"));
}

void TestSheetCommand::printsASpreadsheetsWorkbook()
{
    const QString workbook = QStringLiteral(ZORVANE_TEST_DATA "/workbooks/full.xls");
    const Outcome names = runZorvane({"sheet", workbook});
    QCOMPARE(names.exitCode, 0);
    QCOMPARE(QString::fromUtf8(names.out), QStringLiteral("对应表\nSheet2\n隐藏\n"));

    const Outcome sheet = runZorvane({"sheet", workbook, QStringLiteral("对应表")});
    QCOMPARE(sheet.exitCode, 0);
    QFile expected(QStringLiteral(ZORVANE_TEST_DATA "/workbooks/expected/full.1.tsv"));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    const QByteArray expectedText = expected.readAll();
    // The title line is checked apart from the rest, so the comparison uses everything after the
    // expected file's first line.
    const qsizetype titlesEnd = expectedText.indexOf('\n') + 1;
    // Titles as the dialog lists them: the empty third one by its letter.
    QVERIFY(sheet.out.startsWith(QStringLiteral("原文件名\t新文件名\tC\t").toUtf8()));
    QCOMPARE(sheet.out.mid(sheet.out.indexOf('\n') + 1), expectedText.mid(titlesEnd));
}

// A workbook whose writer stored no formula results (openpyxl): the sheet is printed with those
// cells empty, and standard error names the first one.
void TestSheetCommand::warnsOfFormulasWithoutResults()
{
    const TempTree tree;
    const QByteArray path = tree.path() + "/formulas.xlsx";
    // B3 holds only a formula with no stored value, and row 2 has no B cell. Both print as empty
    // cells, and the exit code is still 0.
    writeZip(path, xlsxMembers("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>old</t></is></c>"
                               "<c r=\"B1\" t=\"inlineStr\"><is><t>new</t></is></c></row>"
                               "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>IMG_1</t></is></c></row>"
                               "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>IMG_2</t></is></c><c r=\"B3\"><f>A3&amp;\"x\"</f></c></row>"));
    const Outcome result = runZorvane({"sheet", QFile::decodeName(path), "Sheet1"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(QString::fromUtf8(result.out), QStringLiteral("old\tnew\nIMG_1\t\nIMG_2\t\n"));
    QCOMPARE(result.err, QStringLiteral("第 3 行 B 列是公式,文件中没有保存计算结果: 请用电子表格打开并保存一次\n"));
}

void TestSheetCommand::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");
    // "@" in each argument list is replaced with the temporary folder's path before the run.
    QTest::newRow("missing file") << QStringList{"sheet", "@/missing.xls"} << QStringLiteral("不存在");
    QTest::newRow("not a workbook") << QStringList{"sheet", "@/binary.xls"}
                                    << QStringLiteral("不是可读的工作簿");
    QTest::newRow("folder") << QStringList{"sheet", "@"} << QStringLiteral("是文件夹");
    QTest::newRow("no such sheet") << QStringList{"sheet", "@/t.csv", "Sheet9"}
                                   << QStringLiteral("没有表页 \"Sheet9\"");
    QTest::newRow("no file") << QStringList{"sheet"} << QStringLiteral("用法");
}

void TestSheetCommand::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    const TempTree tree;
    // Four arbitrary bytes give a file with a workbook extension that cannot be read as a
    // workbook.
    writeFile(tree.path(), "binary.xls", QByteArray("\x00\x01\x02\x03", 4));
    writeFile(tree.path(), "t.csv", "a,b\n");
    arguments.replaceInStrings(QStringLiteral("@"), QFile::decodeName(tree.path()));

    const Outcome result = runZorvane(arguments);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QByteArray());
    QVERIFY2(result.err.contains(problem), qPrintable(result.err));
    // When a path was given, standard error must repeat it. The usage case has no second argument
    // to check.
    if (arguments.size() > 1)
        QVERIFY2(result.err.contains(arguments[1]), qPrintable(result.err));
}

QTEST_GUILESS_MAIN(TestSheetCommand)
#include "tst_sheetcommand.moc"
