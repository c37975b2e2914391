// Companion files (sidecars, raw + JPEG) moving with their photo through the check, rename and copy
// runs, and undo, on real files.
#include "apply/companions.h"
#include "apply/journal.h"
#include "apply/undo.h"
#include "naming/datenaming.h"
#include "naming/datereader.h"
#include "naming/numbering.h"
#include "moviefixture.h"
#include "testhelpers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <memory>

#include <unistd.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Returns the result column of every row as raw bytes, in row order.
QByteArrayList resultsOf(const FileTable &table)
{
    return columnOf(table, ColResult);
}

// The files of a folder with a hash of their contents, sorted.
QByteArrayList hashedTree(const QByteArray &root)
{
    // Entries come as "name:content"; the part after the last colon is replaced by its hex
    // SHA-256, so the thousand-group test compares 5,000 digests instead of full contents.
    QByteArrayList entries = treeContents(root);
    for (QByteArray &entry : entries) {
        const qsizetype colon = entry.lastIndexOf(':');
        entry = entry.left(colon) + ':'
                + QCryptographicHash::hash(entry.mid(colon + 1), QCryptographicHash::Sha256).toHex();
    }
    return entries;
}

} // namespace

class TestCompanions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void run_data();
    void run();
    void check_data();
    void check();
    void vanishingCompanionTakesTheGroupBack();
    void orderedSwapMovesCompanionsToo();
    void thousandGroupsRenamedAndUndone();
    void resultTextReadsBack();
    void numberingAndDatesGiveAGroupOneName();
    void listedSidecarKeepsItsFilesExtension();
    void differentShotsOfOneStem();

private:
    // Held in an optional so that init can build a new temporary tree before each test function;
    // emplace destroys the previous one first.
    std::optional<TempTree> m_tree;
    QByteArray m_root;
};

void TestCompanions::init()
{
    m_tree.emplace();
    m_root = m_tree->path();
    // Points XDG_DATA_HOME at a folder beside this tree, fresh for each test function.
    qputenv("XDG_DATA_HOME", m_root + "-data");
}

