#include "gridheader.h"

#include <QPainter>
#include <QPolygon>

namespace zorvane {

QLinearGradient headerShade(const QRect &r, const QPalette &palette)
{
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, palette.color(QPalette::Button).darker(125));
    shade.setColorAt(1, palette.color(QPalette::Base));
    return shade;
}

namespace {

// The lines between header cells, as between the grid's cells.
const QColor gridLineColour(0xc0, 0xc0, 0xc0);

// A triangle 5 pixels wide and 3 high, 2 pixels in from the cell's right border and 3 down from its top.
QPolygon sortMark(const QRect &cell, Qt::SortOrder order)
{
    const int right = cell.right() - 2, left = right - 4, top = cell.top() + 3, bottom = top + 2;
    if (order == Qt::AscendingOrder)
        return QPolygon({QPoint(left, bottom), QPoint(right, bottom), QPoint(left + 2, top)});
    return QPolygon({QPoint(left, top), QPoint(right, top), QPoint(left + 2, bottom)});
}

} // namespace

GridHeader::GridHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSortIndicatorShown(false); // the state is kept, the mark is ours
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    painter->setClipRect(rect, Qt::ReplaceClip);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(rect, headerShade(rect, palette()));
    painter->setPen(gridLineColour);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    const QColor text = palette().color(QPalette::Text);
    painter->setPen(text);
    painter->setFont(font());
    painter->drawText(rect.adjusted(2, 0, -1, -1), int(defaultAlignment()) | Qt::TextSingleLine,
                      model() ? model()->headerData(logicalIndex, orientation()).toString() : QString());
    if (logicalIndex == sortIndicatorSection()) {
        painter->setBrush(text);
        painter->drawPolygon(sortMark(rect, sortIndicatorOrder()));
    }
    painter->restore();
}

} // namespace zorvane
