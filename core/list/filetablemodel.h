#pragma once

#include "filetable.h"

#include <QAbstractTableModel>

#include <memory>
#include <optional>
#include <vector>

namespace zorvane {

// What a row would get from a naming command that is still being set up: its new name, new extension
// and outcome, shown in place of the table's own until the command is taken or dropped.
struct PreviewRow {
    QByteArray newName;
    std::optional<QByteArray> newExtension;
    RowOutcome outcome = RowOutcome::None;
};
using Preview = std::vector<PreviewRow>;

// The item model the grid view shows: texts and editability of the file table, nothing else.
// Bulk changes go through the table and are announced once, not per cell.
// Cells show their bytes through the shared name display: a name that is not UTF-8 but reads as GBK
// shows that reading, says so in GbkReadingRole, and gives the name's exact form as a tool-tip.
// EscapeSpansRole tells where the text shown holds escapes (an EscapeSpans), which the view marks so
// that an escape never looks like typed text.
class FileTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // True for a cell shown by the GBK reading of its bytes.
    static constexpr int GbkReadingRole = Qt::UserRole + 1;
    // Where the text shown holds escapes.
    static constexpr int EscapeSpansRole = Qt::UserRole + 2;
    // While a preview is shown: where a new-name cell differs from the old name, by grapheme cluster
    // (an EscapeSpans), so the view can mark what would change.
    static constexpr int ChangedSpansRole = Qt::UserRole + 3;

    explicit FileTableModel(QObject *parent = nullptr);

    FileTable &table() { return m_table; }
    const FileTable &table() const { return m_table; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Writes typed text as UTF-8. Text equal to what the cell shows leaves its bytes alone, so
    // confirming an editor unchanged never turns a name's undecodable bytes into their escapes.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces the list by the paths (the table's fillGrid), announced as a reset.
    void fillGrid(const PathList &paths);
    // The three calls below take a table made elsewhere (by work on another thread) in one step; the
    // store they replace is freed off this thread.
    // Replaces the store by the table, announced as a reset.
    void replaceTable(FileTable &&table);
    // Takes back a copy of the store whose cells of the columns first..last were changed elsewhere,
    // announced once; a copy with another number of rows is announced as a reset.
    void takeChangedTable(FileTable &&table, int first, int last);
    // Takes back a copy of the store with its rows reordered (the table's reorder), announced as
    // rowsReordered() announces it.
    void takeSortedTable(FileTable &&sorted);
    // Announces that cells of the columns first..last may have changed in every row.
    void columnsChanged(int first, int last);
    // Reorders whole rows (the table's reorder), announced as one layout change: the view's current
    // cell keeps its row position, and no index moves with the rows.
    void rowsReordered(const std::vector<int> &order);
    // Column 1 reads 1, 2, ... from the top (the table's renumber).
    void renumber();

    // Empties the result column of every row.
    void clearResults();

    // Shows the preview's new names, extensions and outcomes in place of the table's (one row each,
    // in the table's order); null ends the preview. The table itself is not changed.
    void setPreview(std::shared_ptr<const Preview> preview);
    const PreviewRow *previewRow(int row) const;

private:
    // The bytes a cell shows: the preview's where one is shown, else the table's.
    QByteArray shownBytes(int column, int row) const;

    FileTable m_table;
    std::shared_ptr<const Preview> m_preview;
};

} // namespace zorvane
