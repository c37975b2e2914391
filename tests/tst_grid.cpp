/*
 * Drives the main window's file grid with simulated keys, mouse clicks and header double-clicks,
 * then checks where the cursor lands, when the view emits rowChanging, and which bytes the model's
 * table holds afterwards. Each test gets a fresh TfrmMain from init, which takes its grid and
 * model and gives the grid focus, and cleanup deletes it, so no cursor, editor or fill carries
 * over. Rows come from fillGrid with paths made by numberedPaths or literal byte strings, and
 * cells are read back raw through table().cell. Rendering checks grab a viewport into an image and
 * scan pixel colours inside one cell's visual rect.
 */
#include "filegridview.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QScopeGuard>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace zorvane;

namespace {

PathList numberedPaths(int count)
{
    PathList paths;
    for (int i = 1; i <= count; ++i)
        paths.append("/photos/IMG_" + QByteArray::number(i) + ".jpg");
    return paths;
}

// Types text as a user does: each character to whichever widget has the focus then, as a key event
// carrying the character (which also works for Chinese text).
void typeText(const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(ch),
                            Qt::NoModifier);
}

// A double click as the window system gives it: press, release, press, release, from which Qt makes
// the double-click event (QTest's widget overload would send that event alone).
void doubleClickHeader(FileGridView *grid, QPoint at)
{
    // The clicks are aimed at the header's viewport, so the point is mapped from viewport
    // coordinates into the top-level window's coordinates before it is sent to that window's
    // QWindow.
    QWidget *viewport = grid->horizontalHeader()->viewport();
    QTest::mouseDClick(viewport->window()->windowHandle(), Qt::LeftButton, {},
                       viewport->mapTo(viewport->window(), at));
}

QPoint cellCentre(FileGridView *grid, int row, int column)
{
    // The centre of the cell as the view currently lays it out, in viewport coordinates, which is
    // the frame QTest::mouseClick on viewport() expects.
    return grid->visualRect(grid->model()->index(row, column)).center();
}

} // namespace

class TestGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsOnTheNumberCellWithNothingEditable();
    void onlyNewNameClicksMoveTheCursor();
    void keysMoveAlongNewNames_data();
    void keysMoveAlongNewNames();
    void typingReplacesAndEscapeRestores();
    void enterF2AndSecondClickEdit_data();
    void enterF2AndSecondClickEdit();
    void movingAwayKeepsTypedText();
    void shorterReloadMovesCursorToLastRow();
    void reloadGivesNoticeForCurrentRow();
    void emptyReloadLeavesNoCurrentCell();
    void layout();
    void doubleClickOnHeaderBorderFitsColumn();
    void doubleClickAwayFromBordersSortsOnce();
    void typedDigitDoesNotSearchTheList();
    void refreshKeepsTypedText();
    void gbkNameShownByItsReading();
    void escapesDrawnMarked();
    void confirmingAnUnchangedEditorKeepsTheBytes();
    void darkPaletteKeepsTextReadable_data();
    void darkPaletteKeepsTextReadable();

private:
    // Created in init and deleted in cleanup; m_grid and m_model point into this window and are
    // not deleted on their own.
    TfrmMain *m_window = nullptr;
    FileGridView *m_grid = nullptr;
    FileTableModel *m_model = nullptr;
};

void TestGrid::init()
{
    m_window = new TfrmMain;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_grid = m_window->advGrid;
    m_model = m_window->model();
    // Focus on the grid makes typed text and key clicks sent through focusWidget reach it.
    m_grid->setFocus();
}

void TestGrid::cleanup()
{
    delete m_window;
}

