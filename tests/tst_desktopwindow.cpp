/*
 * Drives the main window as a user would: paths given at start-up, drops from a file manager onto
 * the grid, refused drops, and window and column sizes surviving to the next run. Each test gets a
 * freshly shown window from init, which cleanup deletes, and builds its files in a TempTree. Paths
 * stay bytes throughout, so names that are not UTF-8 must load and be reported unchanged. Dropped
 * URLs arrive percent-encoded.
 */
#include "filegridview.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "testhelpers.h"

#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Drops mime data on the grid as a file manager's drag would end.
void dropOnGrid(FileGridView *grid, QMimeData *data)
{
    // Events go straight to the viewport with sendEvent, enter before drop as in a real drag. The
    // events do not take ownership of the mime data, so callers delete it.
    const QPoint at = grid->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &drop);
}

} // namespace

class TestDesktopWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commandLinePathsLoadInOrder();
    void missingPathIsReportedAndTheRestLoads();
    void droppedUrlsReplaceTheList();
    void dropCommitsAnOpenEdit();
    void otherDropsAreRefused();
    void windowAndColumnsAreKeptBetweenRuns();

private:
    TfrmMain *m_window = nullptr;
};

void TestDesktopWindow::init()
{
    m_window = new TfrmMain;
    m_window->show();
    // Waiting for exposure gives the viewport its real size, so dropOnGrid's centre point lies
    // inside it.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestDesktopWindow::cleanup()
{
    delete m_window;
}

// The single file comes first, as it was given first. The folder's files follow, sorted by name,
// and every path keeps the folder's GBK bytes.
void TestDesktopWindow::commandLinePathsLoadInOrder()
{
    TempTree tree;
    const QByteArray gbkFolder = tree.path() + "/\xd5\xd5\xc6\xac"; // 照片 in GBK
    QVERIFY(::mkdir(gbkFolder.constData(), 0755) == 0);
    for (const char *name : {"b.ab1", "a.seq", "notes"})
        writeFile(gbkFolder, name);
    writeFile(tree.path(), "single.jpg");
    m_window->loadPaths({tree.path() + "/single.jpg", gbkFolder});
    const FileTable &table = m_window->model()->table();
    QCOMPARE(table.rowCount(), 4);
    QCOMPARE(table.path(0), tree.path() + "/single.jpg");
    QCOMPARE(table.path(1), gbkFolder + "/a.seq");
    QCOMPARE(table.path(2), gbkFolder + "/b.ab1");
    QCOMPARE(table.path(3), gbkFolder + "/notes");
}

void TestDesktopWindow::missingPathIsReportedAndTheRestLoads()
{
    TempTree tree;
    writeFile(tree.path(), "here.jpg");
    QString shown;
    // The hook answers the critical box, possibly after loadPaths returns, hence the QTRY_VERIFY.
    // The missing name's 0xff byte must appear escaped as \xff in the message.
    onNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(box->icon(), QMessageBox::Critical);
        shown = box->text();
        box->accept();
    });
    m_window->loadPaths({tree.path() + "/gone\xff.jpg", tree.path() + "/here.jpg"});
    // The missing path does not stop the present one from loading.
    QCOMPARE(m_window->model()->table().rowCount(), 1);
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY2(shown.contains(QFile::decodeName(tree.path()) + QStringLiteral("/gone\\xff.jpg")), qPrintable(shown));
}

// The list held lone.tif before. After the drop it holds exactly the dropped paths, so d/x.png,
// never dropped, is absent, and the percent-encoded name arrives as its raw bytes.
void TestDesktopWindow::droppedUrlsReplaceTheList()
{
    TempTree tree;
    writeFile(tree.path(), "d/\xb4\xba.jpg");
    writeFile(tree.path(), "d/x.png");
    writeFile(tree.path(), "lone.tif");
    m_window->loadPaths({tree.path() + "/lone.tif"});
    auto *data = new QMimeData;
    // A file manager percent-encodes every byte that is not plain ASCII.
    const QByteArray folderUrl = "file://" + tree.path().toPercentEncoding("/") + "/d/";
    data->setData(QStringLiteral("text/uri-list"),
                  folderUrl + "%B4%BA.jpg\r\n" + "file://" + tree.path().toPercentEncoding("/") + "/lone.tif\r\n");
    dropOnGrid(m_window->advGrid, data);
    const FileTable &table = m_window->model()->table();
    QTRY_COMPARE(table.rowCount(), 2); // the load runs once the drop's delivery is over
    QCOMPARE(table.path(0), tree.path() + "/d/\xb4\xba.jpg");
    QCOMPARE(table.path(1), tree.path() + "/lone.tif");
    delete data;
}

// F2 opens the editor on the new name and "typed" goes in. The drop must commit that text and
// close the editor during delivery, before the dropped list replaces the rows and leaves the new
// name empty.
void TestDesktopWindow::dropCommitsAnOpenEdit()
{
    TempTree tree;
    writeFile(tree.path(), "a.jpg");
    m_window->loadPaths({tree.path() + "/a.jpg"});
    FileGridView *grid = m_window->advGrid;
    grid->setFocus();
    grid->setCurrentIndex(m_window->model()->index(0, ColNewName));
    QTest::keyClick(grid->viewport(), Qt::Key_F2);
    QVERIFY(grid->isEditing());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    QByteArray committed;
    connect(m_window->model(), &QAbstractItemModel::dataChanged, this,
            [&] { committed = m_window->model()->table().cell(ColNewName, 0); });
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), "file://" + tree.path().toPercentEncoding("/") + "/a.jpg\n");
    dropOnGrid(grid, data);
    QCOMPARE(committed, QByteArray("typed"));
    QVERIFY(!grid->isEditing());
    QTRY_COMPARE(m_window->model()->table().cell(ColNewName, 0), QByteArray()); // the dropped list
    delete data;
}

// Neither plain text nor a non-file URL counts as a file drop.
void TestDesktopWindow::otherDropsAreRefused()
{
    m_window->model()->fillGrid({"/p/keep.jpg"});
    auto *data = new QMimeData;
    data->setText(QStringLiteral("/p/other.jpg"));
    data->setData(QStringLiteral("text/uri-list"), "https://example.org/a.jpg\n");
    // Refused as soon as the drag enters, so the file manager shows no drop.
    QDragEnterEvent enter(m_window->advGrid->viewport()->rect().center(), Qt::CopyAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(m_window->advGrid->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    dropOnGrid(m_window->advGrid, data);
    QCOMPARE(m_window->model()->table().path(0), QByteArray("/p/keep.jpg"));
    delete data;
    // The failure list takes no drops at all: they would paste file addresses into it.
    QVERIFY(!m_window->memFile->acceptDrops());
    QVERIFY(!m_window->memFile->viewport()->acceptDrops());
}

void TestDesktopWindow::windowAndColumnsAreKeptBetweenRuns()
{
    // Settings are cleared first so the sizes read back can only come from this window.
    QSettings().clear();
    m_window->resize(800, 600);
    m_window->advGrid->setColumnWidth(ColFolder, 222);
    m_window->close();

    // A second window restores what the first one stored when it closed.
    TfrmMain next;
    next.restoreSettings();
    QCOMPARE(next.size(), QSize(800, 600));
    QCOMPARE(next.advGrid->columnWidth(ColFolder), 222);
    // The settings file must lie under XDG_CONFIG_HOME as set for the run.
    QVERIFY(QSettings().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}

QTEST_MAIN(TestDesktopWindow)
#include "tst_desktopwindow.moc"
