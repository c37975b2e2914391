// Renames, copies, kills and undo on real FUSE mounts made by the test: bindfs over a folder, and
// sshfs to an OpenSSH server on this machine, started on a free port with a throwaway host key and
// key pair. Neither accepts renameat2's RENAME_NOREPLACE, so every rename takes a fallback. Where a
// mount cannot be made (no root, no /dev/fuse, the tools missing), the tests say so and skip.
#include "apply/journal.h"
#include "apply/renameengine.h"
#include "apply/undo.h"
#include "testhelpers.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace zorvane;
using namespace zorvane::test;

namespace {

// A port no one listens on just now.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A FUSE mount of root/under on root/over for the life of the object, and the server behind it.
class Mount
{
public:
    ~Mount()
    {
        if (!m_over.isEmpty())
            shell("fusermount3 -u '" + m_over + "' || umount -l '" + m_over + "'");
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(5000);
        }
    }

    bool make(const QByteArray &kind, const QByteArray &root, QByteArray *reason)
    {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
            return fail("a FUSE mount needs root and /dev/fuse here", reason);
        m_under = root + "/under";
        const QByteArray over = root + "/over";
        ::mkdir(m_under.constData(), 0755);
        ::mkdir(over.constData(), 0755);
        QByteArray output;
        if (kind == "bindfs") {
            if (shell("bindfs '" + m_under + "' '" + over + "'", &output) != 0)
                return fail("bindfs failed (bindfs installed?): " + output, reason);
        } else if (!mountSshfs(root, over, reason)) {
            return false;
        }
        m_over = over;
        return true;
    }

    const QByteArray &path() const { return m_over; }

private:
    static bool fail(const QByteArray &why, QByteArray *reason)
    {
        *reason = why;
        return false;
    }

    // sshd on a free port of 127.0.0.1, knowing only keys made here, and sshfs onto it.
    bool mountSshfs(const QByteArray &root, const QByteArray &over, QByteArray *reason)
    {
        if (::access("/usr/sbin/sshd", X_OK) != 0 || shell("command -v sshfs") != 0)
            return fail("sshfs to localhost needs openssh-server and sshfs (scripts/setup.sh)", reason);
        const QByteArray keys = root + "/ssh";
        ::mkdir(keys.constData(), 0700);
        ::mkdir("/run/sshd", 0755); // sshd's privilege separation folder
        QByteArray output;
        if (shell("ssh-keygen -q -t ed25519 -N '' -f '" + keys + "/host' && ssh-keygen -q -t ed25519 -N '' -f '"
                  + keys + "/client' && cp '" + keys + "/client.pub' '" + keys + "/authorized'", &output) != 0)
            return fail("ssh-keygen failed: " + output, reason);
        const int port = freePort();
        writeFile(keys, "sshd_config",
                  "Port " + QByteArray::number(port) + "\nListenAddress 127.0.0.1\nHostKey " + keys
                          + "/host\nAuthorizedKeysFile " + keys + "/authorized\nPidFile none\nUsePAM no\n"
                          + "StrictModes no\nPermitRootLogin yes\nPasswordAuthentication no\n"
                          + "Subsystem sftp internal-sftp\n");
        m_server.start(QStringLiteral("/usr/sbin/sshd"),
                       {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), QFile::decodeName(keys + "/sshd_config")});
        if (!m_server.waitForStarted(5000))
            return fail("sshd did not start", reason);
        const QByteArray command = "sshfs -p " + QByteArray::number(port) + " -o IdentityFile='" + keys
                + "/client' -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes "
                + "'root@127.0.0.1:" + m_under + "' '" + over + "'";
        for (int attempt = 0; attempt < 50; ++attempt) { // sshd takes a moment to listen
            if (shell(command, &output) == 0)
                return true;
            if (m_server.state() == QProcess::NotRunning)
                return fail("sshd stopped: " + m_server.readAllStandardError(), reason);
            QThread::msleep(100);
        }
        return fail("sshfs failed: " + output, reason);
    }

    QByteArray m_under;
    QByteArray m_over;
    QProcess m_server;
};

