// Folders left in GBK bytes, converted with "包括目录": which folders are set to be renamed (only
// below the folder the list was loaded from), a real tree renamed byte-exactly after its files with
// the list's folder cells following, a folder whose new name is taken left as it is, and undo giving
// back the exact original bytes of folders and files.
#include "apply/folderrename.h"
#include "apply/journal.h"
#include "apply/renameengine.h"
#include "apply/undo.h"
#include "gather/openpaths.h"
#include "naming/utf8names.h"
#include "testhelpers.h"

#include <QTest>

#include <sys/stat.h>

#include <algorithm>

using namespace zorvane;
using namespace zorvane::test;

namespace {

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// A list of one file in each folder, loaded from the folders given.
FileTable listIn(const QByteArrayList &folders, const QByteArrayList &loaded)
{
    PathList paths;
    for (const QByteArray &folder : folders)
        paths.append(folder + "f.txt");
    FileTable table;
    table.fillGrid(paths);
    table.setLoadedFolders(loaded);
    return table;
}

// The folders set to be renamed, as "folder>new name".
QByteArrayList planOf(const FileTable &table)
{
    QByteArrayList plan;
    for (const FolderRename &rename : table.folderRenames())
        plan.append(rename.folder + '>' + rename.newName);
    return plan;
}

// Renames the list's files and then its planned folders in one journalled run; the list follows.
ApplyResult runWithFolders(FileTable &table, FolderPass &folders)
{
    ApplyResult result;
    JournalWriter journal; // closed before an undo, which locks the journal
    QString reason;
    if (!journal.open(lastJournalPath(), &reason))
        qFatal("no journal: %s", qPrintable(reason));
    ApplyOptions options{&journal, false};
    options.folders = &folders;
    ApplyNewNames(table, ApplyMode::Rename, {}, result, {}, options);
    followFolderMoves(table, folders.renamed());
    return result;
}

QByteArrayList sorted(QByteArrayList entries)
{
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool everyRowExists(const FileTable &table)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        if (!exists(table.path(row)))
            return false;
    }
    return true;
}

} // namespace

class TestUtf8Folders : public QObject
{
    Q_OBJECT

private slots:
    void foldersToConvert_data();
    void foldersToConvert();
    void treeRenamedAndUndone();
    void takenFolderNameFails();
    void emptyFolderAndGbkLoadedFolder();
};

void TestUtf8Folders::foldersToConvert_data()
{
    QTest::addColumn<QByteArrayList>("loaded");
    QTest::addColumn<QByteArrayList>("folders");
    QTest::addColumn<QByteArrayList>("plan");
    QTest::addColumn<QList<int>>("counts"); // converted, already UTF-8, not GBK, damaged

    const QByteArray dl = gbk(QStringLiteral("下载")), trip = gbk(QStringLiteral("春游")),
                     city = gbk(QStringLiteral("北京"));
    QTest::newRow("gbk two levels deep, deepest first")
            << QByteArrayList{"/r/"} << QByteArrayList{"/r/" + trip + "/" + city + "/", "/r/" + trip + "/"}
            << QByteArrayList{"/r/" + trip + "/" + city + "/>" + utf8(QStringLiteral("北京")),
                              "/r/" + trip + "/>" + utf8(QStringLiteral("春游"))}
            << QList<int>{2, 0, 0, 0};
    QTest::newRow("the loaded folder and those above it stay")
            << QByteArrayList{"/" + dl + "/" + dl + "/"} << QByteArrayList{"/" + dl + "/" + dl + "/" + trip + "/"}
            << QByteArrayList{"/" + dl + "/" + dl + "/" + trip + "/>" + utf8(QStringLiteral("春游"))}
            << QList<int>{1, 0, 0, 0};
    QTest::newRow("utf8 folder untouched")
            << QByteArrayList{"/r/"} << QByteArrayList{"/r/" + utf8(QStringLiteral("春游")) + "/"}
            << QByteArrayList{} << QList<int>{0, 1, 0, 0};
    QTest::newRow("damaged folder refused")
            << QByteArrayList{"/r/"} << QByteArrayList{"/r/\xa6\xd4-\xc8/", "/r/" + utf8(QStringLiteral("坏\uFFFD")) + "/"}
            << QByteArrayList{} << QList<int>{0, 0, 0, 2};
    QTest::newRow("not gbk") << QByteArrayList{"/r/"} << QByteArrayList{"/r/\xff\xfe/"} << QByteArrayList{}
                             << QList<int>{0, 0, 1, 0};
    // A file given on its own makes its folder a loaded folder too: that folder stays.
    QTest::newRow("a folder loaded inside another")
            << QByteArrayList{"/r/", "/r/" + trip + "/"} << QByteArrayList{"/r/" + trip + "/"} << QByteArrayList{}
            << QList<int>{0, 0, 0, 0};
    QTest::newRow("rows outside the loaded folder")
            << QByteArrayList{"/r/"} << QByteArrayList{"/other/" + trip + "/"} << QByteArrayList{}
            << QList<int>{0, 0, 0, 0};
}

