#include "filegridview.h"

#include "gather/openpaths.h"
#include "gridcelldelegate.h"
#include "gridheader.h"
#include "list/filetable.h"
#include "list/filetablemodel.h"
#include "longwork.h"
#include "look.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>

namespace zorvane {

namespace {

const int columnWidths[ColumnCount] = {10, 36, 71, 70, 30, 130, 70};
const int gridRowHeight = 21;
// A header release nearer than this to a border of its cell belongs to resizing the column.
const int resizeMargin = 4;

} // namespace

FileGridView::FileGridView(QWidget *parent)
    : QTableView(parent)
    , m_indicator(QStringLiteral(":/PICrec.xpm"))
{
    setHorizontalHeader(new GridHeader(this));
    setItemDelegate(new GridCellDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFont(gridFont());
    setStyleSheet(QStringLiteral("QTableView { gridline-color: silver; }"));

    // Files dropped from a file manager replace the list; rows are never dragged.
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);

    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(scaledPixels(gridRowHeight));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView *header = horizontalHeader();
    header->setFont(windowFont());
    header->setFixedHeight(scaledPixels(gridRowHeight));
    header->setMinimumSectionSize(1);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
    header->setHighlightSections(false);
    // Sorting is this view's own header click; the header's click-to-sort stays off.
    header->setSectionsClickable(false);
    header->viewport()->installEventFilter(this);
}

void FileGridView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    m_fileModel = qobject_cast<FileTableModel *>(model);
    horizontalHeader()->setSortIndicator(m_sortState.column(), m_sortState.direction());
    for (int c = 0; c < ColumnCount; ++c)
        setColumnWidth(c, scaledPixels(columnWidths[c]));
    // The grid puts the first cursor on the number cell of the first row; the user never can.
    if (model->rowCount() > 0)
        selectionModel()->setCurrentIndex(model->index(0, ColNumber), QItemSelectionModel::NoUpdate);
    // Connected after the view's own reset handling, so the cursor is put back once it is cleared.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &FileGridView::rememberCurrentCell);
    connect(model, &QAbstractItemModel::modelReset, this, &FileGridView::restoreCurrentCell);
}

void FileGridView::rememberCurrentCell()
{
    const QModelIndex current = currentIndex();
    m_rowBeforeReset = current.row();
    if (current.isValid())
        m_columnBeforeReset = current.column();
}

// A reload keeps the cursor on its row, or on the new last row when that row is gone, and gives
// the row-change notice so that whatever follows the current row sees the new contents.
void FileGridView::restoreCurrentCell()
{
    m_showIndicator = true;
    const int rows = model()->rowCount();
    const int oldRow = m_rowBeforeReset;
    if (rows == 0) {
        // No data rows, no current cell (the column is remembered for the next load); the notice
        // says so with the row -1, so nothing keeps showing a file that left the list.
        if (oldRow >= 0)
            emit rowChanging(oldRow, -1);
        return;
    }
    const int row = qBound(0, oldRow, rows - 1);
    const QModelIndex target = model()->index(row, m_columnBeforeReset);
    const QItemSelectionModel::SelectionFlags flags = target.column() == ColNewName
            ? QItemSelectionModel::ClearAndSelect
            : QItemSelectionModel::NoUpdate;
    {
        const QSignalBlocker quiet(this); // one notice below, also when the row stays the same
        selectionModel()->setCurrentIndex(target, flags);
    }
    emit rowChanging(oldRow, row);
}

QModelIndex FileGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    switch (cursorAction) {
    case MoveUp:
    case MoveDown:
    case MovePageUp:
    case MovePageDown: {
        const QModelIndex moved = QTableView::moveCursor(cursorAction, modifiers);
        return moved.isValid() ? model()->index(moved.row(), ColNewName) : currentIndex();
    }
    default:
        return currentIndex(); // the cursor never leaves the new-name column
    }
}

void FileGridView::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && state() != EditingState && currentIndex().column() == ColNewName) {
        edit(currentIndex());
        return;
    }
    QTableView::keyPressEvent(event);
}

void FileGridView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid() || index.column() != ColNewName)
        return; // clicks elsewhere neither move the cursor nor give a notice
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (index == currentIndex()) {
        edit(index); // a second click on the current cell
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void FileGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void FileGridView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept(); // no drag selection: it would move the cursor off the new-name column
}

void FileGridView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void FileGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.row() == previous.row())
        return;
    updateIndicatorCell(previous.row());
    updateIndicatorCell(current.row());
    if (current.isValid())
        emit rowChanging(previous.row(), current.row());
}

void FileGridView::updateIndicatorCell(int row)
{
    if (row >= 0)
        viewport()->update(visualRect(model()->index(row, ColIndicator)));
}

bool FileGridView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_headerPressed = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
            break;
        case QEvent::MouseButtonDblClick:
            // The second press of a double click is no click of its own: on a border the header
            // fits the column (which moves the border away from the release point), elsewhere the
            // first press and release already sorted.
            m_headerPressed = false;
            break;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && m_headerPressed) {
                m_headerPressed = false;
                headerClick(mouse->position().toPoint());
            }
            break;
        }
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event); // the header still resizes on its own
}

// A left press and release on the header row sorts by the column under the release point, unless
// the release lies near a border of that column's header cell or there are fewer than 2 rows.
void FileGridView::headerClick(const QPoint &release)
{
    const QHeaderView *header = horizontalHeader();
    if (!m_fileModel || !header->viewport()->rect().contains(release))
        return;
    const int column = header->logicalIndexAt(release.x());
    if (column < 0)
        return;
    const int left = header->sectionViewportPosition(column);
    const int right = left + header->sectionSize(column);
    if (release.x() - left < resizeMargin || right - release.x() < resizeMargin)
        return;
    if (!canSortRows(m_fileModel->table()))
        return;
    commitOpenEditor();
    const SortRunner runner = [this](const std::function<void()> &sortRows) {
        if (!m_work) {
            sortRows();
            return true;
        }
        return m_work->run(QStringLiteral("排序"), 0, [&](LongWork::Control &) { sortRows(); });
    };
    if (!sortByHeaderClick(*m_fileModel, m_sortState, column, QLocale::system(), runner))
        return;
    horizontalHeader()->setSortIndicator(m_sortState.column(), m_sortState.direction());
    emit clickSort(column);
}

void FileGridView::keyboardSearch(const QString & /*search*/)
{
}

void FileGridView::commitOpenEditor()
{
    if (state() != EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

namespace {

const QString uriListFormat = QStringLiteral("text/uri-list");

// Only local files and folders can be loaded: a drag of web addresses is refused from the start.
bool holdsLocalPaths(const QMimeData *data)
{
    return data->hasFormat(uriListFormat) && !localPathsFromUriList(data->data(uriListFormat)).isEmpty();
}

} // namespace

void FileGridView::dragEnterEvent(QDragEnterEvent *event)
{
    if (holdsLocalPaths(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileGridView::dragMoveEvent(QDragMoveEvent *event)
{
    if (holdsLocalPaths(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileGridView::dropEvent(QDropEvent *event)
{
    const QList<QByteArray> paths = localPathsFromUriList(event->mimeData()->data(uriListFormat));
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    commitOpenEditor();
    emit pathsDropped(paths);
}

} // namespace zorvane
