#pragma once

#include <QHeaderView>
#include <QLinearGradient>

namespace zorvane {

// The header style's shade behind a cell: from the palette's button colour a little darker (silver in
// a light theme) down to the base colour (white), so a dark theme's light text stays readable. The
// header row and the shaded data cells share it.
QLinearGradient headerShade(const QRect &r, const QPalette &palette);

// The grid's header row, drawn in the header style from the palette (a style sheet's fixed colours
// would keep a light shade under a dark theme's light text). Qt's sort mark takes room from the text,
// which the 36-pixel "序号" cannot spare; this header draws a small mark of its own in the top right
// corner of the sort column's cell, beside the top-aligned text.
class GridHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit GridHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

} // namespace zorvane
