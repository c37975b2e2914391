// Sorting from the main window: a click on a header sorts, one near a border resizes instead, an
// open editor keeps its text, and the cursor stays on its row position without a row-change notice.
#include "filegridview.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "testhelpers.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QtTest>

using namespace zorvane;
using zorvane::test::columnOf;
using zorvane::test::pathsOf;

namespace {


// Presses and releases the left button on the header of the column, offset pixels right of its
// left border.
void clickHeader(FileGridView *grid, int column, int offset)
{
    // Positions are in the header viewport's coordinates, so sectionViewportPosition stays right
    // even when the header is scrolled; the point sits halfway down the header.
    QHeaderView *header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + offset, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, at);
}

void clickHeaderMiddle(FileGridView *grid, int column)
{
    // Half the section width lands far from both borders: a 100-pixel section is clicked at offset
    // 50.
    clickHeader(grid, column, grid->horizontalHeader()->sectionSize(column) / 2);
}

} // namespace

// QtTest calls init before each private slot and cleanup after it, so every test starts on a fresh
// window with unsorted rows.
class TestSortWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void headerClickSorts();
    void releaseNearBorderDoesNotSort();
    void openEditorKeepsItsText();
    void oneRowDoesNothing();
    void stateOutlivesReload();

private:
    TfrmMain *m_window = nullptr;
    FileGridView *m_grid = nullptr;
};

void TestSortWindow::init()
{
    m_window = new TfrmMain;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_grid = m_window->advGrid;
    // The rows are c, 10, a, 9 in this order; later tests rely on row 0 holding "c".
    m_window->model()->fillGrid(pathsOf({"c", "10", "a", "9"}));
}

void TestSortWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestSortWindow::headerClickSorts()
{
    const FileTable &table = m_window->model()->table();
    QHeaderView *header = m_grid->horizontalHeader();
    // Header clicking and view sorting are both off, so the sort that follows the click cannot
    // come from QHeaderView's own sorting.
    QVERIFY(!header->sectionsClickable());
    QVERIFY(!m_grid->isSortingEnabled());
    m_grid->setCurrentIndex(m_window->model()->index(1, ColNewName));
    // Counts rowChanging notices; two sorts must send none.
    QSignalSpy notices(m_grid, &FileGridView::rowChanging);

    clickHeaderMiddle(m_grid, ColOldName);
    // 9 comes before 10, and both come before the letters.
    QCOMPARE(columnOf(table, ColOldName), (QByteArrayList{"9", "10", "a", "c"}));
    QCOMPARE(header->sortIndicatorSection(), int(ColOldName));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(m_grid->currentIndex().row(), 1); // same position, now another file
    QCOMPARE(m_grid->currentIndex().column(), int(ColNewName));

    // A second click on the same column flips the order to descending.
    clickHeaderMiddle(m_grid, ColOldName);
    QCOMPARE(columnOf(table, ColOldName), (QByteArrayList{"c", "a", "10", "9"}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(m_grid->currentIndex().row(), 1);
    QCOMPARE(notices.count(), 0);
}

void TestSortWindow::releaseNearBorderDoesNotSort()
{
    const QByteArrayList before = columnOf(m_window->model()->table(), ColOldName);
    const int width = m_grid->horizontalHeader()->sectionSize(ColOldName);
    // Offsets 3 and width minus 3 fall in the zones near the left and right borders, so each press
    // resizes and the rows keep their order.
    clickHeader(m_grid, ColOldName, 3);
    clickHeader(m_grid, ColOldName, width - 3);
    QCOMPARE(columnOf(m_window->model()->table(), ColOldName), before);
    // The sort state still names ColIndicator, as it does before any sort.
    QCOMPARE(m_grid->sortState().column(), int(ColIndicator));

    // Offset 4 is the nearest point to the left border that still sorts.
    clickHeader(m_grid, ColOldName, 4); // far enough from both borders
    QCOMPARE(columnOf(m_window->model()->table(), ColOldName), (QByteArrayList{"9", "10", "a", "c"}));
}

void TestSortWindow::openEditorKeepsItsText()
{
    const QModelIndex cell = m_window->model()->index(0, ColNewName); // the row of "c"
    m_grid->setFocus();
    m_grid->setCurrentIndex(cell);
    m_grid->edit(cell);
    auto *editor = qobject_cast<QLineEdit *>(m_grid->indexWidget(cell));
    QVERIFY(editor);
    QTest::keyClicks(editor, "typed");

    // The sort closes the editor and keeps its text: "typed" goes with the row of "c" when that
    // row moves to the end.
    clickHeaderMiddle(m_grid, ColOldName);
    QVERIFY(!m_grid->indexWidget(m_grid->currentIndex())); // the editor is closed
    const FileTable &table = m_window->model()->table();
    QCOMPARE(columnOf(table, ColOldName), (QByteArrayList{"9", "10", "a", "c"}));
    QCOMPARE(columnOf(table, ColNewName), (QByteArrayList{"", "", "", "typed"}));
}

void TestSortWindow::oneRowDoesNothing()
{
    // With a single row there is nothing to sort, so the click emits no clickSort and the
    // indicator stays put.
    m_window->model()->fillGrid(pathsOf({"only"}));
    QSignalSpy sorts(m_grid, &FileGridView::clickSort);
    clickHeaderMiddle(m_grid, ColOldName);
    QCOMPARE(sorts.count(), 0);
    QCOMPARE(m_grid->sortState().column(), int(ColIndicator));
    QCOMPARE(m_grid->horizontalHeader()->sortIndicatorSection(), int(ColIndicator));
}

void TestSortWindow::stateOutlivesReload()
{
    clickHeaderMiddle(m_grid, ColOldName);
    m_window->model()->fillGrid(pathsOf({"b", "a", "c"}));
    // fillGrid shows the new paths as given, without sorting them again.
    QCOMPARE(columnOf(m_window->model()->table(), ColOldName), (QByteArrayList{"b", "a", "c"}));
    // The grid remembers the ascending sort from before the reload, so this click on the same
    // column sorts descending.
    clickHeaderMiddle(m_grid, ColOldName); // the same column again: descending
    QCOMPARE(columnOf(m_window->model()->table(), ColOldName), (QByteArrayList{"c", "b", "a"}));
    QCOMPARE(m_grid->horizontalHeader()->sortIndicatorSection(), int(ColOldName));
    QCOMPARE(m_grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

// QTEST_MAIN creates the application object that widgets need before it runs the slots.
QTEST_MAIN(TestSortWindow)
#include "tst_sortwindow.moc"
