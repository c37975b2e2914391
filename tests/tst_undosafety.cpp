// Undo never makes things worse: it moves only files the run moved, removes only copies it wrote
// and that nobody changed, and keeps the journal of a run it could not undo.
#include "apply/fileops.h"
#include "apply/journal.h"
#include "apply/journalfields.h"
#include "apply/renameengine.h"
#include "apply/undo.h"
#include "testhelpers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// A journalled run over root's files; the journal lies in root/journal/.
struct Scene {
    QByteArray root;
    QByteArray journal;
    FileTable table;
    ApplyResult result;

    Scene(const QByteArray &folder, const QByteArrayList &files, const QByteArrayList &rows)
        : root(folder)
        , journal(folder + "/journal/last-run.journal")
    {
        writeFiles(root, files);
        table = listWithNewNames(root, rows);
    }

    void run(ApplyMode mode, bool ordered, const ProgressCallback &progress = {})
    {
        JournalWriter writer;
        QString error;
        QVERIFY2(writer.open(journal, &error), qPrintable(error));
        ApplyNewNames(table, mode, root + "/out", result, progress, {&writer, ordered});
    }

    QByteArrayList files() const
    {
        QByteArrayList entries = treeContents(root);
        entries.removeIf([](const QByteArray &entry) { return entry.startsWith("journal/"); });
        return entries;
    }

    // The journal as a run cut short after its first `made` steps would have left it: the steps
    // after them not begun, their files where they were. Unless recorded, the last step made is
    // the one under way, its state not written yet.
    void cutAfter(const QByteArray &finishedJournal, int made, bool recorded = true)
    {
        const std::optional<Journal> read = parseJournal(finishedJournal);
        QVERIFY(read);
        writeFile(root, "journal/last-run.journal", finishedJournal.chopped(9)); // without its end record
        const std::optional<Journal> cut = readJournalFile(journal);
        QVERIFY(cut && !cut->finished);
        JournalStates states(journal, *cut);
        for (int i = 0; i < cut->steps.size(); ++i) {
            const JournalStep &step = cut->steps[i];
            if (i < made)
                QVERIFY(renameNoReplace(step.source, step.target, step.temporary));
            const bool known = i < made - 1 || (i == made - 1 && recorded);
            states.set(i, known ? StepState::Done : StepState::Unknown);
        }
    }
};

QByteArrayList rows(const char *text)
{
    return QByteArray(text).split(' ');
}

} // namespace

class TestUndoSafety : public QObject
{
    Q_OBJECT

private slots:
    void runCutAtEveryStep_data();
    void runCutAtEveryStep();
    void undoCancelledAtEveryStep_data();
    void undoCancelledAtEveryStep();
    void undoCancelledWhileReading();
    void undoneRunIsNotReadAgain();
    void undoneTwice_data();
    void undoneTwice();
    void otherFileAtTarget();
    void nameTakenDuringUndo();
    void fileReplacedDuringUndo();
    void chainWithinOneBatch_data();
    void chainWithinOneBatch();
    void undoKilledAtEachStep();
    void copyEditedInPlace();
    void copyRecordsOfEarlierVersions();
    void copyThatReplacedAFile();
    void ownHardLinkIsKept();
    void nothingFoundKeepsJournal();
    void relativeFoldersAreJournalledAbsolute();
    void fileListedTwiceInOrderedRun();
    void journalRemovedMidRun();
    void anotherRunIsNotUndone();
    void journalOpenErrors();
};

void TestUndoSafety::runCutAtEveryStep_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::newRow("swap") << rows("a.jpg:A b.jpg:B") << rows("a.jpg>b b.jpg>a");
    QTest::newRow("3-cycle") << rows("a.jpg:A b.jpg:B c.jpg:C") << rows("a.jpg>b b.jpg>c c.jpg>a");
    QTest::newRow("reversed") << rows("1.jpg:1 2.jpg:2 3.jpg:3 4.jpg:4 5.jpg:5")
                              << rows("1.jpg>5 2.jpg>4 3.jpg>3 4.jpg>2 5.jpg>1");
    QTest::newRow("chain") << rows("a.jpg:A b.jpg:B") << rows("a.jpg>b b.jpg>c");
}

