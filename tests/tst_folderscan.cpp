/*
 * Tests gathering file paths from a folder. maskToExtensions turns a semicolon-separated mask into
 * per-entry tails, and matchesAllFiles spots ".*" among them. scanFolder applies a mask to a
 * fixture tree holding hidden entries, a non-UTF-8 name and two symlinks, returning full paths
 * under the root given, sorted by whole path ignoring case. The type-filter parser is checked
 * against the built-in folder filter text and against appendCustomMask. IsDotEntry and AddSlash
 * are checked on their edge cases.
 */
#include "gather/folderscan.h"
#include "gather/typefilter.h"
#include "testhelpers.h"

#include <QDir>
#include <QTest>

#include <unistd.h>

using namespace zorvane;
using zorvane::test::writeFile;

namespace {

using Names = QList<QByteArray>;

// A folder with files of many kinds, a hidden file and a hidden folder, sub-folders, a dotted
// folder, a name that is not UTF-8, a link to a file and a link that loops back to the folder.
void makeFixture(const QByteArray &root)
{
    // One file is written per name. Names with a slash put the file in a sub-folder.
    for (const char *name : {"a.jpg", "B.JPG", "c.jpeg", "d.Png", "x.tiff", "y.jpe", "notes.txt",
                             "README", ".hidden.jpg", "z.jpg", "\xff\xfe.jpg", "sub/s.jpg",
                             "sub/deeper/e.png", "sub/deeper/e.txt", ".hiddendir/h.jpg", "dotted.dir/g"})
        writeFile(root, name);
    // link.jpg is a relative link to a.jpg, so it is listed as a file. sub/loop points at sub
    // itself, so following links to folders would recurse without end.
    QVERIFY(::symlink("a.jpg", (root + "/link.jpg").constData()) == 0);
    QVERIFY(::symlink(".", (root + "/sub/loop").constData()) == 0);
}

// Strips the root and its slash from each path and sorts the rest, so expectations do not depend
// on scan order. scanByMask checks separately that every path starts with root + '/'.
Names relative(const PathList &paths, const QByteArray &root)
{
    Names names;
    for (const QByteArray &p : paths)
        names.append(p.mid(root.size() + 1));
    std::sort(names.begin(), names.end());
    return names;
}

Names sorted(Names names)
{
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

class TestFolderScan : public QObject
{
    Q_OBJECT

private slots:
    void maskToExtensions_data();
    void maskToExtensions();
    void scanByMask_data();
    void scanByMask();
    void sortInterleavesLevelsIgnoringCase();
    void folderSpellings();
    void filterEntries_data();
    void filterEntries();
    void customMask_data();
    void customMask();
    void dotEntries();
};

// Each entry loses its first character: "abc*.jpg" becomes "bc*.jpg" and " *.png" keeps its star.
// Entries are split at ';' without trimming, and a trailing ';' adds an empty entry. allFiles
// holds whenever ".*" appears anywhere in the list.
void TestFolderScan::maskToExtensions_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<Names>("extensions");
    QTest::addColumn<bool>("allFiles");
    QTest::newRow("pictures") << QStringLiteral("*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.tif;*.gif")
                              << Names{".jpg", ".jpeg", ".bmp", ".ico", ".emf", ".wmf", ".png", ".tif", ".gif"}
                              << false;
    QTest::newRow("all") << QStringLiteral("*.*") << Names{".*"} << true;
    QTest::newRow("both-cases") << QStringLiteral("*.jpg;*.JPG") << Names{".jpg", ".JPG"} << false;
    QTest::newRow("prefix-pattern") << QStringLiteral("abc*.jpg") << Names{"bc*.jpg"} << false;
    QTest::newRow("all-first") << QStringLiteral("*.*;*.txt") << Names{".*", ".txt"} << true;
    QTest::newRow("all-last") << QStringLiteral("*.txt;*.*") << Names{".txt", ".*"} << true;
    QTest::newRow("blank-after-semicolon") << QStringLiteral("*.jpg; *.png") << Names{".jpg", "*.png"} << false;
    QTest::newRow("lone-star") << QStringLiteral("*") << Names{""} << false;
    QTest::newRow("empty") << QString() << Names{""} << false;
    QTest::newRow("trailing-semicolon") << QStringLiteral("*.jpg;") << Names{".jpg", ""} << false;
}

void TestFolderScan::maskToExtensions()
{
    QFETCH(QString, mask);
    QFETCH(Names, extensions);
    QFETCH(bool, allFiles);
    QCOMPARE(zorvane::maskToExtensions(mask), extensions);
    QCOMPARE(matchesAllFiles(extensions), allFiles);
}

// The rows require a lower-case entry to match an extension in any case ("B.JPG", "d.Png"), while
// the upper-case "*.JPG" matches nothing. Extensions must match exactly: ".tif" misses "x.tiff"
// and ".jpeg" misses "y.jpe". The empty entry from "*" or a trailing ';' matches names with no
// extension, such as README.
void TestFolderScan::scanByMask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("subFolders");
    QTest::addColumn<Names>("loaded");