// files: "name:content"; rows: "old name>new name"; tree: the folder afterwards; results: the rows'
// result cells. copy: copied into out/.
void TestCompanions::run_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QByteArrayList>("tree");
    QTest::addColumn<QByteArrayList>("results");

    // The stem sidecar IMG_0001.xmp and the whole-name sidecar IMG_0001.CR2.xmp both follow the
    // raw file, giving two companions; IMG_0002.xmp has another stem and stays.
    QTest::newRow("both sidecar conventions")
            << QByteArrayList{"IMG_0001.CR2:raw", "IMG_0001.xmp:x", "IMG_0001.CR2.xmp:cx", "IMG_0002.xmp:other"}
            << QByteArrayList{"IMG_0001.CR2>春游_001"} << false
            << QByteArrayList{"IMG_0002.xmp:other", "春游_001.CR2.xmp:cx", "春游_001.CR2:raw", "春游_001.xmp:x"}
            << QByteArrayList{"成功(+2 个伴随文件)"};
    // Companions keep their own extension spelling, JPG.Xmp included; .txt is not a companion, and
    // IMG_00021 is a different stem even though it starts with IMG_0002.
    QTest::newRow("letter case of extensions kept")
            << QByteArrayList{"IMG_0002.JPG:j", "IMG_0002.XMP:x", "IMG_0002.aae:a", "IMG_0002.THM:t",
                              "IMG_0002.JPG.Xmp:w", "IMG_0002.txt:not a companion", "IMG_00021.xmp:another stem"}
            << QByteArrayList{"IMG_0002.JPG>a"} << false
            << QByteArrayList{"IMG_0002.txt:not a companion", "IMG_00021.xmp:another stem", "a.JPG.Xmp:w",
                              "a.JPG:j", "a.THM:t", "a.XMP:x", "a.aae:a"}
            << QByteArrayList{"成功(+4 个伴随文件)"};
    // When both files of the group are rows with one new name, the shared .xmp is counted once, on
    // the first row, and the JPEG row reads plain success.
    QTest::newRow("raw and JPEG both rows")
            << QByteArrayList{"IMG_3.CR2:r", "IMG_3.JPG:j", "IMG_3.xmp:x"}
            << QByteArrayList{"IMG_3.CR2>a", "IMG_3.JPG>a"} << false
            << QByteArrayList{"a.CR2:r", "a.JPG:j", "a.xmp:x"}
            << QByteArrayList{"成功(+1 个伴随文件)", "成功"};
    // Rows of one stem asking for different names are both refused and nothing moves.
    QTest::newRow("raw and JPEG rows with different stems")
            << QByteArrayList{"IMG_4.CR2:r", "IMG_4.JPG:j", "IMG_4.xmp:x"}
            << QByteArrayList{"IMG_4.CR2>a", "IMG_4.JPG>b"} << false
            << QByteArrayList{"IMG_4.CR2:r", "IMG_4.JPG:j", "IMG_4.xmp:x"}
            << QByteArrayList{"伴随文件新名称不一致", "伴随文件新名称不一致"};
    // With only the raw file listed, the JPEG and HEIC of the same stem move with it as
    // companions.
    QTest::newRow("only the raw file a row")
            << QByteArrayList{"IMG_5.CR2:r", "IMG_5.JPG:j", "IMG_5.HEIC:h"}
            << QByteArrayList{"IMG_5.CR2>a"} << false
            << QByteArrayList{"a.CR2:r", "a.HEIC:h", "a.JPG:j"}
            << QByteArrayList{"成功(+2 个伴随文件)"};
    // One companion's target already exists, so the whole group stays, .AAE included, and the row
    // fails as a duplicate.
    QTest::newRow("companion's target exists: nothing moves")
            << QByteArrayList{"IMG_6.CR2:r", "IMG_6.AAE:a", "IMG_6.xmp:x", "a.xmp:stands"}
            << QByteArrayList{"IMG_6.CR2>a"} << false
            << QByteArrayList{"IMG_6.AAE:a", "IMG_6.CR2:r", "IMG_6.xmp:x", "a.xmp:stands"}
            << QByteArrayList{"失败,文件重复"};
    // Group A fails on b.xmp, yet group C still runs and succeeds.
    QTest::newRow("a group fails, the next one runs")
            << QByteArrayList{"A.CR2:r", "A.xmp:x", "b.xmp:stands", "C.CR2:c", "C.xmp:cx"}
            << QByteArrayList{"A.CR2>b", "C.CR2>d"} << false
            << QByteArrayList{"A.CR2:r", "A.xmp:x", "b.xmp:stands", "d.CR2:c", "d.xmp:cx"}
            << QByteArrayList{"失败,文件重复", "成功(+1 个伴随文件)"};
    // Copy leaves the originals in place and writes the group under its new name into out/.
    QTest::newRow("copy takes companions along")
            << QByteArrayList{"IMG_7.CR2:r", "IMG_7.xmp:x", "out/"}
            << QByteArrayList{"IMG_7.CR2>a"} << true
            << QByteArrayList{"IMG_7.CR2:r", "IMG_7.xmp:x", "out/", "out/a.CR2:r", "out/a.xmp:x"}
            << QByteArrayList{"成功(+1 个伴随文件)"};
    // In copy mode a companion never replaces an existing file, so the whole group stays uncopied.
    QTest::newRow("copy: a companion never replaces a file")
            << QByteArrayList{"IMG_8.CR2:r", "IMG_8.xmp:x", "out/", "out/a.xmp:stands"}
            << QByteArrayList{"IMG_8.CR2>a"} << true
            << QByteArrayList{"IMG_8.CR2:r", "IMG_8.xmp:x", "out/", "out/a.xmp:stands"}
            << QByteArrayList{"失败,文件重复"};
    // The JPEG companion brings its own IMG_0001.JPG.xmp along, making three companions in all.
    QTest::newRow("a companion's own sidecar follows it")
            << QByteArrayList{"IMG_0001.CR3:r", "IMG_0001.JPG:j", "IMG_0001.JPG.xmp:jx", "IMG_0001.CR3.xmp:rx"}
            << QByteArrayList{"IMG_0001.CR3>W_1"} << false
            << QByteArrayList{"W_1.CR3.xmp:rx", "W_1.CR3:r", "W_1.JPG.xmp:jx", "W_1.JPG:j"}
            << QByteArrayList{"成功(+3 个伴随文件)"};
    // DSC_0001.nef.xmp matches DSC_0001.NEF and DSC_0001.JPG.pp3 matches DSC_0001.Jpg despite
    // case; DSC_0001.TIF.xmp names no file of the group and stays.
    QTest::newRow("whole-name sidecar in another letter case")
            << QByteArrayList{"DSC_0001.NEF:n", "DSC_0001.nef.xmp:nx", "DSC_0001.Jpg:j", "DSC_0001.JPG.pp3:jp",
                              "DSC_0001.TIF.xmp:names no file of the group"}
            << QByteArrayList{"DSC_0001.NEF>W"} << false
            << QByteArrayList{"DSC_0001.TIF.xmp:names no file of the group", "W.JPG.pp3:jp", "W.Jpg:j", "W.NEF:n",
                              "W.nef.xmp:nx"}
            << QByteArrayList{"成功(+3 个伴随文件)"};
    // Sidecars that are rows themselves must ask for their file's new name plus the file's
    // extension, or leave the name empty; each row reads plain success because no companion is
    // counted beyond the rows.
    QTest::newRow("listed sidecars take their file's name")
            << QByteArrayList{"IMG_1.CR3:r", "IMG_1.CR3.xmp:rx", "IMG_1.cr3.pp3:rp", "IMG_1.xmp:x"}
            << QByteArrayList{"IMG_1.CR3>W_1", "IMG_1.CR3.xmp>W_1.CR3", "IMG_1.cr3.pp3>", "IMG_1.xmp>W_1"} << false
            << QByteArrayList{"W_1.CR3.xmp:rx", "W_1.CR3:r", "W_1.cr3.pp3:rp", "W_1.xmp:x"}
            << QByteArrayList{"成功", "成功", "成功", "成功"};
    // The sidecar row asks for W_2 instead of W_2.CR3, so both rows are refused.
    QTest::newRow("a listed sidecar named apart from its file")
            << QByteArrayList{"IMG_2.CR3:r", "IMG_2.CR3.xmp:rx"}
            << QByteArrayList{"IMG_2.CR3>W_2", "IMG_2.CR3.xmp>W_2"} << false
            << QByteArrayList{"IMG_2.CR3.xmp:rx", "IMG_2.CR3:r"}
            << QByteArrayList{"伴随文件新名称不一致", "伴随文件新名称不一致"};
    // An empty new name on a listed sidecar still lets copy take it along as W_3.CR3.xmp.
    QTest::newRow("copy takes a listed sidecar along")
            << QByteArrayList{"IMG_3.CR3:r", "IMG_3.CR3.xmp:rx", "out/"}
            << QByteArrayList{"IMG_3.CR3>W_3", "IMG_3.CR3.xmp>"} << true
            << QByteArrayList{"IMG_3.CR3.xmp:rx", "IMG_3.CR3:r", "out/", "out/W_3.CR3.xmp:rx", "out/W_3.CR3:r"}
            << QByteArrayList{"成功", "成功"};
    // A row with no new name does nothing, so its companions stay too.
    QTest::newRow("no new name: companions stay")
            << QByteArrayList{"IMG_9.CR2:r", "IMG_9.xmp:x"}
            << QByteArrayList{"IMG_9.CR2>"} << false
            << QByteArrayList{"IMG_9.CR2:r", "IMG_9.xmp:x"}
            << QByteArrayList{"保持不变"};
}