// An ordered run cut short before, within and after each step, then undone (twice): every file is
// back under its own name with its own content, and nothing is left under a temporary name.
void TestUndoSafety::runCutAtEveryStep()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, rows);
    TempTree tree;
    Scene scene(tree.path(), files, rows);
    const QByteArrayList before = scene.files();
    scene.run(ApplyMode::Rename, true);
    const QByteArray finished = readFile(scene.journal);
    const std::optional<Journal> journal = readJournalFile(scene.journal);
    UndoResult undo;
    QCOMPARE(undoJournal(scene.journal, undo), UndoStatus::Undone);
    QCOMPARE(scene.files(), before);
    for (int made = 0; made <= journal->steps.size(); ++made) {
        for (bool recorded : {true, false}) {
            scene.cutAfter(finished, made, recorded);
            UndoResult first, second;
            undoJournal(scene.journal, first);
            undoJournal(scene.journal, second);
            const QString cut = QStringLiteral("cut after %1 steps, recorded: %2").arg(made).arg(recorded);
            QVERIFY2(scene.files() == before, qPrintable(cut));
            QVERIFY2(first.failureLines.isEmpty(), qPrintable(cut + first.failureLines.value(0)));
            QCOMPARE(second.restored, 0);
        }
    }
}

void TestUndoSafety::undoCancelledAtEveryStep_data()
{
    runCutAtEveryStep_data();
}

// An undo stopped after each step leaves no file under a temporary name, and the journal tells
// exactly what is left: a second undo puts back the rest.
void TestUndoSafety::undoCancelledAtEveryStep()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, rows);
    for (int stopAfter = 0;; ++stopAfter) {
        TempTree tree;
        Scene scene(tree.path(), files, rows);
        const QByteArrayList before = scene.files();
        scene.run(ApplyMode::Rename, true);
        CancelFlag cancel{stopAfter == 0};
        UndoControl control;
        control.cancel = &cancel;
        control.progress = [&](int done, int) {
            if (done >= stopAfter)
                cancel.store(true);
        };
        UndoResult first;
        QCOMPARE(undoJournal(scene.journal, first, {}, control), UndoStatus::Undone);
        const QString where = QStringLiteral("stopped after %1 steps").arg(stopAfter);
        const QByteArrayList between = scene.files();
        QVERIFY2(std::none_of(between.cbegin(), between.cend(), [](const QByteArray &entry) { return entry.startsWith('.'); }),
                 qPrintable(where + ": " + between.join(' ')));
        QCOMPARE(between.size(), before.size());
        const std::optional<RunSummary> left = undoableRun(scene.journal);
        QCOMPARE(left ? left->files : 0, scene.result.successCount - first.restored);

        UndoResult rest;
        QCOMPARE(undoJournal(scene.journal, rest), first.cancelled && left ? UndoStatus::Undone : UndoStatus::NothingToUndo);
        QVERIFY2(scene.files() == before, qPrintable(where));
        QCOMPARE(first.restored + rest.restored, scene.result.successCount);
        QVERIFY(rest.failureLines.isEmpty());
        if (!first.cancelled)
            break;
    }
}

