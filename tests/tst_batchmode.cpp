/*
 * Runs the built zorvane executable as a child process and checks its batch mode from outside:
 * exit codes, the tab-separated or JSON rows on standard output, the messages on standard error,
 * and the files left on disk. Each test builds a TempTree of files, passes a chain of steps such
 * as list, number, lookup, utf8, check, rename, copy, export or undo to runZorvane, and compares
 * the results byte for byte. runZorvane hands raw byte arguments through QFile::decodeName so that
 * names which are not UTF-8 reach the program unchanged. withoutDisplay strips the display
 * variables so that a run behaves as it would over ssh or from cron. The undo and journal tests
 * work on the journal at zorvane::lastJournalPath(), which every rename or copy run in a test can
 * write.
 */
#include "apply/journal.h"
#include "testhelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using zorvane::test::TempTree;
using zorvane::test::WriteProtection;
using zorvane::test::exists;
using zorvane::test::readFile;
using zorvane::test::writeFile;

namespace {

// Result of one child run. exitCode stays -1 when the run timed out or did not end normally, and
// out and err hold the raw bytes of the two output channels.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the real executable with byte arguments (names that are not UTF-8 included) in folder.
Outcome runZorvane(const QList<QByteArray> &arguments, const QByteArray &folder = {},
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QStringList texts;
    for (const QByteArray &argument : arguments)
        texts.append(QFile::decodeName(argument)); // decodeName/encodeName round-trip any bytes
    if (!folder.isEmpty())
        process.setWorkingDirectory(QFile::decodeName(folder));
    // ZORVANE_EXECUTABLE is a macro supplied to this build; the same path is used by every test
    // here.
    process.start(QStringLiteral(ZORVANE_EXECUTABLE), texts);
    // A run that has not finished within 60 seconds returns a default Outcome with exit code -1,
    // so the test fails on its exit-code comparison instead of hanging.
    if (!process.waitForFinished(60000))
        return {};
    // A crash also maps to -1, so it cannot pass as an exit code the program chose; both channels
    // are read only after the process has ended.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// The environment of a login over ssh or of cron: no display at all.
QProcessEnvironment withoutDisplay()
{
    // Starts from the current environment and removes the three variables Qt uses to pick a
    // display, leaving everything else, such as PATH and locale, as it was.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

// Splits output into lines without the empty piece a final newline leaves: "a\nb\n" gives {"a",
// "b"}, and empty text gives an empty list because its single empty piece is removed.
QList<QByteArray> lines(const QByteArray &text)
{
    QList<QByteArray> result = text.split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

} // namespace

// QTest runs each private slot as one test in declaration order; a slot ending in _data fills the
// rows for the slot of the same name, which then runs once per row.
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
    void unwritableFolderGivesTheReason();
    void namesPrintExactly();
    void pipesAreNeverWaitedFor();
    void helpAndVersionNeedNoDisplay();
    void readmeCopiesTheHelp();
    void windowProgramMissing();
    void windowWithoutDisplay();
    void mistakesNeedNoDisplay_data();
    void mistakesNeedNoDisplay();
    void listTakesFilesInTheOrderGiven();
    void masksThatCannotMatch_data();
    void masksThatCannotMatch();
    void sortGivesTheSameOrderUnderEveryLocale();
    void lookupNamesAMissingColumn();
    void lookupReportIsCountedByCheck();
    void checkAndDryRunTouchNothing();
    void checkedListLoadsBack();
    void undoTakesTheLastRunBack();
    void runCutShortIsUndoneFirst();
    void secondRunWhileOneRuns();
    void interruptedUndoLeavesTheRest();
    void exportInAChain();
    void utf8RepairAndUndo();
    void utf8FoldersAndUndo();
    void companionsMoveAlong();
};

// End-to-end chain: list with a mask, number and rename in one call, checking the rows, the
// summary and the files on disk.
void TestBatchMode::listNumberRenameChain()
{
    TempTree tree;
    for (const char *name : {"IMG_2.ab1", "IMG_1.ab1", "notes.txt"})
        writeFile(tree.path(), QByteArray("plate/") + name, name);
    // The three-digit start value 001 makes the numbers three digits wide, S001 and S002; the mask
    // leaves notes.txt out of the list.
    const Outcome run = runZorvane({"list", "--mask", "*.ab1", "plate", "number", "--prefix", "S",
                                    "--start", "001", "rename"},
                                   tree.path());
    QCOMPARE(run.exitCode, 0);
    const QByteArray folder = tree.path() + "/plate/";
    // Rows are numbered in name order, so IMG_1 becomes S001. After a rename each row shows the
    // new name in both the old and new columns, then the extension, the folder with a trailing
    // slash, the result, and an empty last field.
    QCOMPARE(lines(run.out), QList<QByteArray>({"1\tS001\tS001\t.ab1\t" + folder + "\t成功\t",
                                                "2\tS002\tS002\t.ab1\t" + folder + "\t成功\t"}));
    QVERIFY(run.err.contains("成功替换 2 个文件"));
    QCOMPARE(readFile(folder + "S001.ab1"), QByteArray("IMG_1.ab1"));
    QCOMPARE(readFile(folder + "S002.ab1"), QByteArray("IMG_2.ab1"));
    // The file outside the mask is left where it was.
    QVERIFY(exists(folder + "notes.txt"));
}

void TestBatchMode::copyWithAFailedRowExitsOne()
{
    TempTree tree;
    writeFile(tree.path(), "src/a.jpg", "a");
    writeFile(tree.path(), "src/b.jpg", "b");
    // dst/keep makes the target folder exist before the copy.
    writeFile(tree.path(), "dst/keep");
    // Both rows get the same new name: the second copy must not replace the first.
    const Outcome run = runZorvane({"list", tree.path() + "/src", "number", "--prefix", "same", "--last", "1",
                                    "number", "--prefix", "same", "--first", "2", "copy", "--to",
                                    tree.path() + "/dst"});
    // Exit code 1 means a row failed; exit code 2 is kept for argument mistakes, as badArguments
    // checks.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(readFile(tree.path() + "/dst/same01.jpg"), QByteArray("a"));
    // The second row carries the duplicate failure text, so dst/same01.jpg keeps a's content, and
    // standard error names b.jpg with an arrow.
    QVERIFY(lines(run.out).at(1).endsWith("\t失败,文件重复\t"));
    QVERIFY(run.err.contains("b.jpg-->"));
}

// Each row gives a command line and a piece of text that standard error has to contain, mostly the
// word that is wrong; "f" is a plain file that badArguments creates in the working folder.
void TestBatchMode::badArguments_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("named");
    using Args = QList<QByteArray>;
    QTest::newRow("unknown option") << Args{"list", "--colour", "."} << QByteArray("--colour");
    QTest::newRow("option without value") << Args{"list", ".", "number", "--prefix"} << QByteArray("--prefix");
    QTest::newRow("missing folder") << Args{"list", "no-such-folder"} << QByteArray("no-such-folder");
    // With no folder after list, the error names the step itself.
    QTest::newRow("no folder") << Args{"list"} << QByteArray("list");
    QTest::newRow("start not a number") << Args{"list", ".", "number", "--start", "1a2"} << QByteArray("1a2");
    QTest::newRow("step not a number") << Args{"list", ".", "number", "--step", "two"} << QByteArray("two");
    // A step of 0 gives every row one name; the dialog's step starts at 1.
    QTest::newRow("step zero") << Args{"list", ".", "number", "--step", "0", "rename"}
                               << QByteArray("--step 至少为 1");
    QTest::newRow("step below zero") << Args{"list", ".", "number", "--step", "-2", "rename"}
                                     << QByteArray("--step 至少为 1");
    QTest::newRow("copy without target") << Args{"list", ".", "copy"} << QByteArray("--to");
    // "f" exists but is a file, so copy --to refuses it as a target.
    QTest::newRow("copy to a file") << Args{"list", ".", "copy", "--to", "f"} << QByteArray("f");
    QTest::newRow("stray argument") << Args{"list", ".", "rename", "now"} << QByteArray("now");
    QTest::newRow("missing list file") << Args{"--load-list", "gone.tsv"} << QByteArray("gone.tsv");
    // "f" holds plain text, which --load-list does not accept as a list.
    QTest::newRow("not a list file") << Args{"--load-list", "f"} << QByteArray("f");
    QTest::newRow("utf8 without its archive") << Args{"list", ".", "utf8", "--zip", "gone.zip"} << QByteArray("gone.zip");
    QTest::newRow("utf8 from a file that is no zip") << Args{"list", ".", "utf8", "--zip", "f"} << QByteArray("f");
    // The mistake comes after rename, yet the run still exits 2 with empty output, so the whole
    // chain is refused before any of its steps prints a row.
    QTest::newRow("mistake after a rename") << Args{"list", ".", "number", "rename", "export", "--colour"}
                                            << QByteArray("--colour");
    // A step name close to a known one gets a suggestion in the message.
    QTest::newRow("mistyped step in a chain") << Args{"list", ".", "nubmer", "--prefix", "x", "rename"}
                                              << QByteArray("未知步骤 nubmer; 是否想用 number?");
    QTest::newRow("number without a list") << Args{"number", "--prefix", "x", "rename"}
                                           << QByteArray("number: 还没有文件列表");
    QTest::newRow("save-list without a list") << Args{"--save-list", "out.tsv"} << QByteArray("--save-list");
    QTest::newRow("sort without a key") << Args{"list", ".", "sort", "rename"} << QByteArray("--by");
    QTest::newRow("sort by an unknown key") << Args{"list", ".", "sort", "--by", "size", "rename"}
                                            << QByteArray("size");
}

// Every row has to end with exit code 2, nothing on standard output and "f" unchanged.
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

// A name holding GBK bytes and a tab goes through --save-list and --load-list, and then back to
// its original bytes.
void TestBatchMode::nonUtf8NameSurvivesTheListFile()
{
    TempTree tree;
    const QByteArray gbk = "\xb4\xba\xd3\xce"; // 春游 in GBK
    writeFile(tree.path(), "p/" + gbk + "\t1.jpg", "photo");
    const QByteArray listFile = tree.path() + "/list.tsv";
    QCOMPARE(runZorvane({"list", tree.path() + "/p", "--save-list", listFile}).exitCode, 0);
    // In the saved list, bytes that are not UTF-8 are written as \x escapes and the tab inside the
    // name as \t, while real tabs separate the columns; the new-name column is empty because no
    // step named the row.
    QVERIFY(readFile(listFile).contains("\\xb4\\xba\\xd3\\xce\\t1\t\t.jpg\t"));

    const Outcome listed = runZorvane({"--load-list", listFile, "number", "--prefix", "N", "rename"});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(readFile(tree.path() + "/p/N01.jpg"), QByteArray("photo"));

    // And back again, from a list file whose new name holds the original bytes.
    QByteArray edited = readFile(listFile).replace("\t\t.jpg", "\tN01\t.jpg");
    edited.replace("\\xb4\\xba\\xd3\\xce\\t1\tN01", "N01\t\\xb4\\xba\\xd3\\xce\\t1");
    writeFile(tree.path(), "back.tsv", edited);
    QCOMPARE(runZorvane({"--load-list", tree.path() + "/back.tsv", "rename"}).exitCode, 0);
    // Loading the edited list turns the escapes back into bytes, so the file regains its GBK name
    // with the tab in it.
    QCOMPARE(readFile(tree.path() + "/p/" + gbk + "\t1.jpg"), QByteArray("photo"));
}

// A rename in a folder the user cannot write: the row reads the one failure text, and --json and the
// failure line on standard error give the true reason.
void TestBatchMode::unwritableFolderGivesTheReason()
{
    TempTree tree;
    writeFile(tree.path(), "locked/a.jpg", "a");
    // WriteProtection is created on the folder, and the test is skipped when holds() reports that
    // the protection does not take effect.
    const WriteProtection locked(tree.path() + "/locked");
    if (!locked.holds())
        QSKIP("this file system lets root write anyway");
    // number without options gives the row a new name, so the rename really tries to write in the
    // protected folder.
    const Outcome run = runZorvane({"--json", "list", tree.path() + "/locked", "number", "rename"});
    QCOMPARE(run.exitCode, 1);
    // With --json each row is one JSON object on its own line; the first line is row 1.
    const QJsonObject row = QJsonDocument::fromJson(lines(run.out).value(0)).object();
    QCOMPARE(row.value("result").toString(), QStringLiteral("失败,文件重复"));
    QCOMPARE(row.value("reason").toString(), QStringLiteral("目录不可写"));
    QVERIFY2(run.err.contains("原因:失败,文件重复 (目录不可写)"), run.err.constData());
    // The file keeps its content, so the failed rename left it in place.
    QCOMPARE(readFile(tree.path() + "/locked/a.jpg"), QByteArray("a"));
}

void TestBatchMode::jsonRows()
{
    TempTree tree;
    // A file name that holds a newline.
    writeFile(tree.path(), "a\nb.jpg");
    const Outcome run = runZorvane({"--json", "list", tree.path()});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject row = QJsonDocument::fromJson(lines(run.out).value(0)).object();
    QCOMPARE(row.value("number").toInt(), 1);
    // The newline shows as backslash and n in the old field, so each JSON row stays on a single
    // line; the folder ends with a slash.
    QCOMPARE(row.value("old").toString(), QStringLiteral("a\\nb"));
    QCOMPARE(row.value("extension").toString(), QStringLiteral(".jpg"));
    QCOMPARE(row.value("folder").toString(), QFile::decodeName(tree.path() + '/'));
}

// Two files whose names look alike print differently, and each line reads back to its file.
void TestBatchMode::namesPrintExactly()
{
    TempTree tree;
    // The five names come in look-alike pairs: a raw 0xff byte against the literal text \xff, and
    // a real newline against the literal text \n.
    writeFile(tree.path(), "p/a\xff.jpg");
    writeFile(tree.path(), "p/a\\xff.jpg");
    writeFile(tree.path(), "p/b\n.jpg");
    writeFile(tree.path(), "p/b\\n.jpg");
    writeFile(tree.path(), "p/\xd5\xd5\xc6\xac.jpg"); // 照片 in GBK
    const Outcome run = runZorvane({"list", "p"}, tree.path());
    QCOMPARE(run.exitCode, 0);
    QSet<QByteArray> old;
    for (const QByteArray &line : lines(run.out))
        old.insert(line.split('\t').value(1));
    // The old name is the second column. A literal backslash is written doubled, so the escape for
    // a raw byte, a\xff, and a name that really contains a backslash, a\\xff, stay apart; the
    // newline pair works the same way.
    QCOMPARE(old, (QSet<QByteArray>{"a\\xff", "a\\\\xff", "b\\n", "b\\\\n", "\\xd5\\xd5\\xc6\\xac"}));

    const Outcome json = runZorvane({"--json", "list", "p"}, tree.path());
    QSet<QString> jsonOld;
    for (const QByteArray &line : lines(json.out))
        jsonOld.insert(QJsonDocument::fromJson(line).object().value("old").toString());
    // JSON gives five distinct old fields, and the name with a literal backslash keeps its doubled
    // backslash there.
    QCOMPARE(jsonOld.size(), 5);
    QVERIFY(jsonOld.contains(QStringLiteral("a\\\\xff")));
}

// A named pipe given where a file is read is refused at once, never waited on.
void TestBatchMode::pipesAreNeverWaitedFor()
{
    TempTree tree;
    writeFile(tree.path(), "p/A01.ab1");
    // Opening a FIFO for reading blocks until a writer appears, so a program that opened it would
    // hang until runZorvane's 60-second limit and return -1, failing the exitCode > 0 check.
    QCOMPARE(::mkfifo((tree.path() + "/pipe").constData(), 0644), 0);
    // The pipe stands in three places: as a list file, as a lookup sheet, and as the argument of
    // sheet.
    const QList<QList<QByteArray>> commands = {
            {"--load-list", "pipe"},
            {"list", "p", "lookup", "--sheet-file", "pipe", "--old", "A", "--new", "B"},
            {"sheet", "pipe"},
    };
    for (const QList<QByteArray> &command : commands) {
        const Outcome run = runZorvane(command, tree.path());
        // Any positive exit code passes; the command line is printed if one does not.
        QVERIFY2(run.exitCode > 0, command.join(' ').constData());
        QVERIFY2(run.err.contains("不是普通文件"), run.err.constData());
    }
}

void TestBatchMode::helpAndVersionNeedNoDisplay()
{
    QProcess process;
    // Builds the same environment that withoutDisplay returns, so --help and --version run with no
    // display at all.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ZORVANE_EXECUTABLE), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray help = process.readAllStandardOutput();
    // The help text has to mention the path arguments and --save-list.
    QVERIFY(help.contains("[PATH...]"));
    QVERIFY(help.contains("--save-list"));
    process.start(QStringLiteral(ZORVANE_EXECUTABLE), {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished(30000));
    // The version line is compared exactly once its trailing newline is trimmed.
    QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("Zorvane 2.5"));
}

// The README's copy of --help is the program's own, word for word (the usage line names the program
// as installed).
void TestBatchMode::readmeCopiesTheHelp()
{
    // README.md is found two folders above the test data folder given by ZORVANE_TEST_DATA.
    QFile readme(QStringLiteral(ZORVANE_TEST_DATA "/../../README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QByteArray text = readme.readAll();
    const qsizetype introduced = text.indexOf("`zorvane --help`");
    QVERIFY(introduced >= 0);
    const QByteArray fence = "```text\n";
    // Looks for the first text fence after the place where the README mentions zorvane --help.
    const qsizetype start = text.indexOf(fence, introduced);
    QVERIFY(start >= 0);
    const qsizetype end = text.indexOf("\n```\n", start);
    QVERIFY(end >= 0);
    // The copy runs from just after the fence up to and including the newline before the closing
    // fence. Example: a fence at 100 (8 bytes) and a closing fence at 150 give mid(108, 43), bytes
    // 108 to 150, whose last byte is a newline like the end of the help output.
    const QByteArray copy = text.mid(start + fence.size(), end - start - fence.size() + 1);

    const Outcome help = runZorvane({"--help"});
    QCOMPARE(help.exitCode, 0);
    QByteArray own = help.out;
    // The program prints its usage line with the path it was started from; swapping that path for
    // the installed name lets it match the README.
    own.replace("Usage: " ZORVANE_EXECUTABLE " ", "Usage: zorvane ");
    const QByteArrayList copied = copy.split('\n'), printed = own.split('\n');
    // Comparing line by line makes the failure report show the first line that differs; the size
    // comparison after the loop catches lines missing at the end of either text.
    for (qsizetype i = 0; i < std::min(copied.size(), printed.size()); ++i)
        QCOMPARE(copied[i], printed[i]); // the first line that differs
    QCOMPARE(copied.size(), printed.size());
}

// The window is a program of its own; zorvane without it says so instead of starting nothing.
void TestBatchMode::windowProgramMissing()
{
    TempTree tree;
    // The copy goes into a freshly made temporary folder that holds nothing else.
    const QString alone = QFile::decodeName(tree.path()) + QStringLiteral("/zorvane");
    QVERIFY(QFile::copy(QStringLiteral(ZORVANE_EXECUTABLE), alone));
    QProcess process;
    process.setProcessEnvironment(withoutDisplay());
    process.start(alone, {});
    QVERIFY(process.waitForFinished(30000));
    // Exit code 127, and a message that the window could not be started, instead of a silent exit.
    QCOMPARE(process.exitCode(), 127);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.startsWith("zorvane: 无法启动窗口 ("), err.constData());
}

// Over ssh the window cannot open: zorvane says so, points to the batch mode and exits 2 instead of
// aborting in Qt.
void TestBatchMode::windowWithoutDisplay()
{
    TempTree tree;
    writeFile(tree.path(), "plate/A01.ab1");
    // A folder with no step after it asks for the window.
    const Outcome run = runZorvane({"plate"}, tree.path(), withoutDisplay());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith("zorvane: 没有找到显示器"), run.err.constData());
    QVERIFY2(run.err.contains("zorvane --help"), run.err.constData());
    // The message must come from zorvane itself, not from Qt's complaint about a platform plugin.
    QVERIFY2(!run.err.contains("platform plugin"), run.err.constData());
}

// Each row gives a mistaken command line and the text standard error has to contain; the mistyped
// step rows check the whole line, newline included.
void TestBatchMode::mistakesNeedNoDisplay_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("message");
    using Args = QList<QByteArray>;
    QTest::newRow("mistyped step") << Args{"lsit", "--mask", "*.ab1", "plate"}
                                   << QByteArray("zorvane: 未知步骤 lsit; 是否想用 list?\n");
    QTest::newRow("mistyped step before a folder") << Args{"lsit", "plate"}
                                                   << QByteArray("zorvane: 未知步骤 lsit; 是否想用 list?\n");
    QTest::newRow("unknown option") << Args{"--bogus"} << QByteArray("--bogus");
    QTest::newRow("unknown option after a folder") << Args{"plate", "--bogus"} << QByteArray("--bogus");
    // "photos" is neither a step nor an existing path in the folder, where only plate exists.
    QTest::newRow("unknown word") << Args{"photos"} << QByteArray("photos");
}

