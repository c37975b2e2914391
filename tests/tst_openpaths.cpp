/*
 * Tests gatherPaths, which turns the paths given on opening into a list of files plus a list of
 * missing entries, and localPathsFromUriList, which turns a URI list into local byte paths. The
 * expected values show a folder contributing its direct files sorted by byte value, with hidden
 * files included and subfolders skipped. Given files keep their order, with dot segments resolved,
 * and relative paths are taken from the working folder.
 */
#include "gather/openpaths.h"
#include "testhelpers.h"

#include <QTest>

#include <unistd.h>

using namespace zorvane;
using zorvane::test::TempTree;
using zorvane::test::writeFile;

class TestOpenPaths : public QObject
{
    Q_OBJECT

private slots:
    void folderLoadsEveryFileWithoutSubFolders();
    void filesKeepTheGivenOrderAndMissingOnesAreReported();
    void relativePathsAreTakenFromTheCurrentFolder();
    void uriList_data();
    void uriList();
};

void TestOpenPaths::folderLoadsEveryFileWithoutSubFolders()
{
    TempTree tree;
    for (const char *name : {"b.ab1", "A.seq", "notes", ".hidden", "sub/deep.jpg", "\xb4\xba.jpg"})
        writeFile(tree.path(), name);
    const GatheredPaths gathered = gatherPaths({tree.path()});
    const QByteArray folder = tree.path() + '/';
    QCOMPARE(gathered.paths, PathList({folder + ".hidden", folder + "A.seq", folder + "b.ab1",
                                       folder + "notes", folder + "\xb4\xba.jpg"}));
    QVERIFY(gathered.missing.isEmpty());
}

void TestOpenPaths::filesKeepTheGivenOrderAndMissingOnesAreReported()
{
    TempTree tree;
    writeFile(tree.path(), "z.jpg");
    writeFile(tree.path(), "a/\xff.jpg");
    const QByteArray missing = tree.path() + "/gone.jpg";
    const GatheredPaths gathered =
            gatherPaths({tree.path() + "/z.jpg", missing, tree.path() + "/a/../a/\xff.jpg", ""});
    QCOMPARE(gathered.paths, PathList({tree.path() + "/z.jpg", tree.path() + "/a/\xff.jpg"}));
    QCOMPARE(gathered.missing, QList<QByteArray>({missing, QByteArray()}));
}

void TestOpenPaths::relativePathsAreTakenFromTheCurrentFolder()
{
    TempTree tree;
    writeFile(tree.path(), "p/r.jpg");
    // The folder is restored before any QCOMPARE, because a failing compare returns at once and
    // would leave later tests in the temporary folder.
    char previous[4096];
    QVERIFY(getcwd(previous, sizeof previous));
    QVERIFY(chdir((tree.path() + "/p").constData()) == 0);
    // "." names the folder p itself, which gives its one file, so r.jpg appears twice.
    const GatheredPaths gathered = gatherPaths({"r.jpg", "."});
    QVERIFY(chdir(previous) == 0);
    QCOMPARE(gathered.paths, PathList({tree.path() + "/p/r.jpg", tree.path() + "/p/r.jpg"}));
}

void TestOpenPaths::uriList_data()
{
    QTest::addColumn<QByteArray>("uriList");
    QTest::addColumn<QList<QByteArray>>("paths");
    using Paths = QList<QByteArray>;
    QTest::newRow("two files, CR LF") << QByteArray("file:///a/b.jpg\r\nfile:///c%20d/e.png\r\n")
                                      << Paths{"/a/b.jpg", "/c d/e.png"};
    QTest::newRow("utf-8 name") << QByteArray("file:///p/%E6%98%A5.jpg") << Paths{"/p/\xe6\x98\xa5.jpg"};
    QTest::newRow("gbk bytes") << QByteArray("file:///p/%B4%BA.jpg") << Paths{"/p/\xb4\xba.jpg"};
    QTest::newRow("localhost") << QByteArray("file://localhost/x") << Paths{"/x"};
    QTest::newRow("comments and other hosts and schemes")
            << QByteArray("# comment\nfile://server/x\nhttp://h/y\nfile:///z\n") << Paths{"/z"};
    // A broken or cut-off escape, or an escaped NUL, drops the whole URI rather than part of it.
    QTest::newRow("broken escapes and NUL left out")
            << QByteArray("file:///a%2\nfile:///b%zz\nfile:///c%00d\nfile:///ok%") << Paths{};
    QTest::newRow("no path") << QByteArray("file://") << Paths{};
    QTest::newRow("empty") << QByteArray() << Paths{};
}

void TestOpenPaths::uriList()
{
    QFETCH(QByteArray, uriList);
    QFETCH(QList<QByteArray>, paths);
    QCOMPARE(localPathsFromUriList(uriList), paths);
}

QTEST_GUILESS_MAIN(TestOpenPaths)
#include "tst_openpaths.moc"