// 取消 while the journal is read stops the undo there: nothing is put back, and the run stays
// undoable as it was.
void TestUndoSafety::undoCancelledWhileReading()
{
    TempTree tree;
    Scene scene(tree.path(), rows("a.jpg:A b.jpg:B"), rows("a.jpg>c b.jpg>d"));
    scene.run(ApplyMode::Rename, false);
    const QByteArrayList renamed = scene.files();
    CancelFlag cancel{false};
    UndoControl control;
    control.cancel = &cancel;
    control.reading = [&](qint64, qint64) { cancel.store(true); };
    bool stepsLookedAt = false;
    control.progress = [&](int, int) { stepsLookedAt = true; };
    UndoResult result;
    QCOMPARE(undoJournal(scene.journal, result, {}, control), UndoStatus::Undone);
    QVERIFY(result.cancelled);
    QCOMPARE(result.restored, 0);
    QVERIFY(!stepsLookedAt);
    QCOMPARE(scene.files(), renamed);
    QCOMPARE(undoableRun(scene.journal)->files, 2);
}

// Once the status record says the run is undone, an undo believes it and reads nothing of the journal.
void TestUndoSafety::undoneRunIsNotReadAgain()
{
    TempTree tree;
    Scene scene(tree.path(), rows("a.jpg:A"), rows("a.jpg>c"));
    scene.run(ApplyMode::Rename, false);
    UndoResult first;
    QCOMPARE(undoJournal(scene.journal, first), UndoStatus::Undone);
    bool read = false;
    UndoControl control;
    control.reading = [&](qint64, qint64) { read = true; };
    UndoResult again;
    QCOMPARE(undoJournal(scene.journal, again, {}, control), UndoStatus::NothingToUndo);
    QVERIFY(!read);
}

void TestUndoSafety::undoneTwice_data()
{
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::newRow("swap") << true << rows("a.jpg>b b.jpg>a");
    QTest::newRow("3-cycle") << true << rows("a.jpg>b b.jpg>c c.jpg>a");
    QTest::newRow("plain-chain") << false << rows("b.jpg>d a.jpg>b");
}

// A second undo after a whole one, and an undo that is asked again after the first ended, move
// nothing: the journal records each step put back.
void TestUndoSafety::undoneTwice()
{
    QFETCH(bool, ordered);
    QFETCH(QByteArrayList, rows);
    TempTree tree;
    Scene scene(tree.path(), {"a.jpg:A", "b.jpg:B", "c.jpg:C"}, rows);
    const QByteArrayList before = scene.files();
    scene.run(ApplyMode::Rename, ordered);
    const QByteArray journalAfterRun = readFile(scene.journal);

    UndoResult undo;
    QCOMPARE(undoJournal(scene.journal, undo), UndoStatus::Undone);
    QCOMPARE(undo.restored, scene.result.successCount);
    QCOMPARE(undoJournal(scene.journal, undo), UndoStatus::NothingToUndo);
    // The journal without its undo mark, as an undo killed just before its end leaves it: the
    // states of the steps it put back tell.
    writeFile(scene.root, "journal/last-run.journal", readFile(scene.journal).first(journalAfterRun.size()));
    UndoResult again;
    undoJournal(scene.journal, again);

    QCOMPARE(scene.files(), before);
    QCOMPARE(again.restored, 0);
    QVERIFY(again.failureLines.isEmpty());
}

// Undo moves back only the file the run moved: a file that took the run's name since stays put.
void TestUndoSafety::otherFileAtTarget()
{
    TempTree tree;
    Scene scene(tree.path(), {"a.jpg:A", "c.jpg:C"}, rows("a.jpg>b"));
    scene.run(ApplyMode::Rename, false);
    QCOMPARE(::rename((tree.path() + "/b.jpg").constData(), (tree.path() + "/moved.jpg").constData()), 0);
    QCOMPARE(::rename((tree.path() + "/c.jpg").constData(), (tree.path() + "/b.jpg").constData()), 0);

    UndoResult undo;
    QCOMPARE(undoJournal(scene.journal, undo), UndoStatus::NothingRestored);

    QCOMPARE(scene.files(), (QByteArrayList{"b.jpg:C", "moved.jpg:A"}));
    QCOMPARE(undo.failureLines,
             QStringList{QString::fromUtf8(tree.path() + "/b.jpg-->" + tree.path() + "/a.jpg 原因:文件已被替换")});
}

