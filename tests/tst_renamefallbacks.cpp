// The ways a rename takes where the file system refuses renameat2's RENAME_NOREPLACE (FUSE, network
// file systems): a hard link and unlink, or a placeholder that holds the target. The file systems are
// played by the rename fault hook, which answers for the calls they refuse and acts as another program
// writing under the target at the worst moment.
#include "apply/fileops.h"
#include "apply/journal.h"
#include "apply/renameengine.h"
#include "apply/undo.h"
#include "testhelpers.h"

#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// How the played file system answers, and what another program does meanwhile.
struct Played {
    QByteArrayList refused; // "renameat2", "link", "link-eacces"
    RenameCall raceAt = RenameCall::RenameNoReplace;
    QByteArray raceTarget; // the target the other program writes under; empty: none
    QByteArray race;       // "create" (a new file), "write" (into what stands there), "replace" (rename over)
    int calls = 0;         // the calls the hook saw
};
Played played;

int playedHook(RenameCall call, const QByteArray &target)
{
    ++played.calls;
    if (!played.raceTarget.isEmpty() && call == played.raceAt && target == played.raceTarget) {
        const QByteArray path = std::exchange(played.raceTarget, {});
        const QByteArray folder = path.left(path.lastIndexOf('/'));
        if (played.race == "replace") {
            writeFile(folder, ".theirs.tmp", "theirs");
            ::rename((folder + "/.theirs.tmp").constData(), path.constData());
        } else {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | (played.race == "create" ? O_EXCL : 0), 0644);
            (void)!::write(fd, "theirs", 6);
            ::close(fd);
        }
    }
    if (call == RenameCall::RenameNoReplace && played.refused.contains("renameat2"))
        return EINVAL;
    if (call == RenameCall::Link && played.refused.contains("link"))
        return EPERM;
    if (call == RenameCall::Link && played.refused.contains("link-eacces"))
        return EACCES; // an SFTP server whose disk has no hard links
    return 0;
}

// The hook for one test, removed at its end.
struct PlayedFileSystem {
    explicit PlayedFileSystem(const QByteArrayList &refused)
    {
        played = {};
        played.refused = refused;
        setRenameFaultHook(playedHook);
    }
    ~PlayedFileSystem() { setRenameFaultHook(nullptr); }
};

QByteArrayList way(const char *name)
{
    const QByteArray w(name);
    if (w == "link")
        return {"renameat2"};
    if (w == "placeholder")
        return {"renameat2", "link"};
    if (w == "no-links-eacces")
        return {"renameat2", "link-eacces"};
    return {};
}

const char *const ways[] = {"renameat2", "link", "placeholder", "no-links-eacces"};

} // namespace

class TestRenameFallbacks : public QObject
{
    Q_OBJECT

private slots:
    void neverReplaces_data();
    void neverReplaces();
    void anotherProgramAtTheTarget_data();
    void anotherProgramAtTheTarget();
    void halvesAreJournalled_data();
    void halvesAreJournalled();
    void cutBetweenHalves_data();
    void cutBetweenHalves();
};

void TestRenameFallbacks::neverReplaces_data()
{
    QTest::addColumn<QByteArray>("way");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QByteArrayList>("after");

    for (const char *w : ways) {
        const QByteArray tag = QByteArray(w) + '/';
        QTest::newRow(tag + "free") << QByteArray(w) << QByteArray("c") << true
                                    << QByteArrayList{"b:B", "c:A", "d/", "link:B"};
        QTest::newRow(tag + "case-only") << QByteArray(w) << QByteArray("A") << true
                                         << QByteArrayList{"A:A", "b:B", "d/", "link:B"};
        QTest::newRow(tag + "existing") << QByteArray(w) << QByteArray("b") << false
                                        << QByteArrayList{"a:A", "b:B", "d/", "link:B"};
        QTest::newRow(tag + "missing-source") << QByteArray(w) << QByteArray("gone>x") << false
                                              << QByteArrayList{"a:A", "b:B", "d/", "link:B"};
        // Two names of one file: a rename between them would quietly do nothing.
        QTest::newRow(tag + "hard-link-of-itself") << QByteArray(w) << QByteArray("b>link") << false
                                                   << QByteArrayList{"a:A", "b:B", "d/", "link:B"};
        QTest::newRow(tag + "folder") << QByteArray(w) << QByteArray("d>e") << true
                                      << QByteArrayList{"a:A", "b:B", "e/", "link:B"};
        QTest::newRow(tag + "folder-onto-file") << QByteArray(w) << QByteArray("d>b") << false
                                                << QByteArrayList{"a:A", "b:B", "d/", "link:B"};
    }
}