// Neither opens a window nor needs a display: over ssh or from cron a mistake is a message and exit 2.
void TestBatchMode::mistakesNeedNoDisplay()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, message);
    TempTree tree;
    writeFile(tree.path(), "plate/A01.ab1");
    // No display is available, so exit code 2 with a message shows that the mistake is reported
    // before any window is attempted.
    const Outcome run = runZorvane(arguments, tree.path(), withoutDisplay());
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QVERIFY(run.out.isEmpty());
}

void TestBatchMode::listTakesFilesInTheOrderGiven()
{
    TempTree tree;
    for (const char *name : {"trip/IMG_2.jpg", "trip/IMG_1.jpg", "trip/notes.txt", "more/b.png", "more/a.jpg"})
        writeFile(tree.path(), name);
    // Files as the shell hands them over (the mask leaves them alone), then a folder's files of the mask.
    const Outcome run = runZorvane({"list", "--mask", "*.jpg", "trip/IMG_2.jpg", "trip/notes.txt", "more"},
                                   tree.path());
    QCOMPARE(run.exitCode, 0);
    // The two files named directly come first in the order given, and notes.txt is kept even
    // though the mask excludes it; the folder "more" then adds only a.jpg. With no further step,
    // the new-name and result columns stay empty.
    QCOMPARE(lines(run.out), QList<QByteArray>({"1\tIMG_2\t\t.jpg\t" + tree.path() + "/trip/\t\t",
                                                "2\tnotes\t\t.txt\t" + tree.path() + "/trip/\t\t",
                                                "3\ta\t\t.jpg\t" + tree.path() + "/more/\t\t"}));
    // A named file that does not exist is an argument mistake with exit code 2, and the message
    // names the path.
    const Outcome missing = runZorvane({"list", "trip/IMG_3.jpg"}, tree.path());
    QCOMPARE(missing.exitCode, 2);
    QVERIFY2(missing.err.contains("trip/IMG_3.jpg"), missing.err.constData());
}