    const Names topFiles = {".hidden.jpg", "B.JPG", "README", "a.jpg", "c.jpeg", "d.Png", "link.jpg",
                            "notes.txt", "x.tiff", "y.jpe", "z.jpg", "\xff\xfe.jpg"};
    QTest::newRow("pictures")
            << QStringLiteral("*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.tif;*.gif") << false
            << Names{".hidden.jpg", "B.JPG", "a.jpg", "c.jpeg", "d.Png", "link.jpg", "z.jpg", "\xff\xfe.jpg"};
    QTest::newRow("all-files") << QStringLiteral("*.*") << false << topFiles;
    QTest::newRow("both-cases-once") << QStringLiteral("*.jpg;*.JPG") << false
                                     << Names{".hidden.jpg", "B.JPG", "a.jpg", "link.jpg", "z.jpg", "\xff\xfe.jpg"};
    QTest::newRow("upper-entry-never-matches") << QStringLiteral("*.JPG") << false << Names{};
    QTest::newRow("prefix-pattern") << QStringLiteral("abc*.jpg") << false << Names{};
    QTest::newRow("all-then-txt") << QStringLiteral("*.*;*.txt") << false << topFiles;
    QTest::newRow("blank-after-semicolon") << QStringLiteral("*.txt; *.png") << false << Names{"notes.txt"};
    QTest::newRow("no-extension") << QStringLiteral("*") << false << Names{"README"};
    QTest::newRow("trailing-semicolon") << QStringLiteral("*.txt;") << false << Names{"README", "notes.txt"};
    // Sub-folders: entered depth first, but never a hidden folder or a link to a folder.
    QTest::newRow("sub-folders") << QStringLiteral("*.jpg;*.png") << true
                                 << Names{".hidden.jpg", "B.JPG", "a.jpg", "d.Png", "link.jpg", "sub/deeper/e.png",
                                          "sub/s.jpg", "z.jpg", "\xff\xfe.jpg"};
    // With every file matched, the dotted folder is still entered, but the hidden folder and the
    // loop link are not.
    QTest::newRow("sub-folders-all") << QStringLiteral("*.*") << true
                                     << sorted(topFiles + Names{"dotted.dir/g", "sub/deeper/e.png",
                                                                "sub/deeper/e.txt", "sub/s.jpg"});
}

void TestFolderScan::scanByMask()
{
    QFETCH(QString, mask);
    QFETCH(bool, subFolders);
    QFETCH(Names, loaded);

    const test::TempTree dir;
    const QByteArray &root = dir.path();
    makeFixture(root);
    const PathList paths = scanFolder(root, mask, subFolders);
    QCOMPARE(relative(paths, root), loaded);
    for (const QByteArray &p : paths)
        QVERIFY2(p.startsWith(root + '/'), p.constData());
}

// Sorting compares whole paths ignoring case, so "sub/b.jpg" falls between "C.jpg" and "z.jpg"
// instead of after the top-level files.
void TestFolderScan::sortInterleavesLevelsIgnoringCase()
{
    const test::TempTree dir;
    const QByteArray &root = dir.path();
    for (const char *name : {"z.jpg", "sub/b.jpg", "a.jpg", "C.jpg"})
        writeFile(root, name);
    const PathList paths = scanFolder(root, QStringLiteral("*.jpg"), true);
    const PathList expected = {root + "/a.jpg", root + "/C.jpg", root + "/sub/b.jpg", root + "/z.jpg"};
    QCOMPARE(paths, expected);
}