// Every way renames onto a free name and never onto a taken one, and leaves no placeholder behind.
void TestRenameFallbacks::neverReplaces()
{
    QFETCH(QByteArray, way);
    QFETCH(QByteArray, target);
    QFETCH(bool, moved);
    QFETCH(QByteArrayList, after);

    TempTree tree;
    const QByteArray root = tree.path();
    writeFiles(root, {"a:A", "b:B", "d/"});
    QCOMPARE(::link((root + "/b").constData(), (root + "/link").constData()), 0);
    const qsizetype arrow = target.indexOf('>');
    const QByteArray source = root + '/' + (arrow < 0 ? QByteArray("a") : target.left(arrow));
    const QByteArray to = root + '/' + target.mid(arrow + 1);

    const PlayedFileSystem fileSystem(::way(way.constData()));
    QCOMPARE(renameNoReplace(source, to), moved);
    QCOMPARE(treeContents(root), after);
}

void TestRenameFallbacks::anotherProgramAtTheTarget_data()
{
    QTest::addColumn<QByteArray>("way");
    QTest::addColumn<int>("raceAt");
    QTest::addColumn<QByteArray>("race");

    // Between the check of the target and the rename: before the link, before the placeholder is
    // made, and while it holds the name (written into, or replaced by an atomic save).
    QTest::newRow("renameat2/create") << QByteArray("renameat2") << int(RenameCall::RenameNoReplace) << QByteArray("create");
    QTest::newRow("link/create") << QByteArray("link") << int(RenameCall::Link) << QByteArray("create");
    for (const char *w : {"placeholder", "no-links-eacces"}) {
        const QByteArray tag = QByteArray(w) + '/';
        QTest::newRow(tag + "create") << QByteArray(w) << int(RenameCall::Placeholder) << QByteArray("create");
        QTest::newRow(tag + "write") << QByteArray(w) << int(RenameCall::OntoPlaceholder) << QByteArray("write");
        QTest::newRow(tag + "replace") << QByteArray(w) << int(RenameCall::OntoPlaceholder) << QByteArray("replace");
    }
}

// Another program writes a file under a row's target between the check and the rename: its file
// stays as it wrote it, the row fails, the row's file keeps its name, and undo counts nothing of it.
void TestRenameFallbacks::anotherProgramAtTheTarget()
{
    QFETCH(QByteArray, way);
    QFETCH(int, raceAt);
    QFETCH(QByteArray, race);

    TempTree tree;
    const QByteArray root = tree.path();
    writeFiles(root, {"p/a.jpg:A", "p/c.jpg:C"});
    FileTable table = listWithNewNames(root + "/p", {"a.jpg>b", "c.jpg>d"});
    const PlayedFileSystem fileSystem(::way(way.constData()));
    played.raceAt = RenameCall(raceAt);
    played.raceTarget = root + "/p/b.jpg";
    played.race = race;
    ApplyResult result;
    {
        JournalWriter journal;
        QVERIFY(journal.open(lastJournalPath(), nullptr));
        ApplyNewNames(table, ApplyMode::Rename, {}, result, {}, {&journal, false});
    }
    QVERIFY(played.raceTarget.isEmpty()); // the other program came
    QCOMPARE(treeContents(root + "/p"), (QByteArrayList{"a.jpg:A", "b.jpg:theirs", "d.jpg:C"}));
    QCOMPARE(result.successCount, 1);
    QCOMPARE(table.outcome(0), RowOutcome::FailedDuplicate);

    UndoResult undo;
    QCOMPARE(undoJournal(lastJournalPath(), undo), UndoStatus::Undone);
    QCOMPARE(undo.restored, 1);
    QVERIFY(undo.failureLines.isEmpty());
    QCOMPARE(treeContents(root + "/p"), (QByteArrayList{"a.jpg:A", "b.jpg:theirs", "c.jpg:C"}));
}

void TestRenameFallbacks::halvesAreJournalled_data()
{
    QTest::addColumn<QByteArray>("way");
    QTest::addColumn<int>("half");
    QTest::newRow("link") << QByteArray("link") << int(StepState::Linked);
    QTest::newRow("placeholder") << QByteArray("placeholder") << int(StepState::Held);
}

