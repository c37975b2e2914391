// "zorvane export": the program itself run from the command line, with no display.
#include "list/errortext.h"
#include "testhelpers.h"
#include "workbook/csvtext.h"

#include <QTest>

#include <cstdlib>
#include <sys/wait.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvane::test;

namespace {

struct Run {
    int exitCode = -1;
    QString errors;
};

QByteArray shellQuoted(const QByteArray &argument)
{
    return '\'' + QByteArray(argument).replace("'", "'\\''") + '\'';
}

// Runs the program without a display or a platform plugin. Through the shell, because QProcess
// passes its arguments as text and would change bytes that are not UTF-8.
Run runProgram(const QByteArrayList &arguments, const QByteArray &errorFile)
{
    QByteArray command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + shellQuoted(ZORVANE_PROGRAM);
    for (const QByteArray &argument : arguments)
        command += ' ' + shellQuoted(argument);
    command += " 2>" + shellQuoted(errorFile);
    const int status = std::system(command.constData());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromLocal8Bit(readFile(errorFile))};
}

} // namespace

class TestExportCommand : public QObject
{
    Q_OBJECT

private slots:
    void writesTheFolderList_data();
    void writesTheFolderList();
    void refusesWithReason_data();
    void refusesWithReason();
};

void TestExportCommand::writesTheFolderList_data()
{
    QTest::addColumn<QByteArrayList>("options");
    QTest::addColumn<QByteArray>("csv");

    const QByteArray header = "\xEF\xBB\xBF,序号,原名称,新名称,后缀,目录,处理结果\r\n";
    QTest::newRow("all-files") << QByteArrayList{} << QByteArray(header + ",1,a,,.jpg,<TOP>,\r\n"
                                                                         ",2,b,,.txt,<TOP>,\r\n"
                                                                         ",3,照片,,.jpg,<TOP>,\r\n");
    QTest::newRow("mask-and-sub") << QByteArrayList{"--mask", "*.jpg", "--sub"}
                                  << QByteArray(header + ",1,a,,.jpg,<TOP>,\r\n"
                                                         ",2,c,,.jpg,<SUB>,\r\n"
                                                         ",3,照片,,.jpg,<TOP>,\r\n");
}

// The folder is loaded as the folder command loads it, its path taken as bytes (here not UTF-8).
void TestExportCommand::writesTheFolderList()
{
    QFETCH(QByteArrayList, options);
    QFETCH(QByteArray, csv);
    const TempTree tree;
    const QByteArray folder = tree.path() + "/\xd5\xd5\xc6\xac";
    // Made by system calls: Qt's file classes cannot name a folder that is not UTF-8.
    ::mkdir(folder.constData(), 0755);
    ::mkdir((folder + "/sub").constData(), 0755);
    for (const QByteArray name : {"a.jpg", "b.txt", "\xd5\xd5\xc6\xac.jpg", "sub/c.jpg"})
        ::close(::creat((folder + '/' + name).constData(), 0644));
    const QByteArray out = tree.path() + "/list.csv";

    const Run run = runProgram(QByteArrayList{"export", "--out", out} + options + QByteArrayList{folder},
                               tree.path() + "/errors");
    QCOMPARE(run.errors, QStringLiteral("3 行已写入 %1\n").arg(QFile::decodeName(out))); // the summary line
    QCOMPARE(run.exitCode, 0);
    // The folder's GBK reading, in the form a spreadsheet shows exactly.
    const auto folderField = [&tree](const QByteArray &rest) {
        const QString safe = zorvane::workbook::csvSafeCell(QString::fromUtf8(tree.path() + "/照片/" + rest));
        return (safe.contains(u'"') ? u'"' + QString(safe).replace(u"\""_qs, u"\"\""_qs) + u'"' : safe).toUtf8();
    };
    QCOMPARE(readFile(out), csv.replace("<SUB>", folderField("sub/")).replace("<TOP>", folderField({})));
}

void TestExportCommand::refusesWithReason_data()
{
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no-out") << QByteArrayList{"export", "FOLDER"} << "用法";
    QTest::newRow("no-folder") << QByteArrayList{"export", "--out", "OUT/list.xls"} << "export: 还没有文件列表";
    QTest::newRow("out-without-value") << QByteArrayList{"export", "FOLDER", "--out"} << "--out";
    QTest::newRow("unknown-option") << QByteArrayList{"export", "--out", "OUT/list.xls", "--all", "FOLDER"}
                                    << "--all";
    QTest::newRow("unknown-format") << QByteArrayList{"export", "--out", "OUT/list.txt", "FOLDER"} << ".xlsx";
    QTest::newRow("missing-folder") << QByteArrayList{"export", "--out", "OUT/list.xls", "FOLDER/none"}
                                    << "FOLDER/none";
    QTest::newRow("unwritable-target") << QByteArrayList{"export", "--out", "OUT/none/list.xls", "FOLDER"}
                                       << zorvane::systemErrorText(ENOENT);
}

// Anything that keeps the command from writing the list: exit status 2, the reason on standard
// error, no file written.
void TestExportCommand::refusesWithReason()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(QString, reason);
    const TempTree tree;
    writeFile(tree.path(), "folder/a.jpg");
    writeFile(tree.path(), "out/.keep");
    // OUT first: the temporary folder's random name may hold those letters, never "FOLDER".
    for (QByteArray &argument : arguments) {
        argument.replace("OUT", tree.path() + "/out");
        argument.replace("FOLDER", tree.path() + "/folder");
    }
    const Run run = runProgram(arguments, tree.path() + "/errors");
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(reason.replace("FOLDER", QFile::decodeName(tree.path() + "/folder"))),
             qPrintable(run.errors));
    QVERIFY(!exists(tree.path() + "/out/list.xls"));
    QVERIFY(!exists(tree.path() + "/out/list.txt"));
}

QTEST_GUILESS_MAIN(TestExportCommand)
#include "tst_exportcommand.moc"