// Each row gives a mask and the piece the warning has to name; an empty piece means no warning at
// all.
void TestBatchMode::masksThatCannotMatch_data()
{
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QByteArray>("piece");
    QTest::newRow("a name pattern") << QByteArray("IMG_*.jpg") << QByteArray("IMG_*.jpg");
    // The test file ends in .JPG, but a piece written in upper case is still warned about, while
    // the lower-case *.jpg in "good pieces" finds that file.
    QTest::newRow("upper case") << QByteArray("*.JPG") << QByteArray("*.JPG");
    QTest::newRow("no dot") << QByteArray("*jpg") << QByteArray("*jpg");
    QTest::newRow("a comma") << QByteArray("*.jpg,*.png") << QByteArray("*.jpg,*.png");
    QTest::newRow("one bad piece of two") << QByteArray("*.png;*.JPG") << QByteArray("*.JPG");
    QTest::newRow("good pieces") << QByteArray("*.jpg;*.png") << QByteArray();
}

// A mask is an extension list: a piece that can never match is named on standard error, and a list
// that finds nothing says so and exits 1.
void TestBatchMode::masksThatCannotMatch()
{
    QFETCH(QByteArray, mask);
    QFETCH(QByteArray, piece);
    TempTree tree;
    writeFile(tree.path(), "trip/IMG_1.JPG");
    // The same list, number and rename chain runs for every mask.
    const Outcome run = runZorvane({"list", "--mask", mask, "trip", "number", "rename"}, tree.path());
    if (piece.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!run.err.contains("警告"), run.err.constData());
        // number without options names the file B01 here, and the extension keeps its upper case.
        QVERIFY(exists(tree.path() + "/trip/B01.JPG"));
        return;
    }
    QVERIFY2(run.err.contains("警告: 类型 " + piece + " 找不到任何文件"), run.err.constData());
    // With two pieces, the other one still finds the file, so the remaining checks do not apply.
    if (mask.contains(';'))
        return; // the other piece still finds the file
    // A list that finds nothing exits 1, and the file keeps its name.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("list: 没有找到文件"), run.err.constData());
    QVERIFY(exists(tree.path() + "/trip/IMG_1.JPG"));
}