void TestCompanions::run()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, rows);
    QFETCH(bool, copy);
    QFETCH(QByteArrayList, tree);
    QFETCH(QByteArrayList, results);
    writeFiles(m_root, files);
    FileTable table = listWithNewNames(m_root, rows);
    const QByteArrayList before = treeContents(m_root);
    ApplyResult result;
    {
        JournalWriter journal;
        QVERIFY(journal.open(lastJournalPath(), nullptr));
        applyWithCompanions(table, copy ? ApplyMode::Copy : ApplyMode::Rename, m_root + "/out", result, {},
                            {&journal});
    }
    QCOMPARE(treeContents(m_root), tree);
    QCOMPARE(resultsOf(table), results);
    // The success count must equal the rows whose result text starts with the success prefix, so a
    // row with companions still counts once.
    QCOMPARE(result.successCount,
             int(std::count_if(results.begin(), results.end(), [](const QByteArray &r) { return r.startsWith("成功"); })));
    // In copy mode the failure text must name the companion inside out/; in rename mode it must
    // name some .xmp path.
    if (results.first().startsWith("失败")) // the failure list names the member that failed
        QVERIFY2(result.failureLines.join('\n').contains(copy ? "out/a.xmp" : ".xmp"),
                 qPrintable(result.failureLines.join('\n')));
    // Undo runs only when the run changed the tree, and it must restore the earlier listing
    // exactly.
    if (tree != before) {
        UndoResult undo;
        QCOMPARE(undoJournal(lastJournalPath(), undo), UndoStatus::Undone);
        QVERIFY2(undo.failureLines.isEmpty(), qPrintable(undo.failureLines.join('\n')));
        QCOMPARE(treeContents(m_root), before);
    }
}

