// Runs with a journal: ordered renames, undo of rename and copy runs, and the tidy-up after a run
// that was cut short.
#include "apply/fileops.h"
#include "apply/journal.h"
#include "apply/renameengine.h"
#include "apply/undo.h"
#include "testhelpers.h"

#include <QTest>

#include <unistd.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// The contents of every file under root, sorted: what must survive any run whole.
QByteArrayList contentsOf(const QByteArray &root)
{
    QByteArrayList contents;
    // Entries come as "path:content" for files and "path/" for folders; folders are skipped and
    // everything up to the first ':' is cut, so only content is kept. A rename moves content
    // between names without changing this list, while a lost or doubled file changes it.
    for (const QByteArray &entry : treeContents(root)) {
        if (!entry.endsWith('/'))
            contents.append(entry.mid(entry.indexOf(':') + 1));
    }
    // Sorted so that names do not matter, only contents: after a swap, "a.jpg:B" and "b.jpg:A"
    // give "A", "B", the same list as before the run.
    std::sort(contents.begin(), contents.end());
    return contents;
}

// A journalled run over the rows; the journal lies in root/journal/.
struct JournalledRun {
    // The folder the run works in; the files, the journal's folder and, for copies, out/ all lie
    // under it.
    QByteArray root;
    // Kept under root/journal/ so that files() can leave it out and contentsOf(root) counts it as
    // exactly two more entries.
    QByteArray journal;
    // One row per entry of rows, filled in the constructor and read back for its outcomes after
    // run().
    FileTable table;
    // Filled by ApplyNewNames on each run(); the tests read its success count, failure lines and
    // cancelled flag.
    ApplyResult result;

    // Each row reads "old>new", with the new name given without extension: "a.jpg>b" makes b.jpg.
    // The files are written before the table is listed from the same folder.
    JournalledRun(const QByteArray &folder, const QByteArrayList &files, const QByteArrayList &rows)
        : root(folder)
        , journal(folder + "/journal/last-run.journal")
    {
        writeFiles(root, files);
        table = listWithNewNames(root, rows);
    }

    // With cancelAfter >= 0 the run is cancelled once that many rows are done.
    void run(ApplyMode mode, bool ordered, int cancelAfter = -1)
    {
        // A fresh writer on the same journal path for each run, so a second run() writes to the
        // same file as the first.
        JournalWriter writer;
        QString error;
        // QVERIFY2 returns from run() on failure, before any file is touched, and the test fails
        // there.
        QVERIFY2(writer.open(journal, &error), qPrintable(error));
        // cancelAfter 0 raises the flag before the first row; otherwise only the callback raises
        // it, when the count of rows done equals cancelAfter, so the default -1 leaves the flag
        // down unless that count is ever reported.
        CancelFlag cancel{cancelAfter == 0};
        const ProgressCallback progress = [&](int rowsDone) {
            if (rowsDone == cancelAfter)
                cancel = true;
        };
        // Copies go to root/out; the last argument bundles the journal writer, the ordered switch
        // and the cancel flag that the callback above can raise.
        ApplyNewNames(table, mode, root + "/out", result, progress, {&writer, ordered, &cancel});
    }

    // The tree without the journal's folder.
    QByteArrayList files() const
    {
        QByteArrayList entries = treeContents(root);
        // The folder's own entry "journal/" starts with the prefix too, so it is dropped along
        // with the journal and its status record.
        entries.removeIf([](const QByteArray &entry) { return entry.startsWith("journal/"); });
        return entries;
    }
};

// Ten rows whose names overlap when from and to are three apart: shiftRows(4, 1) gives
// file4.jpg>file1 up to file13.jpg>file10, so file7.jpg can only become file4 once file4.jpg has
// moved; shiftRows(1, 4) needs the rows done from the top down.
QByteArrayList shiftRows(int from, int to)
{
    QByteArrayList rows;
    for (int i = 0; i < 10; ++i)
        rows.append("file" + QByteArray::number(from + i) + ".jpg>file" + QByteArray::number(to + i));
    return rows;
}

