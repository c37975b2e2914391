#include "gridheader.h"

#include <QPainter>
#include <QPolygon>

namespace zorvane {

namespace {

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
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (logicalIndex != sortIndicatorSection())
        return;
    painter->save();
    // The style leaves its own clip behind after drawing the cell.
    painter->setClipRect(rect, Qt::ReplaceClip);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(palette().color(QPalette::WindowText));
    painter->setBrush(palette().color(QPalette::WindowText));
    painter->drawPolygon(sortMark(rect, sortIndicatorOrder()));
    painter->restore();
}

} // namespace zorvane