void TestCompanions::check_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QByteArrayList>("results");
    QTest::addColumn<int>("problems");

    // Four companions: the JPEG, the whole-name sidecar, the stem sidecar and the .AAE.
    QTest::newRow("runnable with companions")
            << QByteArrayList{"IMG_1.CR3:r", "IMG_1.JPG:j", "IMG_1.CR3.xmp:c", "IMG_1.xmp:x", "IMG_1.AAE:a"}
            << QByteArrayList{"IMG_1.CR3>a"} << false << QByteArrayList{"可执行(+4 个伴随文件)"} << 0;
    QTest::newRow("companion's target exists")
            << QByteArrayList{"IMG_2.CR3:r", "IMG_2.xmp:x", "a.xmp:stands"} << QByteArrayList{"IMG_2.CR3>a"}
            << false << QByteArrayList{"目标已存在"} << 1;
    QTest::newRow("rows of one stem, new names of two")
            << QByteArrayList{"IMG_3.CR2:r", "IMG_3.JPG:j"} << QByteArrayList{"IMG_3.CR2>a", "IMG_3.JPG>b"}
            << false << QByteArrayList{"伴随文件新名称不一致", "伴随文件新名称不一致"} << 2;
    // B cannot move (z.xmp stands), so B.CR2 stays and A cannot take its name.
    QTest::newRow("a group standing back blocks the rows after it")
            << QByteArrayList{"B.CR2:b", "B.xmp:bx", "z.xmp:stands", "A.CR2:a"}
            << QByteArrayList{"B.CR2>z", "A.CR2>B"} << false << QByteArrayList{"目标已存在", "目标已存在"} << 2;
    // In copy mode the row's own target may be replaced, but a companion's existing target is a
    // problem.
    QTest::newRow("copy: only the last member replaces")
            << QByteArrayList{"IMG_4.CR2:r", "IMG_4.xmp:x", "out/", "out/a.xmp:stands"}
            << QByteArrayList{"IMG_4.CR2>a"} << true << QByteArrayList{"目标已存在"} << 1;
    // Only the raw file's target exists, so the row is runnable with a replace note and one
    // companion.
    QTest::newRow("copy: the row itself may replace")
            << QByteArrayList{"IMG_5.CR2:r", "IMG_5.xmp:x", "out/", "out/a.CR2:stands"}
            << QByteArrayList{"IMG_5.CR2>a"} << true << QByteArrayList{"将替换已有文件(+1 个伴随文件)"} << 0;
}