// Each file holds its own number, so the listing shows where every file came from: after
// shiftRows(4, 1) file1.jpg holds 4.
QByteArrayList shiftFiles(int from)
{
    QByteArrayList files;
    for (int i = 0; i < 10; ++i)
        files.append("file" + QByteArray::number(from + i) + ".jpg:" + QByteArray::number(from + i));
    return files;
}

} // namespace

class TestJournalledRun : public QObject
{
    Q_OBJECT

private slots:
    void orderedApply_data();
    void orderedApply();
    void undoRestores_data();
    void undoRestores();
    void cancelledRun_data();
    void cancelledRun();
    void undoNeverReplaces();
    void undoLeavesChangedCopy();
    void runWithoutFileOperationsKeepsJournal();
    void secondUndoDoesNothing();
    void settleAfterCrash();
    void unfinishedStepsAreUndone();
};

void TestJournalledRun::orderedApply_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("rows");
    // One letter per row in table order: the test counts 'S' as successes and 'F' as failure
    // lines; rows with other letters count as neither.
    QTest::addColumn<QByteArray>("outcomes");
    QTest::addColumn<QByteArrayList>("after");

    using L = QByteArrayList;
    // Each target is held by the other row's source, so the swap can only go through a temporary
    // name.
    QTest::newRow("swap") << L{"a.jpg:A", "b.jpg:B"} << L{"a.jpg>b", "b.jpg>a"} << QByteArray("SS")
                          << L{"a.jpg:B", "b.jpg:A"};
    QTest::newRow("3-cycle") << L{"a.jpg:A", "b.jpg:B", "c.jpg:C"} << L{"a.jpg>b", "b.jpg>c", "c.jpg>a"}
                             << QByteArray("SSS") << L{"a.jpg:C", "b.jpg:A", "c.jpg:B"};
    // a.jpg>b comes first while b.jpg still exists, so the ordered run must move b.jpg to c before
    // a.jpg can take its name.
    QTest::newRow("chain/blocked-order") << L{"a.jpg:A", "b.jpg:B"} << L{"a.jpg>b", "b.jpg>c"} << QByteArray("SS")
                                         << L{"b.jpg:A", "c.jpg:B"};
    QTest::newRow("chain/free-order") << L{"a.jpg:A", "b.jpg:B"} << L{"b.jpg>c", "a.jpg>b"} << QByteArray("SS")
                                      << L{"b.jpg:A", "c.jpg:B"};
    // Expected listings for the two shifts: after shift-down file i holds i+3, after shift-up file
    // i+3 holds i. Both are sorted lexically, file10.jpg before file2.jpg, as the listing is.
    L down, up;
    for (int i = 1; i <= 10; ++i) {
        down.append("file" + QByteArray::number(i) + ".jpg:" + QByteArray::number(i + 3));
        up.append("file" + QByteArray::number(i + 3) + ".jpg:" + QByteArray::number(i));
    }
    std::sort(down.begin(), down.end());
    std::sort(up.begin(), up.end());
    QTest::newRow("shift-down") << shiftFiles(4) << shiftRows(4, 1) << QByteArray(10, 'S') << down;
    QTest::newRow("shift-up") << shiftFiles(1) << shiftRows(1, 4) << QByteArray(10, 'S') << up;
    // Both rows want x.jpg: the first takes it and the second fails, leaving b.jpg as it was.
    QTest::newRow("duplicates") << L{"a.jpg:A", "b.jpg:B"} << L{"a.jpg>x", "b.jpg>x"} << QByteArray("SF")
                                << L{"b.jpg:B", "x.jpg:A"};
    // z.jpg is not part of the run, so a rename onto it fails and neither file changes.
    QTest::newRow("existing-target") << L{"a.jpg:A", "z.jpg:Z"} << L{"a.jpg>z"} << QByteArray("F")
                                     << L{"a.jpg:A", "z.jpg:Z"};
    // b.jpg cannot leave because z.jpg is taken, so a.jpg cannot have b either: both rows fail and
    // nothing changes.
    QTest::newRow("chain-onto-existing") << L{"a.jpg:A", "b.jpg:B", "z.jpg:Z"} << L{"a.jpg>b", "b.jpg>z"}
                                         << QByteArray("FF") << L{"a.jpg:A", "b.jpg:B", "z.jpg:Z"};
    QTest::newRow("case-only") << L{"a.jpg:A"} << L{"a.jpg>A"} << QByteArray("S") << L{"A.jpg:A"};
    // An empty new name gives the row its own letter and neither a success nor a failure; the swap
    // around it still goes through.
    QTest::newRow("swap-and-keep") << L{"a.jpg:A", "b.jpg:B", "c.jpg:C"} << L{"a.jpg>b", "c.jpg>", "b.jpg>a"}
                                   << QByteArray("SUS") << L{"a.jpg:B", "b.jpg:A", "c.jpg:C"};
}