// A file that takes an old name while the undo runs, after the undo read the folder, stays; the
// run's file stays under its new name.
void TestUndoSafety::nameTakenDuringUndo()
{
    TempTree tree;
    Scene scene(tree.path(), {"a.jpg:A", "c.jpg:C"}, rows("a.jpg>b c.jpg>d"));
    scene.run(ApplyMode::Rename, false);
    UndoControl control;
    control.progress = [&](int done, int) {
        if (done == 1) // the last step is undone first
            writeFile(tree.path(), "a.jpg", "new");
    };
    UndoResult undo;
    QCOMPARE(undoJournal(scene.journal, undo, {}, control), UndoStatus::Undone);

    QCOMPARE(scene.files(), (QByteArrayList{"a.jpg:new", "b.jpg:A", "c.jpg:C"}));
    QCOMPARE(undo.failureLines,
             QStringList{QString::fromUtf8(tree.path() + "/b.jpg-->" + tree.path() + "/a.jpg 原因:原名称已被占用")});
    // What it left stays undoable, and says so: once the name is free again, a second undo puts it back.
    QCOMPARE(undo.left, 1);
    QCOMPARE(partlyUndoneText(undo), QStringLiteral("撤销未完成: 1 个文件已恢复, 1 个文件未能恢复(原因见失败列表)。撤销记录仍然保留, 可以再次撤销。"));
    const std::optional<RunSummary> rest = undoableRun(scene.journal);
    QVERIFY(rest);
    QCOMPARE(rest->files, 1);
    QCOMPARE(::rename((tree.path() + "/a.jpg").constData(), (tree.path() + "/new.jpg").constData()), 0);
    UndoResult again;
    QCOMPARE(undoJournal(scene.journal, again), UndoStatus::Undone);
    QVERIFY(again.failureLines.isEmpty());
    QCOMPARE(again.restored, 1);
    QCOMPARE(scene.files(), (QByteArrayList{"a.jpg:A", "c.jpg:C", "new.jpg:new"}));
    QVERIFY(!undoableRun(scene.journal));
}

// Another program saves a file under a run's new name while the undo runs (an atomic save: a new
// file renamed over the name), after the undo read the folder: its file stays where it saved it, and
// the undo says the run's file was replaced.
void TestUndoSafety::fileReplacedDuringUndo()
{
    TempTree tree;
    Scene scene(tree.path(), {"a.jpg:A", "c.jpg:C", "e.jpg:E"}, rows("a.jpg>b c.jpg>d e.jpg>f"));
    scene.run(ApplyMode::Rename, false);
    UndoControl control;
    control.progress = [&](int done, int) {
        if (done == 1) { // the last step is undone first
            writeFile(tree.path(), "saved.tmp", "edited");
            QCOMPARE(::rename((tree.path() + "/saved.tmp").constData(), (tree.path() + "/b.jpg").constData()), 0);
        }
    };
    UndoResult undo;
    QCOMPARE(undoJournal(scene.journal, undo, {}, control), UndoStatus::Undone);

    QCOMPARE(scene.files(), (QByteArrayList{"b.jpg:edited", "c.jpg:C", "e.jpg:E"}));
    QCOMPARE(undo.restored, 2);
    QCOMPARE(undo.failureLines,
             QStringList{QString::fromUtf8(tree.path() + "/b.jpg-->" + tree.path() + "/a.jpg 原因:文件已被替换")});
}

void TestUndoSafety::chainWithinOneBatch_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<QByteArrayList>("after");
    QTest::newRow("onto a free name") << rows("c.jpg:C") << rows("c.jpg>e e.jpg>d") << rows("d.jpg:C");
    // e's own file leaves first; the file then put under e is the one the third row moves
    QTest::newRow("onto a freed name") << rows("c.jpg:C e.jpg:E") << rows("e.jpg>f c.jpg>e e.jpg>d")
                                       << rows("d.jpg:C f.jpg:E");
}