#define MOUNT_OR_SKIP(mount, kind, root)                                                           \
    do {                                                                                           \
        QByteArray reason;                                                                         \
        if (!(mount).make(kind, root, &reason))                                                    \
            QSKIP(qPrintable("cannot mount " + QByteArray(kind) + " on this machine: " + reason)); \
    } while (false)

QByteArray numbered(int i)
{
    return "f" + QByteArray::number(i).rightJustified(5, '0') + ".jpg";
}

// Runs the killee (how: rename, swap, undo) on folder with count files and kills it just before
// its Nth call `killAt` of a rename ("unlink:N", "onto:N"), or lets it end when killAt is empty.
// True when it was killed.
bool runKillee(const char *how, const QByteArray &folder, int count, const QByteArray &killAt)
{
    const QByteArray countText = QByteArray::number(count);
    char *const runArgs[] = {const_cast<char *>(KILLEE), const_cast<char *>(how), const_cast<char *>(folder.constData()),
                             const_cast<char *>(countText.constData()), nullptr};
    char *const undoArgs[] = {const_cast<char *>(KILLEE), const_cast<char *>("undo"), nullptr};
    if (killAt.isEmpty())
        ::unsetenv("ZORVANE_TEST_KILL");
    else
        ::setenv("ZORVANE_TEST_KILL", killAt.constData(), 1);
    pid_t pid = -1;
    if (::posix_spawn(&pid, KILLEE, nullptr, nullptr, qstrcmp(how, "undo") == 0 ? undoArgs : runArgs, environ) != 0)
        qFatal("cannot start %s", KILLEE);
    ::unsetenv("ZORVANE_TEST_KILL");
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

bool hiddenLeft(const QByteArrayList &entries)
{
    return std::any_of(entries.cbegin(), entries.cend(), [](const QByteArray &entry) { return entry.startsWith('.'); });
}

} // namespace

class TestNetworkMounts : public QObject
{
    Q_OBJECT

private slots:
    void scenarios_data();
    void scenarios();
    void killSeries_data();
    void killSeries();
};

void TestNetworkMounts::scenarios_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<QByteArray>("outcomes");
    QTest::addColumn<QByteArrayList>("after");
    for (const char *kind : {"bindfs", "sshfs"}) {
        const QByteArray tag = QByteArray(kind) + '/';
        QTest::newRow(tag + "plain") << QByteArray(kind) << false << QByteArrayList{"a.jpg>x", "b.jpg>y"}
                                     << QByteArray("SS") << QByteArrayList{"c.jpg:C", "x.jpg:A", "y.jpg:B"};
        QTest::newRow(tag + "swap") << QByteArray(kind) << true << QByteArrayList{"a.jpg>b", "b.jpg>a"}
                                    << QByteArray("SS") << QByteArrayList{"a.jpg:B", "b.jpg:A", "c.jpg:C"};
        QTest::newRow(tag + "cycle") << QByteArray(kind) << true << QByteArrayList{"a.jpg>b", "b.jpg>c", "c.jpg>a"}
                                     << QByteArray("SSS") << QByteArrayList{"a.jpg:C", "b.jpg:A", "c.jpg:B"};
        QTest::newRow(tag + "case-only") << QByteArray(kind) << false << QByteArrayList{"a.jpg>A"}
                                         << QByteArray("S") << QByteArrayList{"A.jpg:A", "b.jpg:B", "c.jpg:C"};
        QTest::newRow(tag + "existing") << QByteArray(kind) << false << QByteArrayList{"a.jpg>b", "c.jpg>d"}
                                        << QByteArray("FS") << QByteArrayList{"a.jpg:A", "b.jpg:B", "d.jpg:C"};
        QTest::newRow(tag + "copy") << QByteArray(kind) << false << QByteArrayList{"a.jpg>x", "b.jpg>c"}
                                    << QByteArray("SS") << QByteArrayList{"a.jpg:A", "b.jpg:B", "c.jpg:C", "out/",
                                                                           "out/c.jpg:B", "out/x.jpg:A"};
    }
}

