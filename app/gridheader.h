#pragma once

#include <QHeaderView>

namespace zorvane {

// The grid's header row. Qt's sort mark takes room from the text, which the 36-pixel "序号" cannot
// spare; this header draws a small mark of its own in the top right corner of the sort column's
// cell, beside the top-aligned text.
class GridHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit GridHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

} // namespace zorvane