// A plain run whose step moves the file an earlier step of the same run put under its source: each
// step's file is recorded as it is when the step runs, so undo takes the whole chain back.
void TestUndoSafety::chainWithinOneBatch()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, rows);
    QFETCH(QByteArrayList, after);
    TempTree tree;
    Scene scene(tree.path(), files, rows);
    const QByteArrayList before = scene.files();
    scene.run(ApplyMode::Rename, false);
    QCOMPARE(scene.result.successCount, rows.size());
    QCOMPARE(scene.files(), after);

    UndoResult undo;
    QCOMPARE(undoJournal(scene.journal, undo), UndoStatus::Undone);
    QVERIFY2(undo.failureLines.isEmpty(), qPrintable(undo.failureLines.value(0)));
    QCOMPARE(undo.restored, rows.size());
    QCOMPARE(scene.files(), before);
}

// An undo killed at each of its steps, after the rename back and before its state was recorded (as
// a kill at that moment leaves the journal): the next undo puts back the rest, reports no failure,
// and the run is done with.
void TestUndoSafety::undoKilledAtEachStep()
{
    for (const bool ordered : {false, true}) {
        for (int killedAt = 0; killedAt < 3; ++killedAt) {
            TempTree tree;
            Scene scene(tree.path(), {"a.jpg:A", "b.jpg:B", "c.jpg:C"},
                        ordered ? rows("a.jpg>b b.jpg>c c.jpg>a") : rows("a.jpg>x b.jpg>y c.jpg>z"));
            const QByteArrayList before = scene.files();
            scene.run(ApplyMode::Rename, ordered);
            std::optional<Journal> journal = readJournalFile(scene.journal);
            QVERIFY(journal);
            {
                // The undo's own order, last step first, up to the killed one.
                JournalStates states(scene.journal, *journal);
                for (int i = int(journal->steps.size()) - 1; i >= int(journal->steps.size()) - 1 - killedAt; --i) {
                    const JournalStep &step = journal->steps[i];
                    states.set(i, StepState::Undoing);
                    QVERIFY(renameNoReplace(step.target, step.source));
                    if (i != int(journal->steps.size()) - 1 - killedAt)
                        states.set(i, StepState::Undone);
                }
            }
            UndoResult undo;
            const UndoStatus status = undoJournal(scene.journal, undo);
            const QString where = QStringLiteral("ordered %1, killed at step %2").arg(ordered).arg(killedAt);
            QVERIFY2(undo.failureLines.isEmpty(), qPrintable(where + ": " + undo.failureLines.value(0)));
            QVERIFY2(status == UndoStatus::Undone || status == UndoStatus::NothingToUndo, qPrintable(where));
            QVERIFY2(scene.files() == before, qPrintable(where));
            QVERIFY2(!undoableRun(scene.journal), qPrintable(where));
        }
    }
}

// A metadata editor that writes in place keeps size, inode and modification time; the copy's hash
// still tells, and the edited copy stays.
void TestUndoSafety::copyEditedInPlace()
{
    TempTree tree;
    Scene scene(tree.path(), {"a.jpg:AAAA", "b.jpg:BBBB", "out/"}, rows("a.jpg>x b.jpg>y"));
    scene.run(ApplyMode::Copy, false);
    const QByteArray copy = tree.path() + "/out/x.jpg";
    struct stat before;
    QCOMPARE(::stat(copy.constData(), &before), 0);
    const int fd = ::open(copy.constData(), O_WRONLY);
    QCOMPARE(::pwrite(fd, "E", 1, 1), ssize_t(1));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(::futimens(fd, times), 0);
    ::close(fd);

    UndoResult undo;
    QCOMPARE(undoJournal(scene.journal, undo), UndoStatus::Undone);

    QCOMPARE(scene.files(), (QByteArrayList{"a.jpg:AAAA", "b.jpg:BBBB", "out/", "out/x.jpg:AEAA"}));
    QCOMPARE(undo.restored, 1);
    QCOMPARE(undo.failureLines.size(), 1);
    QVERIFY(undo.failureLines[0].endsWith(QStringLiteral("副本已被修改,未删除")));
}

