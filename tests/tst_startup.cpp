// What the program sets up at start: a file size limit fails a row instead of ending the program,
// Qt's own texts are Chinese, and the window's class is the one its desktop entry names.
#include "apply/renameengine.h"
#include "frontend.h"
#include "startup.h"
#include "testhelpers.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zorvane;
using namespace zorvane::test;

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void fileSizeLimitFailsTheRow();
    void qtTextsAreChinese();
    void windowClassMatchesTheDesktopEntry();
};

// In a child process, as the program runs after its start-up: a copy beyond `ulimit -f` must come
// back as a failed row, not end the process.
void TestStartup::fileSizeLimitFailsTheRow()
{
    const TempTree dir;
    writeFile(dir.path(), "a.jpg", QByteArray(1 << 20, 'x'));
    writeFile(dir.path(), "out/.keep");

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        batch::ignoreFileSizeSignal();
        struct rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        FileTable table;
        table.fillGrid({dir.path() + "/a.jpg"});
        table.setCell(ColNewName, 0, "b");
        ApplyResult result;
        ApplyNewNames(table, ApplyMode::Copy, dir.path() + "/out", result);
        const bool failedRow = table.outcome(0) == RowOutcome::FailedDuplicate && result.failureLines.size() == 1;
        ::_exit(failedRow ? 0 : 3);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the copy ended the process");
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(!exists(dir.path() + "/out/b.jpg"));
}

void TestStartup::qtTextsAreChinese()
{
    QVERIFY(installQtTranslation(*QCoreApplication::instance()));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

// On X11 Qt gives every window the class of the application's name: the desktop entry must name it
// as StartupWMClass, so that a dock puts the window under its launcher.
void TestStartup::windowClassMatchesTheDesktopEntry()
{
    QFile entry(QStringLiteral(ZORVANE_SOURCE_DIR "/resources/desktop/org.zorvane.Zorvane.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QByteArrayList classes;
    for (const QByteArray &line : entry.readAll().split('\n')) {
        if (line.startsWith("StartupWMClass="))
            classes.append(line.mid(int(qstrlen("StartupWMClass="))));
    }
    const QString before = QCoreApplication::applicationName();
    batch::nameApplication();
    const QString windowClass = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(before);
    QCOMPARE(classes, QByteArrayList{windowClass.toUtf8()});
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
