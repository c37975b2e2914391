#include "filegridview.h"
#include "filetablemodel.h"
#include "mainwindow.h"

#include <QApplication>
#include <QHeaderView>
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

QPoint cellCentre(FileGridView *grid, int row, int column)
{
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

private:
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
    m_grid->setFocus();
}

void TestGrid::cleanup()
{
    delete m_window;
}

void TestGrid::startsOnTheNumberCellWithNothingEditable()
{
    QCOMPARE(m_grid->currentIndex(), m_model->index(0, ColNumber));
    QVERIFY(!m_grid->showsIndicator());
    QTest::keyClick(m_grid->viewport(), Qt::Key_F2);
    QTest::keyClick(m_grid, Qt::Key_A);
    QVERIFY(!m_grid->isEditing());
    QCOMPARE(m_model->table().cell(ColNewName, 0), QByteArray());

    m_model->fillGrid(numberedPaths(3));
    QVERIFY(m_grid->showsIndicator());
}

void TestGrid::onlyNewNameClicksMoveTheCursor()
{
    m_model->fillGrid(numberedPaths(5));
    QSignalSpy notices(m_grid, &FileGridView::rowChanging);
    const QModelIndex before = m_grid->currentIndex();

    for (int column : {ColIndicator, ColNumber, ColOldName, ColExtension, ColFolder, ColResult})
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(m_grid, 3, column));
    QCOMPARE(m_grid->currentIndex(), before);
    QCOMPARE(notices.count(), 0);

    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(m_grid, 3, ColNewName));
    QCOMPARE(m_grid->currentIndex(), m_model->index(3, ColNewName));
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(1).toInt(), 3);
    QVERIFY(!m_grid->isEditing()); // the first click only moves
}

void TestGrid::keysMoveAlongNewNames_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("notices");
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
    if (key == Qt::Key_PageDown)
        QVERIFY(m_grid->currentIndex().row() > 2);
    else
        QCOMPARE(m_grid->currentIndex().row(), row);
    QCOMPARE(spy.count(), notices);
}

void TestGrid::typingReplacesAndEscapeRestores()
{
    m_model->fillGrid(numberedPaths(2));
    m_model->setData(m_model->index(0, ColNewName), QStringLiteral("old"), Qt::EditRole);
    m_grid->setCurrentIndex(m_model->index(0, ColNewName));

    typeText(QStringLiteral("ab"));
    QVERIFY(m_grid->isEditing());
    auto *editor = m_grid->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("ab"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!m_grid->isEditing());
    QCOMPARE(m_model->table().cell(ColNewName, 0), QByteArray("old"));

    // Chinese text arrives as key events carrying it; Enter keeps what was typed, blanks included.
    typeText(QStringLiteral("照片 "));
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
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(m_grid, 2, ColNewName));
    QTRY_COMPARE(m_model->table().cell(ColNewName, 0), QByteArray("B01"));
    QCOMPARE(m_grid->currentIndex(), m_model->index(2, ColNewName));
}

void TestGrid::shorterReloadMovesCursorToLastRow()
{
    m_model->fillGrid(numberedPaths(10));
    m_grid->setCurrentIndex(m_model->index(7, ColNewName));
    QSignalSpy notices(m_grid, &FileGridView::rowChanging);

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
    m_model->fillGrid({});
    QVERIFY(!m_grid->currentIndex().isValid());
    QCOMPARE(notices.count(), 1); // no row is current any more
    QCOMPARE(notices.at(0).at(1).toInt(), -1);
    QTest::keyClick(m_grid, Qt::Key_Down); // nothing to move to, nothing breaks
    m_model->fillGrid({});
    QCOMPARE(notices.count(), 1);

    m_model->fillGrid(numberedPaths(2));
    QCOMPARE(m_grid->currentIndex(), m_model->index(0, ColNewName));
    QCOMPARE(notices.count(), 2);
}

void TestGrid::layout()
{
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
    m_model->fillGrid({"/p/a_rather_long_old_name_that_does_not_fit.jpg", "/p/b.jpg"});
    QHeaderView *header = m_grid->horizontalHeader();
    const int border = header->sectionViewportPosition(ColOldName) + header->sectionSize(ColOldName) - 1;
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(border, header->height() / 2));
    QVERIFY(m_grid->columnWidth(ColOldName) > 71);
    QCOMPARE(m_model->table().cell(ColOldName, 0), QByteArray("a_rather_long_old_name_that_does_not_fit"));
}

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