void TestCompanions::check()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, rows);
    QFETCH(bool, copy);
    QFETCH(QByteArrayList, results);
    QFETCH(int, problems);
    writeFiles(m_root, files);
    FileTable table = listWithNewNames(m_root, rows);
    const QByteArrayList before = treeContents(m_root);
    const CheckCounts counts = checkWithCompanions(table, copy ? ApplyMode::Copy : ApplyMode::Rename, m_root + "/out");
    QCOMPARE(resultsOf(table), results);
    QCOMPARE(counts.problems, problems);
    // A check must leave the folder exactly as it was.
    QCOMPARE(treeContents(m_root), before);
}

// A companion removed while the run goes on: the member of the group already moved goes back, the
// row reads the failure, the failure list names the companion, and the groups around it run.
void TestCompanions::vanishingCompanionTakesTheGroupBack()
{
    writeFiles(m_root, {"A.CR2:a", "A.xmp:ax", "B.CR2:b", "B.AAE:ba", "B.xmp:bx", "C.CR2:c", "C.xmp:cx"});
    FileTable table = listWithNewNames(m_root, {"A.CR2>p", "B.CR2>q", "C.CR2>r"});
    // Held in a unique_ptr so that reset() can end the writer at a chosen point before undo, while
    // the run takes a raw pointer.
    auto journal = std::make_unique<JournalWriter>();
    QVERIFY(journal->open(lastJournalPath(), nullptr));
    ApplyResult result;
    // When the first group ends, the second group's .xmp goes: its .AAE moves first, then the .xmp
    // fails and the .AAE goes back.
    bool removed = false;
    // Called with an int during the run; the unlink is tried on each call until one succeeds, so
    // the file is removed exactly once.
    const auto progress = [&](int) {
        if (!removed)
            removed = ::unlink((m_root + "/B.xmp").constData()) == 0;
    };
    applyWithCompanions(table, ApplyMode::Rename, {}, result, progress, {journal.get()});
    journal.reset();
    QVERIFY(removed);
    // B.AAE is back under its old name and B.CR2 never moved, while groups A and C are renamed.
    QCOMPARE(treeContents(m_root), (QByteArrayList{"B.AAE:ba", "B.CR2:b", "p.CR2:a", "p.xmp:ax", "r.CR2:c",
                                                   "r.xmp:cx"}));
    QCOMPARE(resultsOf(table), (QByteArrayList{"成功(+1 个伴随文件)", "失败,文件重复", "成功(+1 个伴随文件)"}));
    // The failure line names the missing companion's path followed by an arrow.
    QVERIFY2(result.failureLines.join('\n').contains("/B.xmp-->"), qPrintable(result.failureLines.join('\n')));
    UndoResult undo;
    QCOMPARE(undoJournal(lastJournalPath(), undo), UndoStatus::Undone);
    QVERIFY2(undo.failureLines.isEmpty(), qPrintable(undo.failureLines.join('\n')));
    QCOMPARE(treeContents(m_root), (QByteArrayList{"A.CR2:a", "A.xmp:ax", "B.AAE:ba", "B.CR2:b", "C.CR2:c",
                                                   "C.xmp:cx"}));
}

void TestCompanions::orderedSwapMovesCompanionsToo()
{
    // Contents tag each group, "1" and "1x" for a, so the expected listing shows where each group
    // went.
    writeFiles(m_root, {"a.CR2:1", "a.xmp:1x", "b.CR2:2", "b.xmp:2x", "c.CR2:3", "c.xmp:3x"});
    FileTable table = listWithNewNames(m_root, {"a.CR2>b", "b.CR2>a", "c.CR2>a2"});
    // Passing true as the last argument makes the check report all three rows runnable, matching
    // the ordered run that follows.
    QCOMPARE(checkWithCompanions(table, ApplyMode::Rename, {}, true).runnable, 3);
    ApplyResult result;
    ApplyOptions options;
    options.ordered = true;
    applyWithCompanions(table, ApplyMode::Rename, {}, result, {}, options);
    QCOMPARE(result.successCount, 3);
    QCOMPARE(treeContents(m_root), (QByteArrayList{"a.CR2:2", "a.xmp:2x", "a2.CR2:3", "a2.xmp:3x", "b.CR2:1",
                                                   "b.xmp:1x"}));
    // After the run the old-name column holds each row's new stem.
    QCOMPARE(columnOf(table, ColOldName), (QByteArrayList{"b", "a", "a2"}));
}

