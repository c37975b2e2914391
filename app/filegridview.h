#pragma once

#include "list/sorting.h"

#include <QPixmap>
#include <QTableView>

namespace zorvane {

class FileTableModel;
class LongWork;

// The file list grid. Only new-name cells become current and editable; Up, Down, Page Up and
// Page Down move along the new-name column; clicks on other cells do nothing. The current row
// carries the row indicator from the first load on. A click on a column header sorts the rows by
// that column (see headerClick).
class FileGridView : public QTableView
{
    Q_OBJECT

public:
    explicit FileGridView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // Where a sort by a header click runs, off the window's thread.
    void setLongWork(LongWork *work) { m_work = work; }

    // Whether the row indicator is drawn: from the first load on.
    bool showsIndicator() const { return m_showIndicator; }
    const QPixmap &indicator() const { return m_indicator; }
    // Whether a cell editor is open.
    bool isEditing() const { return state() == EditingState; }

    const SortState &sortState() const { return m_sortState; }

    // Closes an open cell editor, keeping its text in the cell.
    void commitOpenEditor();
    // Typed text goes to the new-name cell only; it never searches the list for a matching row.
    void keyboardSearch(const QString &search) override;

signals:
    // The current cell moved to another row (also after a reload, for the row it lands on); newRow
    // is -1 when a reload left no rows.
    void rowChanging(int oldRow, int newRow);
    // The rows were sorted by a header click on the column.
    void clickSort(int column);
    // Files or folders were dropped on the grid (an open cell edit is committed first); paths are bytes.
    void pathsDropped(const QList<QByteArray> &paths);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rememberCurrentCell();
    void restoreCurrentCell();
    void updateIndicatorCell(int row);
    void headerClick(const QPoint &release);

    FileTableModel *m_fileModel = nullptr;
    LongWork *m_work = nullptr;
    SortState m_sortState;
    bool m_headerPressed = false;
    QPixmap m_indicator;
    bool m_showIndicator = false;
    int m_rowBeforeReset = -1;
    int m_columnBeforeReset = 1;
};

} // namespace zorvane