void TestJournalledRun::orderedApply()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, rows);
    QFETCH(QByteArray, outcomes);
    QFETCH(QByteArrayList, after);
    TempTree tree;
    JournalledRun run(tree.path(), files, rows);
    // Counted before the run, so the last check can show that the run added only the journal's two
    // files and lost or doubled no content.
    const QByteArrayList contentsBefore = contentsOf(tree.path());

    run.run(ApplyMode::Rename, true);

    QCOMPARE(outcomeLetters(run.table), outcomes);
    QCOMPARE(run.files(), after); // no temporary name is left behind either
    QCOMPARE(run.result.successCount, int(outcomes.count('S')));
    QCOMPARE(run.result.failureLines.size(), int(outcomes.count('F')));
    // Two entries in the journal folder and two more in the whole tree mean no temporary file is
    // left anywhere.
    QCOMPARE(contentsOf(tree.path() + "/journal").size(), 2); // only the journal and its status record
    QCOMPARE(contentsOf(tree.path()).size(), contentsBefore.size() + 2);
}

void TestJournalledRun::undoRestores_data()
{
    QTest::addColumn<int>("mode"); // 0 rename, 1 ordered rename, 2 copy
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("rows");

    using L = QByteArrayList;
    // The same rows run once plainly (0) and once ordered (1), so undo is checked against both
    // kinds of journal.
    for (int mode : {0, 1}) {
        const QByteArray tag = mode == 0 ? "rename/" : "ordered/";
        QTest::newRow(tag + "chain") << mode << L{"a.jpg:A", "b.jpg:B"} << L{"b.jpg>c", "a.jpg>b"};
        QTest::newRow(tag + "swap") << mode << L{"a.jpg:A", "b.jpg:B"} << L{"a.jpg>b", "b.jpg>a"};
        QTest::newRow(tag + "3-cycle") << mode << L{"a.jpg:A", "b.jpg:B", "c.jpg:C"}
                                       << L{"a.jpg>b", "b.jpg>c", "c.jpg>a"};
        QTest::newRow(tag + "shift") << mode << shiftFiles(4) << shiftRows(4, 1);
        QTest::newRow(tag + "case-only") << mode << L{"a.jpg:A"} << L{"a.jpg>A"};
        // The check below works from successCount, so whichever of these rows fail or succeed,
        // only what succeeded is undone and counted.
        QTest::newRow(tag + "missing-and-existing") << mode << L{"a.jpg:A", "z.jpg:Z"}
                                                    << L{"gone.jpg>a2", "a.jpg>z", "z.jpg>y"};
    }
    // Copy rows need out/ in place before the run; the copies land there and undo must remove them
    // and leave out/ itself.
    QTest::newRow("copy/new") << 2 << L{"a.jpg:A", "b.jpg:B", "out/"} << L{"a.jpg>x", "b.jpg>y"};
    QTest::newRow("copy/duplicate") << 2 << L{"a.jpg:A", "b.jpg:B", "out/"} << L{"a.jpg>x", "b.jpg>x"};
    QTest::newRow("copy/same-folder") << 2 << L{"a.jpg:A", "out/"} << L{"a.jpg>a"};
}