void TestGrid::startsOnTheNumberCellWithNothingEditable()
{
    // Before any fill the cursor rests on the number column of row 0, where neither F2 nor a typed
    // letter opens an editor or writes to the new-name cell.
    QCOMPARE(m_grid->currentIndex(), m_model->index(0, ColNumber));
    QVERIFY(!m_grid->showsIndicator());
    QTest::keyClick(m_grid->viewport(), Qt::Key_F2);
    QTest::keyClick(m_grid, Qt::Key_A);
    QVERIFY(!m_grid->isEditing());
    QCOMPARE(m_model->table().cell(ColNewName, 0), QByteArray());

    // Filling rows turns the indicator on, while the empty grid had it off.
    m_model->fillGrid(numberedPaths(3));
    QVERIFY(m_grid->showsIndicator());
}

void TestGrid::onlyNewNameClicksMoveTheCursor()
{
    m_model->fillGrid(numberedPaths(5));
    QSignalSpy notices(m_grid, &FileGridView::rowChanging);
    const QModelIndex before = m_grid->currentIndex();

    // Every column except the new-name one is clicked at row 3, and none of these clicks may move
    // the cursor or emit rowChanging.
    for (int column : {ColIndicator, ColNumber, ColOldName, ColExtension, ColFolder, ColResult})
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(m_grid, 3, column));
    QCOMPARE(m_grid->currentIndex(), before);
    QCOMPARE(notices.count(), 0);

    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(m_grid, 3, ColNewName));
    QCOMPARE(m_grid->currentIndex(), m_model->index(3, ColNewName));
    QCOMPARE(notices.count(), 1);
    // rowChanging's second argument carries the new row, here 3.
    QCOMPARE(notices.at(0).at(1).toInt(), 3);
    QVERIFY(!m_grid->isEditing()); // the first click only moves
}

void TestGrid::keysMoveAlongNewNames_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("notices");
    // Each row gives the key, the expected row after one press from row 2 of 40, and the expected
    // rowChanging count: vertical keys move a row and notify once, while horizontal keys, Home and
    // End leave row 2 in place with no notice.
    QTest::newRow("down") << int(Qt::Key_Down) << 3 << 1;
    QTest::newRow("up") << int(Qt::Key_Up) << 1 << 1;
    QTest::newRow("page-down") << int(Qt::Key_PageDown) << 39 << 1;
    QTest::newRow("left") << int(Qt::Key_Left) << 2 << 0;
    QTest::newRow("right") << int(Qt::Key_Right) << 2 << 0;
    QTest::newRow("home") << int(Qt::Key_Home) << 2 << 0;
    QTest::newRow("end") << int(Qt::Key_End) << 2 << 0;
}

void TestGrid::keysMoveAlongNewNames()
{
    QFETCH(int, key);
    QFETCH(int, row);
    QFETCH(int, notices);
    m_model->fillGrid(numberedPaths(40));
    m_grid->setCurrentIndex(m_model->index(2, ColNewName));
    QSignalSpy spy(m_grid, &FileGridView::rowChanging);
    QTest::keyClick(m_grid, Qt::Key(key));
    QCOMPARE(m_grid->currentIndex().column(), int(ColNewName));
    // Page down's target depends on how many rows fit in the viewport, so the table's 39 is
    // ignored and only the downward move is checked.
    if (key == Qt::Key_PageDown)
        QVERIFY(m_grid->currentIndex().row() > 2);
    else
        QCOMPARE(m_grid->currentIndex().row(), row);
    QCOMPARE(spy.count(), notices);
}

void TestGrid::typingReplacesAndEscapeRestores()
{
    m_model->fillGrid(numberedPaths(2));
    // setData with EditRole stores the text, and table().cell returns the raw bytes, so "old"
    // reads back as QByteArray("old").
    m_model->setData(m_model->index(0, ColNewName), QStringLiteral("old"), Qt::EditRole);
    m_grid->setCurrentIndex(m_model->index(0, ColNewName));

    // Typing on a current new-name cell opens the editor with only the typed text, replacing "old"
    // instead of appending to it.
    typeText(QStringLiteral("ab"));
    QVERIFY(m_grid->isEditing());
    auto *editor = m_grid->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("ab"));
    // Escape closes the editor without committing, so the stored cell stays "old"; QTRY_VERIFY
    // runs the event loop until the editor is gone.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!m_grid->isEditing());
    QCOMPARE(m_model->table().cell(ColNewName, 0), QByteArray("old"));

    // Chinese text arrives as key events carrying it; Enter keeps what was typed, blanks included.
    typeText(QStringLiteral("照片 "));
    // The editor holds the focus now, so Return reaches it, and the committed bytes are the UTF-8
    // form of the typed text, trailing blank included.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(m_model->table().cell(ColNewName, 0), QStringLiteral("照片 ").toUtf8());
}