// A folder given with or without a trailing slash yields the same paths, joined by exactly one
// slash. A missing folder gives an empty list.
void TestFolderScan::folderSpellings()
{
    const test::TempTree dir;
    const QByteArray &root = dir.path();
    writeFile(root, "p/one.jpg");
    const PathList withSlash = scanFolder(root + "/p/", QStringLiteral("*.*"), false);
    QCOMPARE(withSlash, PathList{root + "/p/one.jpg"});
    QCOMPARE(scanFolder(root + "/p", QStringLiteral("*.*"), false), withSlash);
    QCOMPARE(scanFolder(root + "/missing", QStringLiteral("*.*"), true), PathList{});

    // A relative folder is searched from the current folder.
    const QString before = QDir::currentPath();
    // The current folder is restored before the comparison. A relative folder yields relative
    // paths such as "p/one.jpg".
    QVERIFY(QDir::setCurrent(QFile::decodeName(root)));
    const PathList fromHere = scanFolder("p", QStringLiteral("*.*"), false);
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(fromHere, PathList{"p/one.jpg"});
}

// Rows are tagged "1" to "14" in the order of folderFilterText, and filterEntries uses each tag to
// pick the parsed entry to compare.
void TestFolderScan::filterEntries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mask");
    const char *const entries[][2] = {
            {"图片文件", "*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.tif;*.gif"},
            {"JPEG Image File (*.jpg)", "*.jpg"},
            {"JPEG Image File (*.jpeg)", "*.jpeg"},
            {"Bitmaps (*.bmp)", "*.bmp"},
            {"Icons (*.ico)", "*.ico"},
            {"Enhanced Metafiles (*.emf)", "*.emf"},
            {"Metafiles (*.wmf)", "*.wmf"},
            {"photoshop(*.png)", "*.png"},
            {"Tiff(*.tif)", "*.tif"},
            {"Gif(*.gif)", "*.gif"},
            {"测序图谱文件", "*.ab1"},
            {"序列文件", "*.seq"},
            {"文本文件(*.txt)", "*.txt"},
            {"全部文件(*.*)", "*.*"},
    };
    int number = 0;
    for (const auto &[name, mask] : entries)
        QTest::newRow(QByteArray::number(++number)) << QString::fromUtf8(name) << QString::fromUtf8(mask);
}

void TestFolderScan::filterEntries()
{
    QFETCH(QString, name);
    QFETCH(QString, mask);
    const QList<TypeFilterEntry> entries = parseTypeFilter(folderFilterText());
    QCOMPARE(entries.size(), 14);
    // Tags start at 1, so one is subtracted to get the entry's index.
    const TypeFilterEntry &entry = entries.at(QByteArray(QTest::currentDataTag()).toInt() - 1);
    QCOMPARE(entry.name, name);
    QCOMPARE(entry.mask, mask);
}

// The appended text is split at '|' like the rest, so "a|b" yields two entries: name "自定义(a" with
// mask "b)", then name "a" with mask "b". The typed text is trimmed first, so blanks alone give
// the mask "".
void TestFolderScan::customMask_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("addedEntries"); // name, mask, name, mask, ...
    QTest::newRow("default") << QStringLiteral("*.*") << QStringList{"自定义(*.*)", "*.*"};
    QTest::newRow("trimmed") << QStringLiteral(" \t*.ab1 ") << QStringList{"自定义(*.ab1)", "*.ab1"};
    QTest::newRow("bar-cuts") << QStringLiteral("a|b") << QStringList{"自定义(a", "b)", "a", "b"};
    QTest::newRow("empty") << QStringLiteral("  ") << QStringList{"自定义()", ""};
}

void TestFolderScan::customMask()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, addedEntries);
    const QString start = QStringLiteral("All|*.*");
    const QList<TypeFilterEntry> entries = parseTypeFilter(appendCustomMask(start, typed));
    // The starting text holds one entry, so the parsed count is 1 plus the number of added
    // name-and-mask pairs.
    QCOMPARE(entries.size(), 1 + addedEntries.size() / 2);
    for (qsizetype i = 0; i < addedEntries.size() / 2; ++i) {
        QCOMPARE(entries[i + 1].name, addedEntries[2 * i]);
        QCOMPARE(entries[i + 1].mask, addedEntries[2 * i + 1]);
    }
}

// Only exactly "." and ".." count as dot entries. AddSlash appends '/' only when it is missing, so
// "/" stays "/".
void TestFolderScan::dotEntries()
{
    QVERIFY(IsDotEntry("."));
    QVERIFY(IsDotEntry(".."));
    QVERIFY(!IsDotEntry("..."));
    QVERIFY(!IsDotEntry(".a"));
    QVERIFY(!IsDotEntry("a"));
    QCOMPARE(AddSlash(QByteArray("/p")), QByteArray("/p/"));
    QCOMPARE(AddSlash(QByteArray("/")), QByteArray("/"));
}

QTEST_GUILESS_MAIN(TestFolderScan)
#include "tst_folderscan.moc"
