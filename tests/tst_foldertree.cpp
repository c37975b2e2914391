// The folder browser: its byte-exact, lazily read tree and the dialog over it.
#include "browseFolder.h"
#include "gather/foldertreemodel.h"
#include "testhelpers.h"

#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// GBK bytes of 春游: not UTF-8.
const QByteArray gbkName("\xb4\xba\xd3\xce");

// Triggers the lazy read with fetchMore while the model still offers it, then collects each
// child's PathRole bytes, which end in '/'.
QByteArrayList childPaths(FolderTreeModel &model, const QModelIndex &parent)
{
    if (model.canFetchMore(parent))
        model.fetchMore(parent);
    QByteArrayList paths;
    for (int row = 0; row < model.rowCount(parent); ++row)
        paths.append(model.index(row, 0, parent).data(FolderTreeModel::PathRole).toByteArray());
    return paths;
}

} // namespace

class TestFolderTree : public QObject
{
    Q_OBJECT

private slots:
    void topIsTheRoot();
    void listsSubFoldersByteExact();
    void indexForPathStopsAtTheDeepestFound();
    void chooserStartsWithNothingChosen();
    void chooserGivesTheBytesOfTheChosenFolder();
    void cancelGivesNothing();
};

// A default model has a single top row for "/", whose children include "/tmp/". This relies on
// /tmp existing.
void TestFolderTree::topIsTheRoot()
{
    FolderTreeModel model;
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex root = model.index(0, 0);
    QCOMPARE(root.data().toString(), QStringLiteral("/"));
    QCOMPARE(model.pathOf(root), QByteArray("/"));
    QVERIFY(model.hasChildren(root));
    QVERIFY(childPaths(model, root).contains("/tmp/"));
}

// Each folder is created with content or empty. The hidden folder and the plain file must not be
// listed.
void TestFolderTree::listsSubFoldersByteExact()
{
    const TempTree dir;
    for (const QByteArray &name : {QByteArray("beta/x"), QByteArray("Alpha/x"), QByteArray(".hidden/x"),
                                   gbkName, QByteArray("empty")})
        makeFolder(dir.path() + '/' + name);
    writeFile(dir.path(), "file.jpg");

    FolderTreeModel model;
    const QModelIndex folder = model.indexForPath(dir.path());
    QCOMPARE(model.pathOf(folder), dir.path() + '/');
    // canFetchMore is true before the read and false after it, so each folder is read once.
    QVERIFY(model.canFetchMore(folder));
    const QByteArrayList paths = childPaths(model, folder);
    QVERIFY(!model.canFetchMore(folder));
    const QByteArray d = dir.path() + '/';
    // Case ignored in the order; hidden folders and files left out.
    QCOMPARE(paths.mid(0, 3), QByteArrayList({d + "Alpha/", d + "beta/", d + "empty/"}));
    // Four folders remain once hidden folders and files are left out, and the non-UTF-8 folder
    // sorts after the ASCII names.
    QCOMPARE(paths.size(), 4);
    QCOMPARE(paths.at(3), d + gbkName + '/');

    const QModelIndex gbk = model.index(3, 0, folder);
    // The display text is the decoded name, while the tooltip carries the raw bytes as \x escapes.
    QCOMPARE(gbk.data().toString(), QStringLiteral("春游"));
    QVERIFY(gbk.data(Qt::ToolTipRole).toString().contains(QStringLiteral("\\xb4\\xba\\xd3\\xce")));
    // A folder still unread offers to expand; once read, an empty one does not.
    const QModelIndex empty = model.index(2, 0, folder);
    QVERIFY(model.hasChildren(empty));
    QVERIFY(childPaths(model, empty).isEmpty());
    QVERIFY(!model.hasChildren(empty));

    // The tester reads every folder it can reach: kept to the temporary tree.
    FolderTreeModel under(dir.path());
    QAbstractItemModelTester tester(&under, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A model built on a folder has that folder as its single top row, holding its four visible
    // sub-folders.
    QCOMPARE(under.rowCount(under.index(0, 0)), 4);
}

// indexForPath walks down from the model's top and stops at the deepest folder it can list. A
// missing "missing" or a hidden ".b" both stop at "a/". A relative path, or one above the model's
// own root, gives an invalid index.
void TestFolderTree::indexForPathStopsAtTheDeepestFound()
{
    const TempTree dir;
    makeFolder(dir.path() + "/a/.b");
    FolderTreeModel model;
    QCOMPARE(model.pathOf(model.indexForPath(dir.path() + "/a/missing/c")), dir.path() + "/a/");
    QCOMPARE(model.pathOf(model.indexForPath(dir.path() + "/a/.b")), dir.path() + "/a/");
    QCOMPARE(model.pathOf(model.indexForPath("/")), QByteArray("/"));
    QVERIFY(!model.indexForPath("relative/path").isValid());
    FolderTreeModel under(dir.path() + "/a");
    QVERIFY(!under.indexForPath(dir.path()).isValid());
    QCOMPARE(under.pathOf(under.indexForPath(dir.path() + "/a")), dir.path() + "/a/");
}

// The chooser opens with its title shown, nothing chosen and OK disabled. Every folder from home
// up to the top is expanded, but no row is selected.
void TestFolderTree::chooserStartsWithNothingChosen()
{
    FolderChooser chooser(nullptr, QStringLiteral("选择照片存放位置"));
    chooser.show();
    QCOMPARE(chooser.lbTitle->text(), QStringLiteral("选择照片存放位置"));
    QVERIFY(chooser.chosenFolder().isEmpty());
    QVERIFY(!chooser.buttons->button(QDialogButtonBox::Ok)->isEnabled());
    const QModelIndex home = chooser.model->indexForPath(QFile::encodeName(QDir::homePath()));
    for (QModelIndex at = home; at.isValid(); at = at.parent())
        QVERIFY(chooser.tvFolders->isExpanded(at));
    QVERIFY(chooser.tvFolders->selectionModel()->selectedRows().isEmpty());
}

// BrowseFolder returns the chosen folder's bytes with a trailing slash, even for a non-UTF-8 name.
// Choosing "/" returns "/" with no second slash.
void TestFolderTree::chooserGivesTheBytesOfTheChosenFolder()
{
    const TempTree dir;
    makeFolder(dir.path() + '/' + gbkName);
    onNextModal([&](QWidget *modal) {
        auto *chooser = qobject_cast<FolderChooser *>(modal);
        QVERIFY(chooser);
        chooseInFolderChooser(chooser, dir.path() + '/' + gbkName);
    });
    const std::optional<QByteArray> chosen = BrowseFolder(nullptr, QStringLiteral("选择照片存放位置"));
    QVERIFY(chosen);
    QCOMPARE(*chosen, dir.path() + '/' + gbkName + '/');

    onNextModal([](QWidget *modal) { chooseInFolderChooser(qobject_cast<FolderChooser *>(modal), "/"); });
    QCOMPARE(BrowseFolder(nullptr, QStringLiteral("t")), std::optional<QByteArray>("/"));
}

// Escape closes the chooser, and BrowseFolder returns an empty optional.
void TestFolderTree::cancelGivesNothing()
{
    onNextModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    QVERIFY(!BrowseFolder(nullptr, QStringLiteral("选择照片存放位置")));
}

QTEST_MAIN(TestFolderTree)
#include "tst_foldertree.moc"