void TestGrid::enterF2AndSecondClickEdit_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("enter") << QStringLiteral("enter");
    QTest::newRow("f2") << QStringLiteral("f2");
    QTest::newRow("second-click") << QStringLiteral("click");
}

void TestGrid::enterF2AndSecondClickEdit()
{
    QFETCH(QString, how);
    m_model->fillGrid(numberedPaths(3));
    m_model->setData(m_model->index(1, ColNewName), QStringLiteral("keep"), Qt::EditRole);
    // The first click only makes the cell current; the action under test then opens the editor,
    // which must show the stored "keep".
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(m_grid, 1, ColNewName));
    if (how == u"enter")
        QTest::keyClick(m_grid, Qt::Key_Return);
    else if (how == u"f2")
        QTest::keyClick(m_grid, Qt::Key_F2);
    else
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(m_grid, 1, ColNewName));
    QVERIFY(m_grid->isEditing());
    auto *editor = m_grid->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("keep"));
}

void TestGrid::movingAwayKeepsTypedText()
{
    m_model->fillGrid(numberedPaths(3));
    m_grid->setCurrentIndex(m_model->index(0, ColNewName));
    typeText(QStringLiteral("B01"));
    // Clicking another new-name cell with the editor open commits the typed text into row 0 and
    // moves the cursor to row 2.
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(m_grid, 2, ColNewName));
    QTRY_COMPARE(m_model->table().cell(ColNewName, 0), QByteArray("B01"));
    QCOMPARE(m_grid->currentIndex(), m_model->index(2, ColNewName));
}

void TestGrid::shorterReloadMovesCursorToLastRow()
{
    m_model->fillGrid(numberedPaths(10));
    m_grid->setCurrentIndex(m_model->index(7, ColNewName));
    QSignalSpy notices(m_grid, &FileGridView::rowChanging);

    // A reload to 3 rows while the cursor is on row 7 renumbers the rows 1 to 3, clears new names
    // and clamps the cursor to the last row, 2, with one notice carrying 2.
    m_model->fillGrid({"/q/a.jpg", "/q/b.jpg", "/q/c.jpg"});
    QCOMPARE(m_model->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(m_model->data(m_model->index(r, ColNumber), Qt::DisplayRole).toString(), QString::number(r + 1));
        QCOMPARE(m_model->table().cell(ColNewName, r), QByteArray());
    }
    QCOMPARE(m_grid->currentIndex(), m_model->index(2, ColNewName));
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(1).toInt(), 2);
}

void TestGrid::reloadGivesNoticeForCurrentRow()
{
    m_model->fillGrid(numberedPaths(4));
    m_grid->setCurrentIndex(m_model->index(1, ColNewName));
    QSignalSpy notices(m_grid, &FileGridView::rowChanging);
    // Growing from 4 to 6 rows keeps the cursor on row 1, yet one notice for row 1 is still
    // emitted.
    m_model->fillGrid(numberedPaths(6));
    QCOMPARE(m_grid->currentIndex(), m_model->index(1, ColNewName));
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(1).toInt(), 1);
}