// Journals written before copies were hashed with XXH3-128 hold BLAKE2b-256 records without a hash
// kind; undo still removes the untouched copy and keeps the edited one.
void TestUndoSafety::copyRecordsOfEarlierVersions()
{
    using namespace journalfields;
    TempTree tree;
    Scene scene(tree.path(), {"a.jpg:AAAA", "b.jpg:BBBB", "out/"}, rows("a.jpg>x b.jpg>y"));
    scene.run(ApplyMode::Copy, false);
    const std::optional<Journal> written = readJournalFile(scene.journal);
    QVERIFY(written);
    QCOMPARE(written->copies.value(0).hashKind, HashKind::Xxh3_128);
    QByteArray oldRecords; // read after the run's own records, so they stand for them
    for (int step = 0; step < 2; ++step) {
        const CopyRecord &copy = written->copies.value(step);
        QByteArray payload(1, 'C');
        putU32(payload, quint32(step));
        for (const quint64 field : {copy.stamp.device, copy.stamp.inode, quint64(copy.stamp.size),
                                    quint64(copy.stamp.modifiedNs)})
            putU64(payload, field);
        putBytes(payload, QCryptographicHash::hash(step == 0 ? "AAAA" : "BBBB", QCryptographicHash::Blake2b_256));
        putU32(oldRecords, quint32(payload.size()));
        putU32(oldRecords, checksum(payload));
        oldRecords += payload;
    }
    QFile journal(QFile::decodeName(scene.journal));
    QVERIFY(journal.open(QIODevice::Append));
    journal.write(oldRecords);
    journal.close();
    QCOMPARE(readJournalFile(scene.journal)->copies.value(1).hashKind, HashKind::Blake2b256);
    const QByteArray edited = tree.path() + "/out/y.jpg";
    const int fd = ::open(edited.constData(), O_WRONLY);
    QCOMPARE(::pwrite(fd, "E", 1, 1), ssize_t(1));
    ::close(fd);

    UndoResult undo;
    QCOMPARE(undoJournal(scene.journal, undo), UndoStatus::Undone);

    QCOMPARE(scene.files(), (QByteArrayList{"a.jpg:AAAA", "b.jpg:BBBB", "out/", "out/y.jpg:BEBB"}));
    QCOMPARE(undo.restored, 1);
}

// The file a copy replaced is gone for good: undo says so, keeps the copy and does not count it.
void TestUndoSafety::copyThatReplacedAFile()
{
    TempTree tree;
    Scene scene(tree.path(), {"a.jpg:A", "b.jpg:B", "out/x.jpg:old X"}, rows("a.jpg>x b.jpg>y"));
    scene.run(ApplyMode::Copy, false);

    UndoResult undo;
    QCOMPARE(undoJournal(scene.journal, undo), UndoStatus::Undone);

    QCOMPARE(scene.files(), (QByteArrayList{"a.jpg:A", "b.jpg:B", "out/", "out/x.jpg:A"}));
    QCOMPARE(undo.restored, 1);
    QCOMPARE(undo.failureLines,
             QStringList{QString::fromUtf8(tree.path() + "/out/x.jpg-->" + tree.path()
                                           + "/a.jpg 原因:原文件已被复制替换,无法恢复")});
}