// 1,000 groups of five (.CR3 .JPG .CR3.xmp .xmp .AAE), the .CR3 files listed: renamed, undone, and not
// one companion left behind either way.
void TestCompanions::thousandGroupsRenamedAndUndone()
{
    QByteArrayList rows;
    for (int i = 0; i < 1000; ++i) {
        // Zero-padded to four digits, giving IMG_0000 to IMG_0999.
        const QByteArray stem = "IMG_" + QByteArray::number(i).rightJustified(4, '0');
        for (const char *extension : {".CR3", ".JPG", ".CR3.xmp", ".xmp", ".AAE"})
            writeFile(m_root, stem + extension, stem + extension + " content");
        // Only the .CR3 is a row; its four other files travel as companions.
        rows.append(stem + ".CR3>春游_" + QByteArray::number(i).rightJustified(4, '0'));
    }
    FileTable table = listWithNewNames(m_root, rows);
    const QByteArrayList before = hashedTree(m_root);
    QCOMPARE(checkWithCompanions(table, ApplyMode::Rename, {}).runnable, 1000);
    ApplyResult result;
    {
        JournalWriter journal;
        QVERIFY(journal.open(lastJournalPath(), nullptr));
        applyWithCompanions(table, ApplyMode::Rename, {}, result, {}, {&journal});
    }
    QCOMPARE(result.successCount, 1000);
    QVERIFY(result.failureLines.isEmpty());
    const QByteArrayList after = treeContents(m_root);
    // 1,000 groups times five files each.
    QCOMPARE(after.size(), 5000);
    QVERIFY(std::all_of(after.begin(), after.end(), [](const QByteArray &e) { return e.startsWith("春游_"); }));
    UndoResult undo;
    QCOMPARE(undoJournal(lastJournalPath(), undo), UndoStatus::Undone);
    // The undo count includes companions, so each of the 5,000 files is restored.
    QCOMPARE(undo.restored, 5000);
    QCOMPARE(hashedTree(m_root), before);
}

void TestCompanions::resultTextReadsBack()
{
    FileTable table;
    table.setOutcome(0, RowOutcome::Success);
    table.setCompanions(0, 3);
    QCOMPARE(table.cell(ColResult, 0), QByteArray("成功(+3 个伴随文件)"));
    int companions = 0;
    QCOMPARE(outcomeFromText(table.cell(ColResult, 0), &companions), RowOutcome::Success);
    QCOMPARE(companions, 3);
    // Zero companions and a non-number both fail to parse, so a companion note is read back only
    // with a positive count.
    QCOMPARE(outcomeFromText("成功(+0 个伴随文件)"), std::nullopt);
    QCOMPARE(outcomeFromText("成功(+x 个伴随文件)"), std::nullopt);
    table.setOutcome(0, RowOutcome::Runnable); // a new outcome forgets the companions
    QCOMPARE(table.cell(ColResult, 0), QByteArray("可执行"));
}