void TestGrid::emptyReloadLeavesNoCurrentCell()
{
    m_model->fillGrid(numberedPaths(4));
    m_grid->setCurrentIndex(m_model->index(3, ColNewName));
    QSignalSpy notices(m_grid, &FileGridView::rowChanging);
    // An empty fill leaves no current index and emits one notice with row -1; a Down press and a
    // second empty fill after it leave the count at 1.
    m_model->fillGrid({});
    QVERIFY(!m_grid->currentIndex().isValid());
    QCOMPARE(notices.count(), 1); // no row is current any more
    QCOMPARE(notices.at(0).at(1).toInt(), -1);
    QTest::keyClick(m_grid, Qt::Key_Down); // nothing to move to, nothing breaks
    m_model->fillGrid({});
    QCOMPARE(notices.count(), 1);

    // Refilling after the empty state puts the cursor on the new-name column of row 0, not the
    // number column used at start, and emits the second notice.
    m_model->fillGrid(numberedPaths(2));
    QCOMPARE(m_grid->currentIndex(), m_model->index(0, ColNewName));
    QCOMPARE(notices.count(), 2);
}

void TestGrid::layout()
{
    // Expected widths in column order, one for each of the ColumnCount columns checked below.
    const int widths[] = {10, 36, 71, 70, 30, 130, 70};
    for (int c = 0; c < ColumnCount; ++c)
        QCOMPARE(m_grid->columnWidth(c), widths[c]);
    m_model->fillGrid(numberedPaths(2));
    QCOMPARE(m_grid->rowHeight(0), 21);
    QCOMPARE(m_grid->horizontalHeader()->height(), 21);
    QCOMPARE(m_model->headerData(ColResult, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("处理结果"));
}

void TestGrid::doubleClickOnHeaderBorderFitsColumn()
{
    m_model->fillGrid({"/p/z_rather_long_old_name_that_does_not_fit.jpg", "/p/b.jpg"});
    QHeaderView *header = m_grid->horizontalHeader();
    // The last pixel of the old-name section in viewport coordinates is its right border, where a
    // double click fits the column to its content.
    const int border = header->sectionViewportPosition(ColOldName) + header->sectionSize(ColOldName) - 1;
    doubleClickHeader(m_grid, QPoint(border, header->height() / 2));
    QVERIFY(m_grid->columnWidth(ColOldName) > 71);
    // Only fitted: a sort by old name would have put b first.
    QCOMPARE(m_model->table().cell(ColOldName, 0), QByteArray("z_rather_long_old_name_that_does_not_fit"));
    // The sort column staying at ColIndicator shows that the fitting double click started no sort.
    QCOMPARE(m_grid->sortState().column(), int(ColIndicator));
}

void TestGrid::doubleClickAwayFromBordersSortsOnce()
{
    m_model->fillGrid({"/p/c.jpg", "/p/a.jpg", "/p/b.jpg"});
    QHeaderView *header = m_grid->horizontalHeader();
    // The middle of the section lies away from both borders, so the double click sorts instead of
    // resizing.
    const QPoint middle(header->sectionViewportPosition(ColOldName) + header->sectionSize(ColOldName) / 2,
                        header->height() / 2);
    doubleClickHeader(m_grid, middle);
    // A single ascending sort by old name puts "a" first out of c, a, b, and the width staying at
    // 71 shows that no fitting took place.
    QCOMPARE(m_grid->sortState().direction(), Qt::AscendingOrder);
    QCOMPARE(m_model->table().cell(ColOldName, 0), QByteArray("a"));
    QCOMPARE(m_grid->columnWidth(ColOldName), 71);
}

// At start the cursor lies in the number column; a typed digit must not jump to that row.
void TestGrid::typedDigitDoesNotSearchTheList()
{
    m_model->fillGrid(numberedPaths(12));
    QCOMPARE(m_grid->currentIndex(), m_model->index(0, ColNumber));
    QSignalSpy notices(m_grid, &FileGridView::rowChanging);
    // Two digits and a letter go to the number column; a keyboard search could jump to a matching
    // row, but the cursor and the notice count must stay unchanged.
    for (const Qt::Key key : {Qt::Key_5, Qt::Key_1, Qt::Key_I})
        QTest::keyClick(m_grid, key);
    QCOMPARE(m_grid->currentIndex(), m_model->index(0, ColNumber));
    QCOMPARE(notices.count(), 0);
}

// A run or a numbering announces its columns as changed while an editor may be open.
void TestGrid::refreshKeepsTypedText()
{
    m_model->fillGrid(numberedPaths(2));
    const QModelIndex cell = m_model->index(1, ColNewName);
    m_grid->setCurrentIndex(cell);
    // edit opens the editor directly, and indexWidget then returns it as the cell's widget.
    m_grid->edit(cell);
    auto *editor = qobject_cast<QLineEdit *>(m_grid->indexWidget(cell));
    QVERIFY(editor);
    typeText(QStringLiteral("春游"));
    // Announcing the columns from old name through result as changed must leave the open editor's
    // text alone; commitOpenEditor then stores it as bytes.
    m_model->columnsChanged(ColOldName, ColResult);
    QCOMPARE(editor->text(), QStringLiteral("春游"));
    m_grid->commitOpenEditor();
    QCOMPARE(m_model->table().cell(ColNewName, 1), QByteArray("春游"));
}

void TestGrid::gbkNameShownByItsReading()
{
    // The test expects the first two names, which are not UTF-8, to be shown by their GBK reading
    // with GbkReadingRole set and a tooltip giving the escaped bytes. The third is expected as
    // escapes with no tooltip, and the fourth shows its line feed as a backslash escape.
    m_model->fillGrid({"/p/\xd5\xd5\xc6\xac.jpg", "/p/\xb1\xb1\xbe\xa9.jpg", "/p/\xff\xfe.jpg", "/p/a\nb.jpg"});
    const auto shown = [this](int row, int role) { return m_model->index(row, ColOldName).data(role); };
    QCOMPARE(shown(0, Qt::DisplayRole).toString(), QStringLiteral("照片"));
    QCOMPARE(shown(1, Qt::DisplayRole).toString(), QStringLiteral("北京"));
    QVERIFY(shown(0, FileTableModel::GbkReadingRole).toBool());
    QCOMPARE(shown(0, Qt::ToolTipRole).toString(), QStringLiteral("\\xd5\\xd5\\xc6\\xac\n名称不是UTF-8编码,按GBK显示"));
    QCOMPARE(shown(2, Qt::DisplayRole).toString(), QStringLiteral("\\xff\\xfe"));
    QVERIFY(!shown(2, FileTableModel::GbkReadingRole).toBool());
    QVERIFY(shown(2, Qt::ToolTipRole).isNull());
    QCOMPARE(shown(3, Qt::DisplayRole).toString(), QStringLiteral("a\\nb"));
    // The table keeps the original bytes of the name without its extension; only the displayed
    // text differs.
    QCOMPARE(m_model->table().cell(ColOldName, 0), QByteArray("\xd5\xd5\xc6\xac"));

    // Drawn in a colour of its own (bluish), where an ordinary name is black on grey.
    m_model->fillGrid({"/p/\xd5\xd5\xc6\xac.jpg", "/p/\xe7\x85\xa7\xe7\x89\x87.jpg"});
    // In the captured viewport, a pixel whose blue exceeds its red by more than 60 counts as the
    // marked colour, which the GBK-read name must show and the UTF-8 name must not.
    const QImage shot = m_grid->viewport()->grab().toImage();
    const auto hasColouredText = [&](int row) {
        const QRect r = m_grid->visualRect(m_model->index(row, ColOldName));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qBlue(shot.pixel(x, y)) - qRed(shot.pixel(x, y)) > 60)
                    return true;
        return false;
    };
    QVERIFY(hasColouredText(0));
    QVERIFY(!hasColouredText(1));
}

