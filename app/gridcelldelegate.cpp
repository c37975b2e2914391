#include "gridcelldelegate.h"

#include "filegridview.h"
#include "list/filetable.h"
#include "list/filetablemodel.h"

#include <QLineEdit>
#include <QPainter>
#include <limits>

namespace zorvane {

namespace {

// A name shown by its GBK reading stands out from names shown as they are: a blue that reads on the
// palette's background, light or dark.
QColor gbkReadingColour(const QPalette &palette)
{
    const QColor blue(0x00, 0x60, 0xb0);
    return palette.color(QPalette::Base).lightness() < 128 ? blue.lighter(180) : blue;
}

// The header style's shade behind a cell: from the palette's button colour a little darker (silver in
// a light theme) down to the base colour (white), so a dark theme's light text stays readable.
QLinearGradient headerShade(const QRect &r, const QPalette &palette)
{
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, palette.color(QPalette::Button).darker(125));
    shade.setColorAt(1, palette.color(QPalette::Base));
    return shade;
}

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
        painter->fillRect(r, headerShade(r, pal));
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
        painter->setPen(gbkReadingColour(pal));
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