// The order of list follows the locale; sort gives the header click's order, Chinese texts in the
// GBK code page's order, whatever the locale.
void TestBatchMode::sortGivesTheSameOrderUnderEveryLocale()
{
    TempTree tree;
    for (const char *name : {"上海.jpg", "北京.jpg", "春游.jpg"})
        writeFile(tree.path(), QByteArray("p/") + name);
    QProcessEnvironment cLocale = QProcessEnvironment::systemEnvironment();
    // C.UTF-8 is forced so that the result cannot depend on the machine's own locale.
    cLocale.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const Outcome ascending = runZorvane({"list", "p", "sort", "--by", "old"}, tree.path(), cLocale);
    QCOMPARE(ascending.exitCode, 0);
    QList<QByteArray> names;
    for (const QByteArray &line : lines(ascending.out))
        names.append(line.split('\t').value(0) + ' ' + line.split('\t').value(1));
    QCOMPARE(names, QList<QByteArray>({"1 北京", "2 春游", "3 上海"}));

    const Outcome descending = runZorvane({"list", "p", "sort", "--by", "old", "--desc"}, tree.path(), cLocale);
    // --desc reverses the order, putting 上海 in row 1.
    QVERIFY(lines(descending.out).value(0).startsWith("1\t上海\t"));
}