// An escape is drawn in the marked colour, so a line feed never reads like the typed text "\n".
void TestGrid::escapesDrawnMarked()
{
    // Row 0 holds a real line feed, row 1 a literal backslash and n, and row 2 an undecodable
    // byte; rows 0 and 1 display the same text, so only the marked colour tells them apart.
    m_model->fillGrid({"/p/a\nb.jpg", "/p/a\\nb.jpg", "/p/x\xff.jpg"});
    QCOMPARE(m_model->index(0, ColOldName).data().toString(), m_model->index(1, ColOldName).data().toString());
    const QImage shot = m_grid->viewport()->grab().toImage();
    const auto hasColouredText = [&](int row) {
        const QRect r = m_grid->visualRect(m_model->index(row, ColOldName));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qBlue(shot.pixel(x, y)) - qRed(shot.pixel(x, y)) > 60)
                    return true;
        return false;
    };
    QVERIFY(hasColouredText(0));
    QVERIFY(!hasColouredText(1));
    QVERIFY(hasColouredText(2));
}

void TestGrid::confirmingAnUnchangedEditorKeepsTheBytes()
{
    m_model->fillGrid(numberedPaths(2));
    // setCell writes bytes straight into the table without going through setData.
    m_model->table().setCell(ColNewName, 0, "\xd5\xd5\xc6\xac");
    m_model->table().setCell(ColNewName, 1, "\xff\xfe");
    for (int row : {0, 1}) {
        const QModelIndex cell = m_model->index(row, ColNewName);
        m_grid->setCurrentIndex(cell);
        m_grid->edit(cell);
        QVERIFY(m_grid->isEditing());
        // Return on an editor left unchanged must keep the stored bytes as they were, so both the
        // GBK-read and the undecodable names survive the edit exactly.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!m_grid->isEditing());
    }
    QCOMPARE(m_model->table().cell(ColNewName, 0), QByteArray("\xd5\xd5\xc6\xac"));
    QCOMPARE(m_model->table().cell(ColNewName, 1), QByteArray("\xff\xfe"));

    const QModelIndex cell = m_model->index(0, ColNewName);
    m_grid->setCurrentIndex(cell);
    m_grid->edit(cell);
    // End followed by typing appends to the shown text, and the changed cell is then stored as the
    // UTF-8 of the displayed reading plus "1".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    typeText(QStringLiteral("1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(m_model->table().cell(ColNewName, 0), QByteArray("照片1")); // changed: typed text is UTF-8
}