void TestUtf8Folders::foldersToConvert()
{
    QFETCH(QByteArrayList, loaded);
    QFETCH(QByteArrayList, folders);
    QFETCH(QByteArrayList, plan);
    QFETCH(QList<int>, counts);
    FileTable table = listIn(folders, loaded);
    const Utf8FolderCounts found = convertFoldersToUtf8(table);
    QCOMPARE(planOf(table), plan);
    QCOMPARE((QList<int>{found.converted, found.alreadyUtf8, found.notGbk, found.damaged}), counts);
    QVERIFY(!found.noLoadedFolder);
}

// A GBK folder holding GBK files two levels deep, under a loaded folder whose own name (and its
// parent's) is GBK, beside a UTF-8 folder and a damaged one.
void TestUtf8Folders::treeRenamedAndUndone()
{
    const TempTree tree;
    const QByteArray top = gbk(QStringLiteral("上级/下载/")); // the loaded folder and the one above it
    const QByteArray trip = gbk(QStringLiteral("春游/")), city = gbk(QStringLiteral("北京/"));
    writeFile(tree.path(), top + trip + city + gbk(QStringLiteral("照片.jpg")), "photo");
    writeFile(tree.path(), top + trip + gbk(QStringLiteral("行程.txt")), "plan");
    writeFile(tree.path(), top + utf8(QStringLiteral("已是/")) + gbk(QStringLiteral("表.txt")), "sheet");
    writeFile(tree.path(), top + "\xa6\xd4-\xc8/" + gbk(QStringLiteral("坏.txt")), "in damaged");
    writeFile(tree.path(), top + gbk(QStringLiteral("说明.txt")), "readme");
    const QByteArrayList before = treeContents(tree.path());

    const GatheredPaths gathered = gatherPaths({tree.path() + '/' + top}, QStringLiteral("*.*"), true);
    FileTable table;
    table.fillGrid(gathered.paths);
    table.setLoadedFolders(gathered.folders);
    const PathList pathsBefore = gathered.paths;
    QCOMPARE(convertNamesToUtf8(table).converted, 5);
    const Utf8FolderCounts counts = convertFoldersToUtf8(table);
    QCOMPARE(counts.converted, 2);
    QCOMPARE(counts.alreadyUtf8, 1);
    QCOMPARE(counts.damaged, 1);

    FolderPass folders(table.folderRenames());
    const ApplyResult result = runWithFolders(table, folders);
    QCOMPARE(result.successCount, 5);
    QVERIFY(result.failureLines.isEmpty());
    QCOMPARE(folders.renamed().size(), 2);
    QVERIFY(folders.failureLines().isEmpty());
    // The loaded folder and the one above it keep their bytes, the damaged folder too.
    QCOMPARE(treeContents(tree.path()),
             sorted({top.first(top.indexOf('/') + 1), top,
                             top + utf8(QStringLiteral("已是/")),
                             top + utf8(QStringLiteral("已是/表.txt:sheet")),
                             top + utf8(QStringLiteral("春游/")),
                             top + utf8(QStringLiteral("春游/北京/")),
                             top + utf8(QStringLiteral("春游/北京/照片.jpg:photo")),
                             top + utf8(QStringLiteral("春游/行程.txt:plan")),
                             top + utf8(QStringLiteral("说明.txt:readme")),
                             top + "\xa6\xd4-\xc8/",
                             top + "\xa6\xd4-\xc8/" + utf8(QStringLiteral("坏.txt:in damaged"))}));
    // The folder cells follow: every row names its file where it now is.
    QVERIFY(everyRowExists(table));

    UndoResult undone;
    QCOMPARE(undoJournal(lastJournalPath(), undone), UndoStatus::Undone);
    QCOMPARE(undone.restored, 7);
    QVERIFY(undone.failureLines.isEmpty());
    QCOMPARE(treeContents(tree.path()), before);
    restoreNamesInList(table, undone.renamedBack);
    PathList pathsAfter;
    for (int row = 0; row < table.rowCount(); ++row)
        pathsAfter.append(table.path(row));
    QCOMPARE(pathsAfter, pathsBefore);
}