void TestBatchMode::lookupNamesAMissingColumn()
{
    TempTree tree;
    writeFile(tree.path(), "p/A01.ab1");
    // The sheet's header row names its two columns; A01 maps to S-1.
    writeFile(tree.path(), "s.csv", "孔位,样品\nA01,S-1\n");
    const Outcome missing = runZorvane({"list", "p", "lookup", "--sheet-file", "s.csv", "--old", "孔位", "--new",
                                        "名称"},
                                       tree.path());
    QCOMPARE(missing.exitCode, 2);
    // The message names both the missing column and a column the sheet does have.
    QVERIFY2(missing.err.contains("名称") && missing.err.contains("样品"), missing.err.constData());

    // Columns can be given by letter instead: A is the first column, B the second.
    const Outcome byLetter = runZorvane({"list", "p", "lookup", "--sheet-file", "s.csv", "--old", "A", "--new", "B"},
                                        tree.path());
    QCOMPARE(byLetter.exitCode, 0);
    QVERIFY(byLetter.out.startsWith("1\tA01\tS-1\t.ab1\t"));
    QVERIFY(byLetter.err.contains("使用对应表对应 1 个文件"));
    // A sheet file that does not exist is an argument mistake with exit code 2.
    QCOMPARE(runZorvane({"list", "p", "lookup", "--sheet-file", "gone.xls", "--old", "A", "--new", "B"},
                        tree.path()).exitCode, 2);
}