void TestGrid::darkPaletteKeepsTextReadable_data()
{
    // The check runs once on a shaded cell and once on the header section.
    QTest::addColumn<bool>("header");
    QTest::newRow("shaded cell") << false;
    QTest::newRow("header") << true;
}

// A dark desktop theme gives light text: the shaded cells and the header row follow the palette, so
// the text stays on a dark ground instead of a light gradient.
void TestGrid::darkPaletteKeepsTextReadable()
{
    QFETCH(bool, header);
    // The desktop's theme gives the application its palette.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    // This local window is separate from m_window, which init built under the earlier palette.
    TfrmMain window; // made under the theme, as the program is
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const FileGridView *grid = window.advGrid;
    window.model()->fillGrid({"/p/WWWWWWWW.jpg"});
    const QHeaderView *top = grid->horizontalHeader();
    const QImage shot = (header ? top->viewport() : grid->viewport())->grab().toImage();
    // The header cell without its border lines (silver, as between the grid's cells).
    const QRect r = header ? QRect(top->sectionViewportPosition(ColOldName), 0, top->sectionSize(ColOldName) - 1,
                                   top->height() - 1)
                           : grid->visualRect(window.model()->index(0, ColOldName));
    int darkPixels = 0, lightPixels = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // Lightness below 80 counts as dark ground and above 180 as light text; the test needs
            // more than half the pixels dark and at least one light.
            const int lightness = QColor(shot.pixel(x, y)).lightness();
            darkPixels += lightness < 80 ? 1 : 0;
            lightPixels += lightness > 180 ? 1 : 0;
        }
    }
    QVERIFY2(darkPixels > r.width() * r.height() / 2, "the ground is not dark");
    QVERIFY2(lightPixels > 0, "the text is not light");
}

// QTEST_MAIN creates a full QApplication, which the shown windows and grabbed images need.
QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