// A row whose target is its own file's second name fails; killed right then, neither the tidy-up
// nor undo removes either name.
void TestUndoSafety::ownHardLinkIsKept()
{
    TempTree tree;
    Scene scene(tree.path(), {"a.jpg:A"}, rows("a.jpg>b"));
    QCOMPARE(::link((tree.path() + "/a.jpg").constData(), (tree.path() + "/b.jpg").constData()), 0);
    scene.run(ApplyMode::Rename, false);
    QCOMPARE(outcomeLetters(scene.table), QByteArray("F"));
    const QByteArray finished = readFile(scene.journal);
    scene.cutAfter(finished, 0);

    QVERIFY(!settleUnfinishedRun(scene.journal));
    UndoResult undo;
    undoJournal(scene.journal, undo);

    QCOMPARE(scene.files(), (QByteArrayList{"a.jpg:A", "b.jpg:A"}));
}

// A folder moved after the run: nothing is found, the journal stays undoable, and once the folder
// is back the undo works.
void TestUndoSafety::nothingFoundKeepsJournal()
{
    TempTree tree;
    Scene scene(tree.path(), {"d/a.jpg:A"}, {});
    scene.table = listWithNewNames(tree.path() + "/d", rows("a.jpg>b"));
    scene.run(ApplyMode::Rename, false);
    QCOMPARE(::rename((tree.path() + "/d").constData(), (tree.path() + "/e").constData()), 0);

    UndoResult undo;
    QCOMPARE(undoJournal(scene.journal, undo), UndoStatus::NothingRestored);
    QCOMPARE(undo.filesNotFound, 1);
    QVERIFY(nothingRestoredText(undo).contains(QStringLiteral("找不到")));
    QVERIFY(hasUndoableRun(scene.journal));

    QCOMPARE(::rename((tree.path() + "/e").constData(), (tree.path() + "/d").constData()), 0);
    QCOMPARE(undoJournal(scene.journal, undo), UndoStatus::Undone);
    QCOMPARE(scene.files(), (QByteArrayList{"d/", "d/a.jpg:A"}));
}

// A list made in one folder with relative paths, undone from another folder that holds the same
// relative names: the first folder's files go back, the other folder's stay.
void TestUndoSafety::relativeFoldersAreJournalledAbsolute()
{
    TempTree tree;
    writeFiles(tree.path(), {"one/d/a.jpg:A1", "two/d/b.jpg:B2", "one/out/"});
    char *saved = ::getcwd(nullptr, 0);
    QCOMPARE(::chdir((tree.path() + "/one").constData()), 0);
    FileTable table;
    table.fillGrid({"d/a.jpg"});
    table.setCell(ColNewName, 0, "b");
    FileTable copies;
    copies.fillGrid({"d/a.jpg"});
    copies.setCell(ColNewName, 0, "c");
    const QByteArray journal = tree.path() + "/journal";
    ApplyResult result;
    {
        JournalWriter writer;
        QVERIFY(writer.open(journal, nullptr));
        ApplyNewNames(copies, ApplyMode::Copy, "out", result, {}, {&writer, false});
    }
    const std::optional<Journal> copyJournal = readJournalFile(journal);
    {
        JournalWriter writer;
        QVERIFY(writer.open(journal, nullptr));
        ApplyNewNames(table, ApplyMode::Rename, {}, result, {}, {&writer, false});
    }
    QCOMPARE(::chdir((tree.path() + "/two").constData()), 0);
    UndoResult undo;
    const UndoStatus status = undoJournal(journal, undo);
    QCOMPARE(::chdir(saved), 0);
    std::free(saved);

    QCOMPARE(status, UndoStatus::Undone);
    QCOMPARE(treeContents(tree.path() + "/one"), (QByteArrayList{"d/", "d/a.jpg:A1", "out/", "out/c.jpg:A1"}));
    QCOMPARE(treeContents(tree.path() + "/two"), (QByteArrayList{"d/", "d/b.jpg:B2"}));
    for (const JournalStep &step : copyJournal->steps) {
        QVERIFY(step.source.startsWith(tree.path() + "/one/d/"));
        QVERIFY(step.target.startsWith(tree.path() + "/one/out/"));
    }
}