// lookup --wells matches A1 with A01; what looks wrong in the sheet goes to standard error, one
// line each, and a check after it fails on them as on its own problems.
void TestBatchMode::lookupReportIsCountedByCheck()
{
    TempTree tree;
    for (const char *file : {"p/A01.ab1", "p/A02.ab1", "p/A03.ab1"})
        writeFile(tree.path(), file);
    // The clean sheet writes wells as A1, A2 and A3; --wells matches them with the files A01 to
    // A03.
    writeFile(tree.path(), "clean.csv", "孔位,样品\nA1,S-1\nA2,S-2\nA3,S-3\n");
    // The faulty sheet has a trailing space after S-2, a second A2 row with another name, and Z9,
    // which matches no file; A03 has no row.
    writeFile(tree.path(), "faulty.csv", "孔位,样品\nA1,S-1\nA2,S-2 \nA2,S-9\nZ9,S-4\n");
    // Builds the lookup chain and adds the given steps after it.
    const auto lookup = [&](const QByteArray &sheet, const QList<QByteArray> &more) {
        return runZorvane(QList<QByteArray>{"list", "p", "lookup", "--sheet-file", sheet, "--old", "孔位", "--new",
                                            "样品", "--wells"}
                              + more,
                          tree.path());
    };

    const Outcome clean = lookup("clean.csv", {"check"});
    QCOMPARE(clean.exitCode, 0);
    QVERIFY(clean.out.startsWith("1\tA01\tS-1\t.ab1\t"));
    // The clean run writes just one line to standard error, the summary, and no sheet problem.
    QVERIFY2(!clean.err.contains("对应表检查") && lines(clean.err).size() == 1, clean.err.constData());

    const Outcome reported = lookup("faulty.csv", {});
    QCOMPARE(reported.exitCode, 0); // a lookup alone fails on nothing
    const QList<QByteArray> told = lines(reported.err);
    QCOMPARE(told.size(), 5);
    QVERIFY(told[0].startsWith("第 3 行的新名称 \"S-2 \" 含看不见的字符: 首尾有空格 (文件 "));
    QVERIFY(told[1].startsWith("第 4 行的原文件名 \"A2\" 与第 3 行重复, 新名称不同"));
    QCOMPARE(told[2], QByteArray("第 5 行的原文件名 \"Z9\" 没有对应的文件"));
    QVERIFY(told[3].startsWith("文件 ") && told[3].endsWith("p/A03.ab1 在表中没有对应"));
    QCOMPARE(told[4], QByteArray("使用对应表对应 2 个文件; 表中 1 行没有对应的文件; 1 个文件在表中没有对应"));

    const Outcome checked = lookup("faulty.csv", {"check"});
    QCOMPARE(checked.exitCode, 1);
    // check counts the four lines before the summary as sheet problems and fails on them with exit
    // code 1, even though both matched rows can be carried out.
    QVERIFY2(checked.err.endsWith("检查: 2 个可执行, 0 个有问题, 对应表检查 4 个问题\n"), checked.err.constData());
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

// The list a check saves, with the check's words in its result column, is a list the batch mode reads.
void TestBatchMode::checkedListLoadsBack()
{
    TempTree tree;
    writeFile(tree.path(), "p/a.jpg", "a");
    writeFile(tree.path(), "p/b.jpg", "b");
    // out/B02.jpg already exists, so row 2, which becomes B02, would replace it.
    writeFile(tree.path(), "out/B02.jpg", "old");
    const QByteArray list = tree.path() + "/checked.tsv";
    const Outcome check = runZorvane({"list", "p", "number", "--prefix", "B", "check", "--copy-to", "out",
                                      "--save-list", list},
                                     tree.path());
    // Replacing an existing file is noted in the row but does not fail the check, which exits 0.
    QCOMPARE(check.exitCode, 0);
    // In the saved list the result is the last field and is followed directly by the newline.
    QVERIFY(readFile(list).contains("\t将替换已有文件\n"));
    const Outcome load = runZorvane({"--load-list", list, "copy", "--to", "out"}, tree.path());
    QCOMPARE(load.exitCode, 0);
    // The copy from the loaded list overwrites out/B02.jpg with b's content.
    QCOMPARE(readFile(tree.path() + "/out/B02.jpg"), QByteArray("b"));
}

void TestBatchMode::undoTakesTheLastRunBack()
{
    TempTree tree;
    writeFile(tree.path(), "p/x.jpg", "x");
    writeFile(tree.path(), "p/y.jpg", "y");
    QCOMPARE(runZorvane({"list", "p", "number", "--prefix", "N", "rename"}, tree.path()).exitCode, 0);
    QCOMPARE(readFile(tree.path() + "/p/N02.jpg"), QByteArray("y"));
    // undo reads the journal the rename just wrote and puts both files back under their old names.
    const Outcome undone = runZorvane({"undo"}, tree.path());
    QCOMPARE(undone.exitCode, 0);
    QVERIFY2(undone.err.contains("撤销完成: 2 个文件已恢复"), undone.err.constData());
    QCOMPARE(readFile(tree.path() + "/p/x.jpg"), QByteArray("x"));
    QCOMPARE(readFile(tree.path() + "/p/y.jpg"), QByteArray("y"));
    // A second undo finds nothing to undo and still exits 0.
    const Outcome again = runZorvane({"undo"}, tree.path());
    QCOMPARE(again.exitCode, 0);
    QVERIFY(again.err.contains("没有可以撤销的操作"));
}

// Ctrl+C stops an undo between two files; a second undo puts back the rest.
void TestBatchMode::interruptedUndoLeavesTheRest()
{
    // Twenty thousand files make the undo last long enough to be interrupted partway through.
    const int count = 20000;
    TempTree tree;
    zorvane::test::makeFolder(tree.path() + "/p");
    for (int i = 0; i < count; ++i)
        writeFile(tree.path(), "p/f" + QByteArray::number(i).rightJustified(5, '0') + ".jpg", {});
    QCOMPARE(runZorvane({"list", "p", "number", "--prefix", "N", "--start", "00001", "rename"}, tree.path()).exitCode, 0);
    // The status record lies beside the journal, and it has to exist once the rename has ended.
    const QByteArray status = zorvane::lastJournalPath() + ".status";
    QVERIFY(exists(status));

    QProcess undo;
    undo.setWorkingDirectory(QFile::decodeName(tree.path()));
    undo.start(QStringLiteral(ZORVANE_EXECUTABLE), {QStringLiteral("undo")});
    QVERIFY(undo.waitForStarted());
    // The undo takes the journal's status record away as it starts to change the journal.
    QElapsedTimer clock;
    clock.start();
    // Polls every 100 microseconds, for up to ten seconds, until the status record is gone; only
    // then is SIGINT sent, so the interrupt lands while the undo is under way.
    while (exists(status) && clock.elapsed() < 10000)
        ::usleep(100);
    ::kill(pid_t(undo.processId()), SIGINT);
    QVERIFY(undo.waitForFinished(60000));
    const QByteArray err = undo.readAllStandardError();
    // Expects exit code 130, and a message saying how many files were restored before the stop.
    QCOMPARE(undo.exitCode(), 130);
    const QRegularExpressionMatch stopped =
            QRegularExpression(QStringLiteral("已中断: (\\d+) 个文件已恢复, 其余仍可撤销")).match(QString::fromUtf8(err));
    QVERIFY2(stopped.hasMatch(), err.constData());
    const int restored = stopped.captured(1).toInt();
    // Fewer than all files were restored, so the second undo has work left.
    QVERIFY(restored < count);

    const Outcome rest = runZorvane({"undo"}, tree.path());
    QCOMPARE(rest.exitCode, 0);
    // The second undo restores exactly the remainder, count minus restored, so no file is put back
    // twice or missed.
    QVERIFY2(rest.err.contains(QStringLiteral("撤销完成: %1 个文件已恢复").arg(count - restored).toUtf8()), rest.err.constData());
    QVERIFY(exists(tree.path() + "/p/f00000.jpg"));
    QVERIFY(exists(tree.path() + "/p/f19999.jpg"));
}

// A run cut short (its journal without its end) is never replaced by the next run's journal: the
// next run refuses until undo took it back.
void TestBatchMode::runCutShortIsUndoneFirst()
{
    TempTree tree;
    writeFile(tree.path(), "p/x.jpg", "x");
    QCOMPARE(runZorvane({"list", "p", "number", "--prefix", "N", "rename"}, tree.path()).exitCode, 0);
    const QByteArray journal = zorvane::lastJournalPath();
    // Writing under "/" with the path minus its leading slash rewrites the journal at its absolute
    // path, with its last nine bytes cut off.
    writeFile("/", journal.mid(1), readFile(journal).chopped(9)); // the end record gone

    const Outcome refused = runZorvane({"list", "p", "number", "--prefix", "M", "rename"}, tree.path());
    QCOMPARE(refused.exitCode, 2);
    // The new run is refused with exit code 2, the message names the one file involved, and
    // N01.jpg is left in place.
    QVERIFY2(refused.err.contains("上次的换名没有正常结束, 涉及 1 个文件; 请先运行 zorvane undo"), refused.err.constData());
    QCOMPARE(readFile(tree.path() + "/p/N01.jpg"), QByteArray("x"));
    // Once undo has taken the cut-short run back, the same rename goes through.
    QCOMPARE(runZorvane({"undo"}, tree.path()).exitCode, 0);
    QCOMPARE(runZorvane({"list", "p", "number", "--prefix", "M", "rename"}, tree.path()).exitCode, 0);
    QCOMPARE(readFile(tree.path() + "/p/M01.jpg"), QByteArray("x"));
}

// A run under way holds its journal, which reads like one cut short: a second run says another
// Zorvane is running, not that the last run did not end, and changes nothing.
void TestBatchMode::secondRunWhileOneRuns()
{
    TempTree tree;
    writeFile(tree.path(), "p/x.jpg", "x");
    // The test process itself opens and holds the journal, as a run under way would.
    zorvane::JournalWriter running;
    QVERIFY(running.open(zorvane::lastJournalPath(), nullptr));
    QVERIFY(running.start(zorvane::JournalKind::Rename, 1));
    // Plans one entry whose paths lie in a folder q that was never made, so nothing on disk
    // depends on it.
    running.plan({tree.path() + "/q/a.jpg", tree.path() + "/q/b.jpg", {}, std::nullopt});
    // flush makes the planned entry visible in the journal for the child runs.
    QVERIFY(running.flush());

    for (const QByteArray &command : {QByteArray("rename"), QByteArray("copy")}) {
        QList<QByteArray> arguments{"list", "p", "number", "--prefix", "M", command};
        if (command == "copy")
            arguments << "--to" << "p";
        const Outcome refused = runZorvane(arguments, tree.path());
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains("另一个 Zorvane 正在运行"), refused.err.constData());
        // The message names another running Zorvane and not a run that did not end.
        QVERIFY2(!refused.err.contains("没有正常结束"), refused.err.constData());
    }
    QCOMPARE(readFile(tree.path() + "/p/x.jpg"), QByteArray("x"));
    // The journal is finished only after both refused runs, so it is held throughout them.
    QVERIFY(running.finish());
}