// The raw file and the JPEG of one photo take one number and one date: the date of the first of
// them that has one.
void TestCompanions::numberingAndDatesGiveAGroupOneName()
{
    FileTable table;
    // The two IMG_2.JPG files are in different folders and are numbered apart; IMG_3.CR2 and
    // IMG_3.jpg group despite the case of their extensions.
    table.fillGrid({"/p/IMG_1.CR2", "/p/IMG_1.JPG", "/p/IMG_2.JPG", "/q/IMG_2.JPG", "/p/IMG_3.CR2", "/p/IMG_3.jpg"});
    const std::vector<int> groups = stemGroups(table);
    // With {1, 2} the numbers come out two digits wide (N01), and each group takes one number.
    numberRows(table, QStringLiteral("N"), {1, 2}, 1, 0, table.rowCount() - 1, &groups);
    QCOMPARE(columnOf(table, ColNewName), (QByteArrayList{"N01", "N01", "N02", "N03", "N04", "N04"}));
    // Rows 1 to 4 are renumbered with one-digit numbers; row 0 and row 5 lie outside the range and
    // keep N01 and N04, so the range splits groups at its edges.
    numberRows(table, QStringLiteral("M"), {1, 1}, 1, 1, 4, &groups); // a range starting inside a group
    QCOMPARE(columnOf(table, ColNewName), (QByteArrayList{"N01", "M1", "M2", "M3", "M4", "N04"}));

    // Two readings seven seconds apart on the same day.
    const TakenTime noon = TakenTime::fromWallClock(QDate(2024, 5, 1), QTime(12, 0, 0));
    const TakenTime later = TakenTime::fromWallClock(QDate(2024, 5, 1), QTime(12, 0, 7));
    std::vector<DateReading> readings(6);
    readings[1].taken = noon; // the raw file has no date, its JPEG has
    readings[1].source = NameSource::ExifOriginal;
    readings[4].taken = later;
    readings[4].source = NameSource::ExifOriginal;
    readings[5].taken = noon; // 7 s apart: another shot, which keeps its own date
    readings[5].source = NameSource::ExifOriginal;
    DateNamingOptions options;
    // Row 0 takes row 1's date through its group; rows 2 and 3 have no reading and get empty
    // names; row 5 is seven seconds off row 4 and keeps its own date.
    nameRowsByDate(table, readings, options, &groups);
    QCOMPARE(columnOf(table, ColNewName),
             (QByteArrayList{"20240501_120000", "20240501_120000", "", "", "20240501_120007", "20240501_120000"}));
    // Without groups, row 0 has no reading of its own and its name comes out empty.
    nameRowsByDate(table, readings, options);
    QCOMPARE(columnOf(table, ColNewName).at(0), QByteArray());
}

// The whole folder listed: a sidecar of a listed file is a row of that file's group, and numbering and
// date naming give it the group's name followed by its file's extension, never a name of its own.
void TestCompanions::listedSidecarKeepsItsFilesExtension()
{
    FileTable table;
    // Nine rows: four file-and-sidecar pairs, one with the sidecar listed first and its file
    // spelled .cr2, and one lone sidecar with no file.
    table.fillGrid({"/p/IMG_0001.CR3", "/p/IMG_0001.CR3.xmp", "/p/i01_side.jpg", "/p/i01_side.jpg.xmp",
                    "/p/IMG_0002.CR2.xmp", "/p/IMG_0002.cr2", "/p/lone.CR2.xmp", "/p/IMG_0003.CR3",
                    "/p/IMG_0003.CR3.xmp"});
    const std::vector<int> groups = stemGroups(table);
    // Each sidecar gets its group's number plus the extension inside its own name, so
    // IMG_0002.CR2.xmp becomes W_3.CR2; the lone sidecar gets a number of its own.
    numberRows(table, QStringLiteral("W_"), {1, 1}, 1, 0, table.rowCount() - 1, &groups);
    QCOMPARE(columnOf(table, ColNewName),
             (QByteArrayList{"W_1", "W_1.CR3", "W_2", "W_2.jpg", "W_3.CR2", "W_3", "W_4", "W_5", "W_5.CR3"}));

    const TakenTime taken = TakenTime::fromWallClock(QDate(2024, 5, 1), QTime(10, 37, 0));
    std::vector<DateReading> readings(9);
    for (const int row : {0, 2, 5, 6, 7}) { // the sidecars have no date of their own, but the lone one
        readings[size_t(row)].taken = taken;
        readings[size_t(row)].source = NameSource::ExifOriginal;
    }
    nameRowsByDate(table, readings, {}, &groups);
    // The second .CR3 group collides with row 0 on the same date and takes _1, and its sidecar
    // follows with _1.CR3.
    QCOMPARE(columnOf(table, ColNewName),
             (QByteArrayList{"20240501_103700", "20240501_103700.CR3", "20240501_103700", "20240501_103700.jpg",
                             "20240501_103700.CR2", "20240501_103700", "20240501_103700", "20240501_103700_1",
                             "20240501_103700_1.CR3"}));
}

