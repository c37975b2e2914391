#pragma once

#include <QStyledItemDelegate>

namespace zorvane {

class FileGridView;

// Draws the grid's cells: every column but the new-name column in the shaded header style and
// never as selected, the new-name column as ordinary cells, texts at the top left on one line,
// and the row indicator in the current row; a name shown by its GBK reading, and each escape, in a
// colour of its own (an escape also on a box of its own).
// Its editor takes texts of any length and keeps what the user typed when its cell is refreshed.
class GridCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit GridCellDelegate(FileGridView *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

private:
    FileGridView *m_grid;
};

} // namespace zorvane