void TestBatchMode::exportInAChain()
{
    TempTree tree;
    writeFile(tree.path(), "p/007.seq");
    const Outcome run = runZorvane({"list", "p", "number", "--prefix", "S", "export", "--out", "list.csv"},
                                   tree.path());
    QCOMPARE(run.exitCode, 0);
    // export writes its rows to the file, so standard output stays empty.
    QVERIFY(run.out.isEmpty());
    // 007 behind the invisible mark a spreadsheet shows as 007 (a plain 007 would read as 7); S01
    // reads as text anyway
    QVERIFY(readFile(tree.path() + "/list.csv").contains(",1,\xE2\x81\xA0" "007,S01,.seq,"));
    // export as the first step, with the folder after it, is refused with exit code 2.
    QCOMPARE(runZorvane({"export", "--out", "list.txt", "p"}, tree.path()).exitCode, 2);
}

// --companions, wherever it stands, makes check, rename and undo take the sidecars along.
void TestBatchMode::companionsMoveAlong()
{
    TempTree tree;
    // Each file's content is its own name, so the reads below show which file ended up where.
    for (const char *name : {"IMG_1.CR2", "IMG_1.xmp", "IMG_1.CR2.xmp", "IMG_2.CR2", "b.xmp"})
        writeFile(tree.path(), QByteArray("p/") + name, name);
    // The lower-case mask *.cr2 lists both .CR2 files; --start 0 names them b0 and b1.
    const QList<QByteArray> chain = {"list", "--mask", "*.cr2", "p", "number", "--prefix", "b", "--start", "0"};
    const Outcome checked = runZorvane(chain + QList<QByteArray>{"check", "--companions"}, tree.path());
    QCOMPARE(checked.exitCode, 0);
    // Row 1 reports two companions, IMG_1.xmp and IMG_1.CR2.xmp.
    QVERIFY2(lines(checked.out).at(0).endsWith("\t可执行(+2 个伴随文件)\t"), checked.out.constData());
    // Here --companions comes before list instead of after check.
    const Outcome run = runZorvane(QList<QByteArray>{"--companions"} + chain + QList<QByteArray>{"rename"},
                                   tree.path());
    QCOMPARE(run.exitCode, 0);
    const QByteArray folder = tree.path() + "/p/";
    // Each companion takes the main file's new stem and keeps its own ending after it.
    QCOMPARE(readFile(folder + "b0.xmp"), QByteArray("IMG_1.xmp"));
    QCOMPARE(readFile(folder + "b0.CR2.xmp"), QByteArray("IMG_1.CR2.xmp"));
    QCOMPARE(readFile(folder + "b1.CR2"), QByteArray("IMG_2.CR2"));
    // b.xmp is no companion of a listed file and stays as it was.
    QVERIFY(exists(folder + "b.xmp"));
    const Outcome undone = runZorvane({"undo"}, tree.path());
    // undo restores four files: the two main files and the two companions.
    QVERIFY2(undone.err.contains("撤销完成: 4 个文件已恢复"), undone.err.constData());
    QCOMPARE(readFile(folder + "IMG_1.CR2.xmp"), QByteArray("IMG_1.CR2.xmp"));
}

