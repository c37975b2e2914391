// Runs killed with SIGKILL at random moments: undo from the journal brings back every file under
// its old name with its content, and removes every copy; a run of photos with their companion files
// gets every member of every group back.
#include "apply/journal.h"
#include "apply/undo.h"
#include "testhelpers.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace zorvane;
using namespace zorvane::test;

namespace {

constexpr int fileCount = 10000;

// Starts the killee on folder, or its undo when how is "undo"; returns its process id.
pid_t startRun(const char *how, const QByteArray &folder)
{
    const QByteArray count = QByteArray::number(fileCount);
    char *const runArgs[] = {const_cast<char *>(KILLEE), const_cast<char *>(how),
                             const_cast<char *>(folder.constData()), const_cast<char *>(count.constData()), nullptr};
    char *const undoArgs[] = {const_cast<char *>(KILLEE), const_cast<char *>("undo"), nullptr};
    char *const *args = qstrcmp(how, "undo") == 0 ? undoArgs : runArgs;
    pid_t pid = -1;
    if (::posix_spawn(&pid, KILLEE, nullptr, nullptr, args, environ) != 0)
        qFatal("cannot start %s", KILLEE);
    return pid;
}

// Every entry under folder with the identity of its file, sorted. A rename moves a name to another
// file and never touches content, so the same names on the same files mean the same contents; the
// contents themselves are compared once per kind of run.
QByteArrayList namesAndFiles(const QByteArray &folder)
{
    QByteArrayList entries;
    for (const QByteArray &name : QByteArrayList{"", "out/"}) {
        DIR *dir = ::opendir((folder + '/' + name).constData());
        while (const dirent *entry = dir ? ::readdir(dir) : nullptr) {
            struct stat st;
            const QByteArray path = name + entry->d_name;
            if (::lstat((folder + '/' + path).constData(), &st) == 0 && S_ISREG(st.st_mode))
                entries.append(path + ':' + QByteArray::number(st.st_ino) + ':' + QByteArray::number(st.st_size));
            else if (entry->d_name[0] != '.')
                entries.append(path + '/');
        }
        if (dir)
            ::closedir(dir);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

int waitFor(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// How long a whole run of the killee takes, in microseconds.
qint64 wholeRunUs(const char *how, const QByteArray &folder)
{
    QElapsedTimer clock;
    clock.start();
    const int status = waitFor(startRun(how, folder));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the killee's %s failed", how);
    return clock.nsecsElapsed() / 1000;
}

// Starts how on folder and kills it after a random part of took microseconds.
void killAtRandom(const char *how, const QByteArray &folder, qint64 took)
{
    const pid_t pid = startRun(how, folder);
    ::usleep(useconds_t(QRandomGenerator::global()->bounded(quint32(took))));
    ::kill(pid, SIGKILL);
    waitFor(pid);
}

// What differs between two listings, for a failure message.
QString difference(const QByteArrayList &after, const QByteArrayList &expected)
{
    QByteArrayList extra = after, missing = expected;
    extra.removeIf([&](const QByteArray &e) { return expected.contains(e); });
    missing.removeIf([&](const QByteArray &e) { return after.contains(e); });
    return QStringLiteral("%1 extra (%2), %3 missing (%4)")
            .arg(extra.size())
            .arg(QString::fromUtf8(extra.value(0)))
            .arg(missing.size())
            .arg(QString::fromUtf8(missing.value(0)));
}

} // namespace

class TestKilledRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRunsAreUndone_data();
    void killedRunsAreUndone();
    void swapSeries();
    void groupsComeBackWhole();
    void foldersSeries();

private:
    std::optional<TempTree> m_tree;
    QByteArray m_files;
    QByteArray m_groups;
    QByteArrayList m_before;
};

void TestKilledRun::initTestCase()
{
    m_tree.emplace();
    m_files = m_tree->path() + "/files";
    qputenv("XDG_DATA_HOME", m_tree->path() + "/data");
    for (int i = 0; i < fileCount; ++i) {
        const QByteArray name = "f" + QByteArray::number(i).rightJustified(5, '0') + ".jpg";
        writeFile(m_files, name, "content of " + name);
    }
    writeFile(m_files, "out/keep.jpg", "a file that was in the target folder before");
    m_before = treeContents(m_files);
    // 2,000 photos of five files each: the killee lists the .CR3 files.
    m_groups = m_tree->path() + "/groups";
    for (int i = 0; i < fileCount / 5; ++i) {
        const QByteArray stem = "g" + QByteArray::number(i).rightJustified(5, '0');
        for (const char *extension : {".CR3", ".JPG", ".CR3.xmp", ".xmp", ".AAE"})
            writeFile(m_groups, stem + extension, stem + extension);
    }
}

void TestKilledRun::killedRunsAreUndone_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<int>("kills");
    QTest::newRow("rename") << QByteArray("rename") << 10;
    QTest::newRow("ordered-cycle") << QByteArray("ordered") << 10;
    QTest::newRow("copy") << QByteArray("copy") << 2;
}

void TestKilledRun::killedRunsAreUndone()
{
    QFETCH(QByteArray, how);
    QFETCH(int, kills);
    const QByteArray journal = lastJournalPath();

    // A whole run first, to learn how long the moments to kill at may be.
    QElapsedTimer clock;
    clock.start();
    const int status = waitFor(startRun(how, m_files));
    const qint64 wholeRunUs = clock.nsecsElapsed() / 1000;
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(treeContents(m_files) != m_before);
    UndoResult undo;
    QCOMPARE(undoJournal(journal, undo), UndoStatus::Undone);
    QCOMPARE(treeContents(m_files), m_before);
    const QByteArrayList files = namesAndFiles(m_files);

    int midRun = 0; // kills that found the run under way
    for (int kill = 0; kill < kills; ++kill) {
        const qint64 atUs = qint64(QRandomGenerator::global()->bounded(quint32(wholeRunUs)));
        const pid_t pid = startRun(how, m_files);
        ::usleep(useconds_t(atUs));
        ::kill(pid, SIGKILL);
        waitFor(pid);
        const std::optional<Journal> read = readJournalFile(journal);
        if (read && !read->finished && !read->undone) {
            midRun += changedSteps(*read) > 0;
            settleRun(journal, *read); // as the window does at its next start, before it offers the undo
        }
        UndoResult undone;
        undoJournal(journal, undone);
        QVERIFY2(undone.failureLines.isEmpty(), qPrintable(undone.failureLines.value(0)));
        const QByteArrayList after = namesAndFiles(m_files);
        if (after != files)
            QFAIL(qPrintable(QStringLiteral("killed after %1 us: %2").arg(atUs).arg(difference(after, files))));
    }
    QCOMPARE(treeContents(m_files), m_before);
    qInfo("%d of %d kills came while files were being changed", midRun, kills);
}

// An ordered run of swaps (the numbering reversed) killed at random, its undo killed at random,
// and undone again: every file is back under its own name, 30 times out of 30, and the last undo
// reports no failure.
void TestKilledRun::swapSeries()
{
    const QByteArray journal = lastJournalPath();
    const QByteArrayList files = namesAndFiles(m_files);
    const qint64 runUs = wholeRunUs("swap", m_files);
    const qint64 undoUs = wholeRunUs("undo", m_files);
    QCOMPARE(namesAndFiles(m_files), files);
    int midRun = 0;
    for (int kill = 0; kill < 30; ++kill) {
        killAtRandom("swap", m_files, runUs);
        const std::optional<Journal> read = readJournalFile(journal);
        midRun += read && !read->finished && !read->undone && changedSteps(*read) > 0;
        killAtRandom("undo", m_files, undoUs);
        UndoResult undone;
        const UndoStatus status = undoJournal(journal, undone);
        // Whatever the killed undo left is put back without a failure line, and the run is done with.
        QVERIFY2(undone.failureLines.isEmpty(), qPrintable(undone.failureLines.value(0)));
        QVERIFY(status == UndoStatus::Undone || status == UndoStatus::NothingToUndo);
        QVERIFY(!undoableRun(journal));
        const QByteArrayList after = namesAndFiles(m_files);
        if (after != files)
            QFAIL(qPrintable(QStringLiteral("series %1: %2").arg(kill).arg(difference(after, files))));
    }
    QCOMPARE(treeContents(m_files), m_before);
    qInfo("%d of 30 kills came while files were being changed", midRun);
}

// A run of groups killed at random and undone: every member is back under its old name, none left
// under the new stem.
void TestKilledRun::groupsComeBackWhole()
{
    const QByteArray journal = lastJournalPath();
    const QByteArrayList before = treeContents(m_groups);
    const QByteArrayList files = namesAndFiles(m_groups);
    const pid_t whole = startRun("groups", m_groups);
    QElapsedTimer clock;
    clock.start();
    const int status = waitFor(whole);
    const qint64 runUs = clock.nsecsElapsed() / 1000;
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QByteArrayList renamed = namesAndFiles(m_groups);
    QCOMPARE(std::count_if(renamed.begin(), renamed.end(), [](const QByteArray &e) { return e.startsWith('h'); }),
             fileCount);
    UndoResult undo;
    QCOMPARE(undoJournal(journal, undo), UndoStatus::Undone);
    QCOMPARE(namesAndFiles(m_groups), files);
    int midRun = 0;
    for (int kill = 0; kill < 10; ++kill) {
        killAtRandom("groups", m_groups, runUs);
        const std::optional<Journal> read = readJournalFile(journal);
        if (read && !read->finished && !read->undone) {
            midRun += changedSteps(*read) > 0;
            settleRun(journal, *read);
        }
        UndoResult undone;
        undoJournal(journal, undone);
        QVERIFY2(undone.failureLines.isEmpty(), qPrintable(undone.failureLines.value(0)));
        const QByteArrayList after = namesAndFiles(m_groups);
        if (after != files)
            QFAIL(qPrintable(QStringLiteral("kill %1: %2").arg(kill).arg(difference(after, files))));
    }
    QCOMPARE(treeContents(m_groups), before);
    qInfo("%d of 10 kills came while files were being changed", midRun);
}

// GBK names converted to UTF-8 with their folders, two levels deep, killed in the later part of the
// run (the folders are renamed at its end) and undone: every name is back with its exact bytes.
void TestKilledRun::foldersSeries()
{
    const QByteArray root = m_tree->path() + "/gbk";
    for (int trip = 0; trip < 100; ++trip) {
        const QByteArray folder = gbk(QStringLiteral("春游%1/北京/").arg(trip));
        for (int photo = 0; photo < 20; ++photo)
            writeFile(root, folder + gbk(QStringLiteral("照片%1.jpg").arg(photo)), "photo");
    }
    const QByteArrayList before = treeContents(root);
    const QByteArray journal = lastJournalPath();
    const qint64 runUs = wholeRunUs("folders", root);
    QVERIFY(treeContents(root).contains(QStringLiteral("春游7/北京/照片3.jpg:photo").toUtf8()));
    UndoResult undo;
    QCOMPARE(undoJournal(journal, undo), UndoStatus::Undone);
    QCOMPARE(treeContents(root), before);
    int inFolders = 0; // kills that came after the files, while folders were renamed
    // Moments sweep the run's second half, each with some jitter: the folders' part is short.
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t pid = startRun("folders", root);
        const qint64 slice = runUs / 40;
        ::usleep(useconds_t(runUs / 2 + kill * slice + QRandomGenerator::global()->bounded(quint32(slice))));
        ::kill(pid, SIGKILL);
        waitFor(pid);
        const std::optional<Journal> read = readJournalFile(journal);
        if (read && !read->finished && !read->undone) {
            inFolders += std::any_of(read->steps.cbegin(), read->steps.cend(),
                                     [](const JournalStep &step) { return !step.source.endsWith(".jpg"); });
            settleRun(journal, *read);
        }
        UndoResult undone;
        undoJournal(journal, undone);
        QVERIFY2(undone.failureLines.isEmpty(), qPrintable(undone.failureLines.value(0)));
        const QByteArrayList after = treeContents(root);
        if (after != before)
            QFAIL(qPrintable(QStringLiteral("kill %1: %2").arg(kill).arg(difference(after, before))));
    }
    qInfo("%d of 20 kills came while folders were being renamed", inFolders);
}

QTEST_GUILESS_MAIN(TestKilledRun)
#include "tst_killedrun.moc"