void TestJournalledRun::undoRestores()
{
    QFETCH(int, mode);
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, rows);
    TempTree tree;
    JournalledRun run(tree.path(), files, rows);
    const QByteArrayList before = run.files();

    run.run(mode == 2 ? ApplyMode::Copy : ApplyMode::Rename, mode == 1);
    UndoResult undo;
    // NothingToUndo is expected exactly when no row succeeded, as in a run where every row failed.
    QCOMPARE(undoJournal(run.journal, undo),
             run.result.successCount > 0 ? UndoStatus::Undone : UndoStatus::NothingToUndo);

    QCOMPARE(run.files(), before);
    // Every successful row counts one restore, and none of them may fail.
    QCOMPARE(undo.restored, run.result.successCount);
    QVERIFY(undo.failureLines.isEmpty());
}

void TestJournalledRun::cancelledRun_data()
{
    QTest::addColumn<int>("mode"); // 0 rename, 1 ordered rename, 2 copy
    QTest::addColumn<int>("cancelAfter");
    QTest::addColumn<QByteArray>("letters");
    QTest::addColumn<QByteArrayList>("after");
    const QByteArrayList renamed = {"a.jpg:A", "c.jpg:C", "e.jpg:E", "x.jpg:X", "y.jpg:Y"};
    QTest::newRow("rename/before-first") << 0 << 0 << QByteArray("NNNN") << QByteArrayList(renamed);
    QTest::newRow("rename/after-two") << 0 << 2 << QByteArray("SSNN")
                                      << QByteArrayList{"b.jpg:A", "d.jpg:C", "e.jpg:E", "x.jpg:X", "y.jpg:Y"};
    // The swap's file waiting under a temporary name is never left there: the swap ends first.
    QTest::newRow("ordered/in-swap") << 1 << 1 << QByteArray("NNSS")
                                     << QByteArrayList{"a.jpg:A", "c.jpg:C", "e.jpg:E", "x.jpg:Y", "y.jpg:X"};
    QTest::newRow("copy/after-one") << 2 << 1 << QByteArray("SNNN")
                                    << QByteArrayList{"a.jpg:A", "c.jpg:C", "e.jpg:E", "out/", "out/b.jpg:A",
                                                      "x.jpg:X", "y.jpg:Y"};
}

// A cancelled run stops between two rows: the rows done read their outcome, the others "未执行",
// the journal is that of a finished run holding just the rows done, and undo takes back exactly those.
void TestJournalledRun::cancelledRun()
{
    QFETCH(int, mode);
    QFETCH(int, cancelAfter);
    QFETCH(QByteArray, letters);
    QFETCH(QByteArrayList, after);
    TempTree tree;
    // Made before `before` is taken, so out/ stays in the expected listing both after the copy and
    // after the undo.
    if (mode == 2)
        makeFolder(tree.path() + "/out");
    // Ordered: a swap through a temporary name; otherwise the last two rows stay as they are.
    const QByteArrayList rows = mode == 1 ? QByteArrayList{"a.jpg>b", "c.jpg>d", "x.jpg>y", "y.jpg>x"}
                                          : QByteArrayList{"a.jpg>b", "c.jpg>d", "x.jpg>x", "y.jpg>y"};
    JournalledRun run(tree.path(), {"a.jpg:A", "c.jpg:C", "e.jpg:E", "x.jpg:X", "y.jpg:Y"}, rows);
    const QByteArrayList before = run.files();

    // In the ordered rows x and y swap and run first: with cancelAfter 1 the flag is raised half
    // way through the swap, yet both of its rows end as 'S' and a and c are never reached.
    run.run(mode == 2 ? ApplyMode::Copy : ApplyMode::Rename, mode == 1, cancelAfter);

    QVERIFY(run.result.cancelled);
    QCOMPARE(outcomeLetters(run.table), letters);
    QCOMPARE(run.files(), after);
    QCOMPARE(run.result.successCount, int(letters.count('S')));
    // settleUnfinishedRun returns false here: a cancelled run leaves a finished journal, so there
    // is nothing to tidy before the undo.
    QVERIFY(!settleUnfinishedRun(run.journal)); // the journal tells of a finished run
    UndoResult undo;
    QCOMPARE(undoJournal(run.journal, undo),
             run.result.successCount > 0 ? UndoStatus::Undone : UndoStatus::NothingToUndo);
    QCOMPARE(run.files(), before);
    QCOMPARE(undo.restored, run.result.successCount);
}