// The folder's UTF-8 name is taken by another folder: the files inside are renamed, the folder stays
// under its GBK name, the other folder keeps its content, and the failure says why.
void TestUtf8Folders::takenFolderNameFails()
{
    const TempTree tree;
    const QByteArray root = tree.path() + '/';
    writeFile(tree.path(), gbk(QStringLiteral("春游/照片.jpg")), "photo");
    writeFile(tree.path(), utf8(QStringLiteral("春游/keep.txt")), "keep");
    const GatheredPaths gathered = gatherPaths({tree.path()}, QStringLiteral("*.*"), true);
    FileTable table;
    table.fillGrid(gathered.paths);
    table.setLoadedFolders(gathered.folders);
    convertNamesToUtf8(table);
    QCOMPARE(convertFoldersToUtf8(table).converted, 1);

    FolderPass folders(table.folderRenames());
    const ApplyResult result = runWithFolders(table, folders);
    QCOMPARE(result.successCount, 1);
    QVERIFY(folders.renamed().isEmpty());
    QCOMPARE(folders.failureLines().size(), 1);
    QVERIFY2(folders.failureLines().constFirst().endsWith(QStringLiteral(" 原因:目录名称已存在")),
             qPrintable(folders.failureLines().constFirst()));
    QCOMPARE(folderRunSummary(folders), QStringLiteral(", 转换 0 个目录, 1 个目录失败"));
    QCOMPARE(treeContents(tree.path()),
             sorted({utf8(QStringLiteral("春游/")), utf8(QStringLiteral("春游/keep.txt:keep")),
                             gbk(QStringLiteral("春游/")), gbk(QStringLiteral("春游/")) + utf8(QStringLiteral("照片.jpg:photo"))}));
    QVERIFY(everyRowExists(table));
    QVERIFY(readFile(root + gbk(QStringLiteral("春游/")) + utf8(QStringLiteral("照片.jpg"))) == "photo");

    UndoResult undone;
    QCOMPARE(undoJournal(lastJournalPath(), undone), UndoStatus::Undone);
    QVERIFY(exists(root + gbk(QStringLiteral("春游/照片.jpg"))));
}

// An empty GBK folder from an archive holds no listed file and is converted all the same; the
// loaded folder's own GBK name stays, and the summary says so and how to include it.
void TestUtf8Folders::emptyFolderAndGbkLoadedFolder()
{
    const TempTree tree;
    const QByteArray loaded = tree.path() + '/' + gbk(QStringLiteral("下载/"));
    writeFile(tree.path(), gbk(QStringLiteral("下载/春游/照片.jpg")), "photo");
    QCOMPARE(::mkdir((loaded + gbk(QStringLiteral("空的"))).constData(), 0755), 0);
    const GatheredPaths gathered = gatherPaths({loaded}, QStringLiteral("*.*"), true);
    FileTable table;
    table.fillGrid(gathered.paths);
    table.setLoadedFolders(gathered.folders);
    convertNamesToUtf8(table);
    const Utf8FolderCounts counts = convertFoldersToUtf8(table);
    QCOMPARE(counts.converted, 2);
    QCOMPARE(counts.gbkLoadedFolders.size(), 1);
    QVERIFY2(utf8FolderSummary(counts).contains(QStringLiteral("本身是GBK编码, 不会转换: 要转换它, 请载入它的上级目录")),
             qPrintable(utf8FolderSummary(counts)));

    FolderPass folders(table.folderRenames());
    runWithFolders(table, folders);
    QCOMPARE(folders.renamed().size(), 2);
    QVERIFY(exists(loaded + utf8(QStringLiteral("空的"))));
    QVERIFY(exists(loaded + utf8(QStringLiteral("春游/照片.jpg"))));
}

QTEST_GUILESS_MAIN(TestUtf8Folders)
#include "tst_utf8folders.moc"