// Each scenario on the mount comes out exact, with nothing left under a hidden name, and undo brings
// back every file as it was.
void TestNetworkMounts::scenarios()
{
    QFETCH(QByteArray, kind);
    QFETCH(bool, ordered);
    QFETCH(QByteArrayList, rows);
    QFETCH(QByteArray, outcomes);
    QFETCH(QByteArrayList, after);
    TempTree tree;
    Mount mount;
    MOUNT_OR_SKIP(mount, kind, tree.path());
    const QByteArray folder = mount.path();
    writeFiles(folder, {"a.jpg:A", "b.jpg:B", "c.jpg:C"});
    const bool copy = QByteArray(QTest::currentDataTag()).endsWith("copy");
    if (copy)
        writeFiles(folder, {"out/"});
    const QByteArrayList before = treeContents(folder);
    FileTable table = listWithNewNames(folder, rows);

    journalledRun(table, copy ? ApplyMode::Copy : ApplyMode::Rename, folder + "/out", ordered);

    QCOMPARE(outcomeLetters(table), outcomes);
    QCOMPARE(treeContents(folder), after);
    UndoResult undo;
    QCOMPARE(undoJournal(lastJournalPath(), undo), UndoStatus::Undone);
    QVERIFY2(undo.failureLines.isEmpty(), qPrintable(undo.failureLines.value(0)));
    QCOMPARE(treeContents(folder), before);
}

void TestNetworkMounts::killSeries_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("how");
    for (const char *kind : {"bindfs", "sshfs"}) {
        for (const char *how : {"rename", "swap"})
            QTest::newRow(QByteArray(kind) + '/' + how) << QByteArray(kind) << QByteArray(how);
    }
}

// Runs killed between the halves of a rename at chosen steps, tidied up as the next start does, then
// undone, and undos killed the same way and undone again: every time, no file is lost or replaced,
// none stays under a hidden or wrong name, and the undo reports nothing.
void TestNetworkMounts::killSeries()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, how);
    TempTree tree;
    Mount mount;
    MOUNT_OR_SKIP(mount, kind, tree.path());
    const QByteArray folder = mount.path();
    const int count = 40;
    for (int i = 0; i < count; ++i)
        writeFile(folder, numbered(i), "content of " + numbered(i));
    ::unlink(lastJournalPath().constData());
    const QByteArrayList before = treeContents(folder);
    const QByteArray journal = lastJournalPath();
    for (int kill = 0; kill < 10; ++kill) {
        const int at = 1 + QRandomGenerator::global()->bounded(count);
        const QByteArray where = QStringLiteral("kill %1 at the %2th unlink").arg(kill).arg(at).toUtf8();
        QVERIFY2(runKillee(how, folder, count, "unlink:" + QByteArray::number(at)), where.constData());
        settleUnfinishedRun(journal);
        const QByteArrayList settled = treeContents(folder);
        QVERIFY2(!hiddenLeft(settled), qPrintable(where + ": " + settled.join(' ')));
        QCOMPARE(settled.size(), before.size());
        UndoResult undo;
        undoJournal(journal, undo);
        QVERIFY2(undo.failureLines.isEmpty(), qPrintable(where + ": " + undo.failureLines.value(0).toUtf8()));
        QVERIFY2(treeContents(folder) == before, where.constData());

        // The whole run, then its undo killed the same way.
        QVERIFY(!runKillee(how, folder, count, {}));
        QVERIFY2(runKillee("undo", folder, count, "unlink:" + QByteArray::number(at)), where.constData());
        UndoResult again;
        const UndoStatus status = undoJournal(journal, again);
        QVERIFY2(again.failureLines.isEmpty(), qPrintable(where + ": undo after undo: " + again.failureLines.value(0).toUtf8()));
        QVERIFY(status == UndoStatus::Undone || status == UndoStatus::NothingToUndo);
        QVERIFY2(treeContents(folder) == before, where.constData());
        QVERIFY(!undoableRun(journal));
    }
}

QTEST_GUILESS_MAIN(TestNetworkMounts)
#include "tst_networkmounts.moc"