void TestJournalledRun::undoNeverReplaces()
{
    TempTree tree;
    JournalledRun run(tree.path(), {"a.jpg:A", "c.jpg:C"}, {"a.jpg>b", "c.jpg>d"});
    // After the run, b.jpg holds A and d.jpg holds C.
    run.run(ApplyMode::Rename, false);
    writeFile(tree.path(), "a.jpg", "NEW"); // a file took the old name meanwhile

    UndoResult undo;
    // d.jpg goes back to c.jpg; b.jpg stays because a.jpg is taken again, so one restore and one
    // failure line naming both paths.
    QCOMPARE(undoJournal(run.journal, undo), UndoStatus::Undone);

    QCOMPARE(run.files(), (QByteArrayList{"a.jpg:NEW", "b.jpg:A", "c.jpg:C"}));
    QCOMPARE(undo.restored, 1);
    QCOMPARE(undo.failureLines,
             QStringList{QString::fromUtf8(tree.path() + "/b.jpg-->" + tree.path() + "/a.jpg 原因:原名称已被占用")});
}

void TestJournalledRun::undoLeavesChangedCopy()
{
    TempTree tree;
    JournalledRun run(tree.path(), {"a.jpg:A", "b.jpg:B", "out/"}, {"a.jpg>x", "b.jpg>y"});
    // The copy leaves out/x.jpg and out/y.jpg; the sources are not touched.
    run.run(ApplyMode::Copy, false);
    writeFile(tree.path(), "out/x.jpg", "edited since");

    UndoResult undo;
    // out/y.jpg is removed as copied; out/x.jpg no longer holds what was copied, so it is kept and
    // reported, which gives one restore and one failure.
    QCOMPARE(undoJournal(run.journal, undo), UndoStatus::Undone);

    QCOMPARE(run.files(), (QByteArrayList{"a.jpg:A", "b.jpg:B", "out/", "out/x.jpg:edited since"}));
    QCOMPARE(undo.restored, 1);
    QCOMPARE(undo.failureLines.size(), 1);
    QVERIFY(undo.failureLines[0].endsWith(QStringLiteral("副本已被修改,未删除")));
}

// A run that touches no file leaves the journal of the run before it, so that run can still be undone.
void TestJournalledRun::runWithoutFileOperationsKeepsJournal()
{
    TempTree tree;
    JournalledRun run(tree.path(), {"a.jpg:A"}, {"a.jpg>b"});
    run.run(ApplyMode::Rename, false);
    // With its new name cleared, the only row has nothing to do, so the second run changes no
    // file.
    run.table.setCell(ColNewName, 0, {});
    run.run(ApplyMode::Rename, false);

    UndoResult undo;
    QCOMPARE(undoJournal(run.journal, undo), UndoStatus::Undone);
    QCOMPARE(run.files(), QByteArrayList{"a.jpg:A"});
}