// The first half of a rename in two is in the journal before the second is made: the hook looks at
// the journal's state of the step at the second call.
void TestRenameFallbacks::halvesAreJournalled()
{
    QFETCH(QByteArray, way);
    QFETCH(int, half);
    TempTree tree;
    const QByteArray root = tree.path();
    writeFiles(root, {"p/a.jpg:A"});
    FileTable table = listWithNewNames(root + "/p", {"a.jpg>b"});
    const PlayedFileSystem fileSystem(::way(way.constData()));
    static StepState seen;
    seen = StepState::Unknown;
    setRenameFaultHook([](RenameCall call, const QByteArray &target) {
        if (call == RenameCall::UnlinkSource || call == RenameCall::OntoPlaceholder)
            seen = readJournalFile(lastJournalPath())->states.at(0);
        return playedHook(call, target);
    });
    JournalWriter journal;
    QVERIFY(journal.open(lastJournalPath(), nullptr));
    ApplyResult result;
    ApplyNewNames(table, ApplyMode::Rename, {}, result, {}, {&journal, false});
    QCOMPARE(int(seen), half);
    QCOMPARE(readJournalFile(lastJournalPath())->states.at(0), StepState::Done);
    QCOMPARE(treeContents(root + "/p"), QByteArrayList{"b.jpg:A"});
}

void TestRenameFallbacks::cutBetweenHalves_data()
{
    QTest::addColumn<int>("half");
    QTest::addColumn<bool>("secondMade");
    QTest::newRow("linked") << int(StepState::Linked) << false;
    QTest::newRow("linked-unlinked") << int(StepState::Linked) << true;
    QTest::newRow("held") << int(StepState::Held) << false;
    QTest::newRow("held-renamed") << int(StepState::Held) << true;
}

// A run killed within its second step, the journal holding the step's first half, and the second
// half made or not: the tidy-up at the next start leaves every file under one name, with no
// placeholder, and undo then brings back every file exactly, with nothing to report.
void TestRenameFallbacks::cutBetweenHalves()
{
    QFETCH(int, half);
    QFETCH(bool, secondMade);
    TempTree tree;
    const QByteArray root = tree.path();
    writeFiles(root, {"p/a.jpg:A", "p/c.jpg:C", "p/e.jpg:E"});
    const QByteArrayList before = treeContents(root + "/p");
    FileTable table = listWithNewNames(root + "/p", {"a.jpg>b", "c.jpg>d", "e.jpg>f"});
    ApplyResult result;
    {
        JournalWriter journal;
        QVERIFY(journal.open(lastJournalPath(), nullptr));
        ApplyNewNames(table, ApplyMode::Rename, {}, result, {}, {&journal, false});
    }
    // The journal as the kill left it: without its end, step 1 in its first half, step 2 not begun.
    const QByteArray path = lastJournalPath();
    writeFile(root, "cut", readFile(path).chopped(9));
    QCOMPARE(::rename((root + "/cut").constData(), path.constData()), 0);
    std::optional<Journal> cut = readJournalFile(path);
    QVERIFY(cut && !cut->finished);
    {
        JournalStates states(path, *cut);
        states.set(1, StepState(half));
        states.set(2, StepState::Unknown);
    }
    QCOMPARE(::rename((root + "/p/f.jpg").constData(), (root + "/p/e.jpg").constData()), 0);
    QCOMPARE(::rename((root + "/p/d.jpg").constData(), (root + "/p/c.jpg").constData()), 0);
    const QByteArray c = root + "/p/c.jpg", d = root + "/p/d.jpg";
    if (StepState(half) == StepState::Linked)
        QCOMPARE(::link(c.constData(), d.constData()), 0);
    else
        writeFile(root + "/p", "d.jpg", {});
    if (secondMade)
        QCOMPARE(StepState(half) == StepState::Linked ? ::unlink(c.constData()) : ::rename(c.constData(), d.constData()), 0);

    const std::optional<RunSummary> settled = settleUnfinishedRun(path);
    const QByteArrayList left = treeContents(root + "/p");
    // A file under both names has its new one: the step is finished. A placeholder beside the file
    // is removed, and the step counts as not made.
    const bool finished = secondMade || StepState(half) == StepState::Linked;
    if (finished)
        QCOMPARE(left, (QByteArrayList{"b.jpg:A", "d.jpg:C", "e.jpg:E"}));
    else
        QCOMPARE(left, (QByteArrayList{"b.jpg:A", "c.jpg:C", "e.jpg:E"}));
    QVERIFY(settled);
    QCOMPARE(settled->files, finished ? 2 : 1);
    UndoResult undo;
    QCOMPARE(undoJournal(path, undo), UndoStatus::Undone);
    QVERIFY2(undo.failureLines.isEmpty(), qPrintable(undo.failureLines.value(0)));
    QCOMPARE(treeContents(root + "/p"), before);
    QVERIFY(!undoableRun(path));
}

QTEST_GUILESS_MAIN(TestRenameFallbacks)
#include "tst_renamefallbacks.moc"
