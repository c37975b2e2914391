#include "gridcelldelegate.h"

#include "filegridview.h"
#include "list/filetable.h"
#include "list/filetablemodel.h"

#include <QLineEdit>
#include <QPainter>
#include <limits>

namespace zorvane {

namespace {

// A name shown by its GBK reading stands out from names shown as they are.
const QColor gbkReadingColour(0x00, 0x60, 0xb0);

} // namespace

GridCellDelegate::GridCellDelegate(FileGridView *grid)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
{
}

void GridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QRect r = option.rect;
    const bool ordinary = index.column() == ColNewName;
    const bool current = ordinary && index == m_grid->currentIndex();
    const QPalette &pal = option.palette;
    if (ordinary) {
        painter->fillRect(r, current ? pal.highlight() : pal.base());
    } else {
        QLinearGradient shade(r.topLeft(), r.bottomLeft());
        shade.setColorAt(0, QColor(0xc0, 0xc0, 0xc0));
        shade.setColorAt(1, Qt::white);
        painter->fillRect(r, shade);
    }
    if (index.column() == ColIndicator) {
        if (m_grid->showsIndicator() && index.row() == m_grid->currentIndex().row())
            painter->drawPixmap(r.left(), r.top() + (r.height() - m_grid->indicator().height()) / 2,
                                m_grid->indicator());
        return;
    }
    painter->setFont(option.font);
    if (current)
        painter->setPen(pal.color(QPalette::HighlightedText));
    else if (index.data(FileTableModel::GbkReadingRole).toBool())
        painter->setPen(gbkReadingColour);
    else
        painter->setPen(pal.color(QPalette::Text));
    painter->drawText(r.adjusted(2, 2, -1, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
}

QWidget *GridCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setMaxLength(std::numeric_limits<int>::max());
    return editor;
}

void GridCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The view refreshes an open editor whenever its cell is announced as changed (a run, a
    // numbering); what the user typed there so far must stay.
    if (auto *line = qobject_cast<QLineEdit *>(editor); line && line->isModified())
        return;
    QStyledItemDelegate::setEditorData(editor, index);
}

} // namespace zorvane