void TestJournalledRun::secondUndoDoesNothing()
{
    TempTree tree;
    JournalledRun run(tree.path(), {"a.jpg:A"}, {"a.jpg>b"});
    run.run(ApplyMode::Rename, false);
    UndoResult undo;
    QCOMPARE(undoJournal(run.journal, undo), UndoStatus::Undone);
    // A file made after the undo under the name the run had given must survive a second undo.
    writeFile(tree.path(), "b.jpg", "a new file under the name the run gave");

    UndoResult second;
    // A journal already undone offers nothing more, and neither does a path with no journal at
    // all.
    QCOMPARE(undoJournal(run.journal, second), UndoStatus::NothingToUndo);
    QCOMPARE(run.files(), (QByteArrayList{"a.jpg:A", "b.jpg:a new file under the name the run gave"}));
    QCOMPARE(undoJournal(tree.path() + "/none", second), UndoStatus::NothingToUndo);
}

// A run killed half way: a temporary copy left where the file system has no anonymous files, and
// a rename by link and unlink stopped between its two calls. The tidy-up removes the copy and the
// old name, and nothing else.
void TestJournalledRun::settleAfterCrash()
{
    TempTree tree;
    const QByteArray root = tree.path();
    writeFiles(root, {"a.jpg:A", "out/.zorvane-run-0.tmp:partial", "out/.zorvane-other.tmp:not ours", "x.jpg:X"});
    // Taken before the link, so the rename step's stamp describes the file a.jpg and b.jpg now
    // share.
    const std::optional<FileStamp> file = stampOf(root + "/a.jpg");
    // Two names on one file, as a rename by link and unlink looks between its two calls.
    QCOMPARE(::link((root + "/a.jpg").constData(), (root + "/b.jpg").constData()), 0);
    Journal copy;
    copy.kind = JournalKind::Copy;
    // The step's third path is the run's temporary copy; out/x.jpg itself was never made.
    copy.steps = {{root + "/x.jpg", root + "/out/x.jpg", root + "/out/.zorvane-run-0.tmp", std::nullopt}};
    copy.states = {StepState::Unknown};
    Journal rename;
    rename.steps = {{root + "/a.jpg", root + "/b.jpg", {}, std::nullopt, file, 1}};
    rename.states = {StepState::Unknown};

    // The journals are handed in directly, so the path given points to no file.
    settleRun(root + "/none", copy);
    settleRun(root + "/none", rename);

    // Only the run's own temporary file and the old name a.jpg are gone; the other .tmp file,
    // x.jpg and b.jpg remain.
    QCOMPARE(treeContents(root), (QByteArrayList{"b.jpg:A", "out/", "out/.zorvane-other.tmp:not ours", "x.jpg:X"}));
}

// Steps whose outcome the journal does not know (the process was killed before it could say) are
// undone when the files show they were made, and left alone otherwise.
void TestJournalledRun::unfinishedStepsAreUndone()
{
    TempTree tree;
    const QByteArray root = tree.path();
    // b.jpg stands for a made step (a.jpg was renamed to it); c.jpg for a step not reached, since
    // d.jpg does not exist.
    writeFiles(root, {"b.jpg:A", "c.jpg:C"});
    Journal journal;
    journal.steps = {{root + "/a.jpg", root + "/b.jpg", {}, std::nullopt, stampOf(root + "/b.jpg"), 1}, // made
                     {root + "/c.jpg", root + "/d.jpg", {}, std::nullopt, stampOf(root + "/c.jpg"), 1}}; // not reached
    journal.states = {StepState::Unknown, StepState::Unknown};

    // The first step's stamp matches b.jpg, so b.jpg goes back to a.jpg; c.jpg is not touched,
    // which gives one restore and no failure.
    const UndoResult undo = undoRun(root + "/none", journal);

    QCOMPARE(treeContents(root), (QByteArrayList{"a.jpg:A", "c.jpg:C"}));
    QCOMPARE(undo.restored, 1);
    QVERIFY(undo.failureLines.isEmpty());
}

// A core application is enough, since these tests only work on files.
QTEST_GUILESS_MAIN(TestJournalledRun)
#include "tst_journalledrun.moc"