// Two devices that both count IMG_nnnn: a camera's JPEG and a phone's movie of one stem are different
// shots, each named after its own date, and the check reports their group; a Live Photo's movie
// written 2 s after its still is one shot with it and moves with it. Pictures drawn by ImageMagick
// with dates written by exiftool, movies written byte by byte, dates read as the window reads them.
void TestCompanions::differentShotsOfOneStem()
{
    // Draws an 8x8 red image with ImageMagick's convert, then writes its DateTimeOriginal with
    // exiftool; each tool must exit with 0.
    const auto picture = [&](const QByteArray &name, const char *taken) {
        const QString path = QFile::decodeName(m_root + '/' + name);
        QCOMPARE(QProcess::execute(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"),
                                                             QStringLiteral("xc:red"), path}), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("exiftool"),
                                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                    QStringLiteral("-DateTimeOriginal=") + QLatin1String(taken), path}), 0);
    };
    const auto movie = [&](const QByteArray &name, QTime wallClock) {
        // The wall-clock time is taken in the local zone and turned into seconds since the epoch
        // for the movie's header.
        const qint64 utc = QDateTime(QDate(2024, 5, 1), wallClock).toSecsSinceEpoch();
        writeFile(m_root, name, mp4File(movieSeconds(utc)));
    };
    picture("IMG_0001.JPG", "2024:05:01 10:20:30"); // the camera
    // Twelve minutes after the camera's JPEG, too far apart to count as one shot.
    movie("IMG_0001.MP4", QTime(10, 32, 0));          // the phone, twelve minutes later
    picture("IMG_0002.JPG", "2024:05:01 10:40:00");
    // Two seconds after the JPEG, close enough to count as one shot with it.
    movie("IMG_0002.MOV", QTime(10, 40, 2));          // its Live Photo movie
    // A dateless sidecar that should follow the IMG_0002 group as a companion.
    writeFile(m_root, "IMG_0002.xmp", "no date");
    FileTable table = listWithNewNames(m_root, {"IMG_0001.JPG>", "IMG_0001.MP4>", "IMG_0002.JPG>", "IMG_0002.MOV>"});
    const std::vector<int> groups = stemGroups(table);
    PathList paths;
    for (int row = 0; row < table.rowCount(); ++row)
        paths.append(table.path(row));
    // readDatesTaken returns one reading per path, in row order, which is how nameRowsByDate
    // matches readings to rows.
    nameRowsByDate(table, readDatesTaken(paths), {}, &groups);
    QCOMPARE(columnOf(table, ColNewName),
             (QByteArrayList{"20240501_102030", "20240501_103200", "20240501_104000", "20240501_104000"}));

    const CheckCounts counts = checkWithCompanions(table, ApplyMode::Rename, {});
    // Both IMG_0001 rows are flagged; the IMG_0002 JPEG carries the .xmp as one companion, and the
    // .MOV row is runnable on its own.
    QCOMPARE(resultsOf(table), (QByteArrayList{"同名文件拍摄时间不同", "同名文件拍摄时间不同", "可执行(+1 个伴随文件)",
                                               "可执行"}));
    QCOMPARE(counts.problems, 2);
    ApplyResult result;
    // The run keeps the flagged rows' texts and leaves their files alone.
    applyWithCompanions(table, ApplyMode::Rename, {}, result);
    QCOMPARE(resultsOf(table), (QByteArrayList{"同名文件拍摄时间不同", "同名文件拍摄时间不同", "成功(+1 个伴随文件)",
                                               "成功"}));
    QByteArrayList names;
    for (const QByteArray &entry : treeContents(m_root))
        names.append(entry.left(entry.indexOf(':')));
    // Only the IMG_0002 group moved, its .xmp included; both IMG_0001 files keep their names.
    QCOMPARE(names, (QByteArrayList{"20240501_104000.JPG", "20240501_104000.MOV", "20240501_104000.xmp",
                                    "IMG_0001.JPG", "IMG_0001.MP4"}));
}

QTEST_GUILESS_MAIN(TestCompanions)
#include "tst_companions.moc"