// Builds a main function that runs the tests without a GUI application object; the moc include
// supplies the Q_OBJECT code for the class declared in this file.
QTEST_GUILESS_MAIN(TestBatchMode)
#include "tst_batchmode.moc"

// GBK names from a Windows archive, two levels deep, beside a UTF-8 name and a damaged one: the
// check foresees the repair, the rename makes it, and undo gives back the original bytes.
// With --folders: the GBK folders below the listed one are renamed after their files, and undo gives
// every byte back. A list of unknown origin cannot do it.
void TestBatchMode::utf8FoldersAndUndo()
{
    TempTree tree;
    const QByteArray dl = "dl/", trip = "\xb4\xba\xd3\xce/", city = "\xb1\xb1\xbe\xa9/"; // 春游 北京
    writeFile(tree.path(), dl + trip + city + "\xd5\xd5\xc6\xac.jpg", "photo"); // 照片
    writeFile(tree.path(), dl + trip + "a.txt", "a");
    // treeContents takes a snapshot of the whole tree so that undo can be compared with it
    // exactly.
    const QByteArrayList before = zorvane::test::treeContents(tree.path());

    // --sub lists files in the subfolders as well; utf8 --folders also converts the two GBK
    // folders above the photo.
    const Outcome rename = runZorvane({"list", "--sub", dl, "utf8", "--folders", "rename"}, tree.path());
    QVERIFY2(rename.exitCode == 0, rename.err.constData());
    // One file is converted and two folders; a.txt has an ASCII name and needs no change.
    QVERIFY2(rename.err.contains("成功替换 1 个文件, 转换 2 个目录, 0 个失败"), rename.err.constData());
    const QByteArray renamed = tree.path() + '/' + dl + "春游/";
    QCOMPARE(readFile(renamed + "北京/照片.jpg"), QByteArray("photo"));
    QCOMPARE(readFile(renamed + "a.txt"), QByteArray("a"));
    // The printed list names the folders as they now are.
    QVERIFY2(rename.out.contains("\t" + renamed + "北京/\t成功\t\n"), rename.out.constData());
    QCOMPARE(runZorvane({"undo"}, tree.path()).exitCode, 0);
    // After undo every name and every content matches the snapshot.
    QCOMPARE(zorvane::test::treeContents(tree.path()), before);

    QCOMPARE(runZorvane({"list", "--sub", dl, "--save-list", "list.tsv"}, tree.path()).exitCode, 0);
    // A list loaded from a file does not carry what --folders needs, so this run is refused with
    // exit code 2.
    const Outcome unknown = runZorvane({"--load-list", "list.tsv", "utf8", "--folders", "rename"}, tree.path());
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY2(unknown.err.contains("utf8: --folders 需要由 list 载入的列表"), unknown.err.constData());
    // The only change on disk is list.tsv itself, which the snapshot shows as its name, a colon
    // and its content.
    QCOMPARE(zorvane::test::treeContents(tree.path()), before + QByteArrayList{"list.tsv:" + readFile(tree.path() + "/list.tsv")});
}

void TestBatchMode::utf8RepairAndUndo()
{
    TempTree tree;
    const QByteArray gbkFolder = "\xb4\xba\xd3\xce/"; // 春游
    writeFile(tree.path(), "dl/" + gbkFolder + "\xd5\xd5\xc6\xac.jpg", "photo"); // 照片
    writeFile(tree.path(), "dl/\xd1\xf9\xc6\xb7.xlsx", "sheet");                // 样品
    writeFile(tree.path(), "dl/" + QByteArray("已是.txt"), "utf8");
    // A name that the utf8 step reports as damaged.
    writeFile(tree.path(), "dl/\xa6\xd4-\xc8.txt", "damaged");
    const QByteArrayList before = zorvane::test::treeContents(tree.path());
    const QByteArray folder = tree.path() + "/dl/";

    const Outcome check = runZorvane({"list", "--sub", "dl", "utf8", "check"}, tree.path());
    QCOMPARE(check.exitCode, 0);
    const QList<QByteArray> rows = lines(check.out);
    // Four rows: two that can be converted, one already in UTF-8, and the damaged one; the last
    // two show that they stay unchanged.
    QCOMPARE(rows.size(), 4);
    // The old names' bytes show as the shared display writes them; the new names are UTF-8.
    QVERIFY(check.out.contains("\t样品\t.xlsx\t" + folder + "\t可执行\t\n"));
    QVERIFY(check.out.contains("\t照片\t.jpg\t" + folder));
    QCOMPARE(check.out.count("\t可执行\t\n"), 2);
    QCOMPARE(check.out.count("\t保持不变"), 2);
    // utf8 with no final step still prints its summary counts on standard error.
    const Outcome utf8Only = runZorvane({"list", "--sub", "dl", "utf8"}, tree.path());
    QVERIFY2(utf8Only.err.contains("转为UTF-8: 2 个已转换, 1 个已是UTF-8, 0 个不是GBK编码, 1 个名称已损坏"),
             utf8Only.err.constData());
    // The damaged row's result says that its name cannot be restored.
    QVERIFY(utf8Only.out.contains("名称已损坏,无法还原"));

    const Outcome rename = runZorvane({"list", "--sub", "dl", "utf8", "rename"}, tree.path());
    QCOMPARE(rename.exitCode, 0);
    // Two files are renamed. Without --folders the GBK folder keeps its bytes, which is why the
    // photo is read back under gbkFolder.
    QVERIFY(rename.err.contains("成功替换 2 个文件"));
    QCOMPARE(readFile(folder + gbkFolder + "照片.jpg"), QByteArray("photo"));
    QCOMPARE(readFile(folder + "样品.xlsx"), QByteArray("sheet"));
    QCOMPARE(runZorvane({"undo"}, tree.path()).exitCode, 0);
    // undo gives back every original byte, matching the snapshot taken before.
    QCOMPARE(zorvane::test::treeContents(tree.path()), before);
}