// In an ordered run a file listed twice (also under another spelling of its folder) fails as a
// duplicate before the run: its moves would undo each other.
void TestUndoSafety::fileListedTwiceInOrderedRun()
{
    TempTree tree;
    writeFiles(tree.path(), {"a.jpg:A", "b.jpg:B"});
    FileTable table;
    table.fillGrid({tree.path() + "/a.jpg", tree.path() + "/./a.jpg", tree.path() + "/b.jpg"});
    table.setCell(ColNewName, 0, "b");
    table.setCell(ColNewName, 1, "c");
    table.setCell(ColNewName, 2, "a");
    ApplyResult result;
    ApplyNewNames(table, ApplyMode::Rename, {}, result, {}, {nullptr, true});

    QCOMPARE(outcomeLetters(table), QByteArray("SFS"));
    QCOMPARE(treeContents(tree.path()), (QByteArrayList{"a.jpg:B", "b.jpg:A"}));
}

// The journal's folder removed while the run goes on: the run stops before its next batch, and
// what it did can be undone from the journal it was still writing.
void TestUndoSafety::journalRemovedMidRun()
{
    TempTree tree;
    QByteArrayList files, renames;
    for (int i = 0; i < 200; ++i) {
        files.append("f" + QByteArray::number(i) + ".jpg:" + QByteArray::number(i));
        renames.append("f" + QByteArray::number(i) + ".jpg>g" + QByteArray::number(i));
    }
    Scene scene(tree.path(), files, renames);
    bool stopped = false;
    try {
        scene.run(ApplyMode::Rename, false, [&scene](int rowsDone) {
            if (rowsDone == 10)
                QCOMPARE(::unlink(scene.journal.constData()) + ::rmdir((scene.root + "/journal").constData()), 0);
        });
    } catch (const std::runtime_error &error) {
        stopped = QString::fromUtf8(error.what()).startsWith(QStringLiteral("撤销记录已被删除或替换"));
    }
    QVERIFY(stopped);
    QCOMPARE(scene.result.successCount, 64); // the first batch
}

// An undo asked about one run does not undo another that replaced its journal meanwhile.
void TestUndoSafety::anotherRunIsNotUndone()
{
    TempTree tree;
    Scene scene(tree.path(), {"a.jpg:A", "c.jpg:C"}, rows("a.jpg>b"));
    scene.run(ApplyMode::Rename, false);
    const std::optional<RunSummary> asked = undoableRun(scene.journal);
    QVERIFY(asked);
    QCOMPARE(asked->files, 1);
    QCOMPARE(asked->folder, tree.path());
    scene.table = listWithNewNames(tree.path(), rows("c.jpg>d"));
    scene.run(ApplyMode::Rename, false);

    UndoResult undo;
    QCOMPARE(undoJournal(scene.journal, undo, asked->runId), UndoStatus::Changed);
    QCOMPARE(scene.files(), (QByteArrayList{"b.jpg:A", "d.jpg:C"}));
    QVERIFY(undoQuestion(*undoableRun(scene.journal)).endsWith(QStringLiteral(" 中的换名: 1 个文件?")));
}

void TestUndoSafety::journalOpenErrors()
{
    TempTree tree;
    writeFiles(tree.path(), {"journal/"});
    JournalWriter writer;
    QString error;
    QVERIFY(!writer.open(tree.path() + "/journal", &error)); // a folder where the file goes
    QVERIFY2(error.startsWith(QStringLiteral("无法创建撤销记录: ")), qPrintable(error));
    JournalWriter first, second;
    QVERIFY(first.open(tree.path() + "/j", nullptr));
    QVERIFY(!second.open(tree.path() + "/j", &error));
    QVERIFY2(error.startsWith(QStringLiteral("撤销记录正被另一个 Zorvane 使用(窗口或批处理)")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestUndoSafety)
#include "tst_undosafety.moc"
