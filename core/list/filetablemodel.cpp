/*
 * Adapts a FileTable to Qt's flat table model. rowCount, data and flags read the table, and
 * setData writes only new-name cells back as UTF-8. A shared Preview, while set, replaces what the
 * new-name, extension and result columns display, and the table itself stays unchanged. Tables
 * built elsewhere arrive through replaceTable, takeChangedTable or takeSortedTable. Each swaps the
 * store in under one reset, one dataChanged or one layout change, then hands the old store to
 * releaseInBackground.
 */
#include "filetablemodel.h"

#include "displayname.h"
#include "namediff.h"
#include "release.h"

#include <utility>

namespace zorvane {

FileTableModel::FileTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int FileTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so any valid parent reports zero.
    return parent.isValid() ? 0 : m_table.rowCount();
}

int FileTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // The extension column's display always goes through shownBytes, which gives the table's
        // extensionShown form. Other columns take preview bytes only for DisplayRole, so an editor
        // opened with EditRole always starts from the table's own bytes.
        const QByteArray bytes = index.column() == ColExtension && role == Qt::DisplayRole
                ? shownBytes(ColExtension, index.row())
                : m_preview && role == Qt::DisplayRole ? shownBytes(index.column(), index.row())
                                                       : m_table.cell(index.column(), index.row());
        if (std::optional<QString> reading = gbkReading(bytes))
            return *reading;
        return displayText(bytes);
    }
    case ChangedSpansRole: {
        // Spans exist only while this row has a preview entry, and only in the new-name column.
        // They compare the table's old name with the preview's new name, both decoded as UTF-8.
        const PreviewRow *preview = previewRow(index.row());
        if (!preview || index.column() != ColNewName)
            return {};
        return QVariant::fromValue(changedSpans(QString::fromUtf8(m_table.cellView(ColOldName, index.row())),
                                                QString::fromUtf8(preview->newName)));
    }
    case GbkReadingRole:
        return gbkReading(m_table.cellView(index.column(), index.row())).has_value();
    case EscapeSpansRole: {
        const QByteArrayView bytes = m_table.cellView(index.column(), index.row());
        EscapeSpans escapes;
        // The spans come from the same rendering data() would pick: the GBK reading when it
        // applies, else displayText.
        if (!gbkReading(bytes, &escapes))
            displayText(bytes, &escapes);
        return QVariant::fromValue(escapes);
    }
    case Qt::ToolTipRole: {
        const QByteArrayView bytes = m_table.cellView(index.column(), index.row());
        QStringList lines;
        if (gbkReading(bytes))
            lines << exactName(bytes) << gbkReadingNote();
        if (index.column() == ColNewName && m_table.nameSource(index.row()) != NameSource::None)
            lines << nameSourceText(m_table.nameSource(index.row()));
        if (index.column() == ColResult && !m_table.failureReason(index.row()).isEmpty())
            lines << QStringLiteral("原因: ") + m_table.failureReason(index.row());
        // With no lines, an invalid QVariant is returned, so no tool-tip appears.
        return lines.isEmpty() ? QVariant() : lines.join(u'\n');
    }
    default:
        return {};
    }
}

QByteArray FileTableModel::shownBytes(int column, int row) const
{
    const PreviewRow *preview = previewRow(row);
    // Rows past the preview, and columns the preview does not cover, fall back to the table.
    if (!preview || (column != ColNewName && column != ColExtension && column != ColResult))
        return column == ColExtension ? m_table.extensionShown(row) : m_table.cell(column, row);
    if (column == ColNewName)
        return preview->newName;
    if (column == ColResult)
        return resultText(preview->outcome);
    // Only the extension column reaches here; its text combines the table's extension with the
    // preview's optional new one.
    return extensionShownText(m_table.cell(ColExtension, row), preview->newExtension);
}

void FileTableModel::setPreview(std::shared_ptr<const Preview> preview)
{
    m_preview = std::move(preview);
    columnsChanged(ColNewName, ColResult);
}

const PreviewRow *FileTableModel::previewRow(int row) const
{
    // A preview shorter than the table leaves the later rows showing the table's own values.
    return m_preview && row < int(m_preview->size()) ? &(*m_preview)[size_t(row)] : nullptr;
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < ColumnCount ? QString::fromUtf8(columnTitle(section)) : QVariant();
}

bool FileTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() != ColNewName)
        return false;
    const QString text = value.toString();
    // An unchanged value still reports success, but nothing is written and no change is announced.
    if (text == data(index, Qt::EditRole).toString())
        return true;
    m_table.setCell(ColNewName, index.row(), text.toUtf8());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == ColNewName)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    return Qt::ItemIsEnabled;
}

void FileTableModel::fillGrid(const PathList &paths)
{
    beginResetModel();
    m_table.fillGrid(paths);
    endResetModel();
}

void FileTableModel::replaceTable(FileTable &&table)
{
    beginResetModel();
    FileTable old = std::exchange(m_table, std::move(table));
    endResetModel();
    // The old store is let go only after the reset is announced and the views hold no index into
    // it.
    releaseInBackground(std::move(old));
}

void FileTableModel::takeChangedTable(FileTable &&table, int first, int last)
{
    // A different row count cannot be announced as changed cells over existing indexes, so it
    // falls back to a reset.
    if (table.rowCount() != m_table.rowCount()) {
        replaceTable(std::move(table));
        return;
    }
    FileTable old = std::exchange(m_table, std::move(table));
    columnsChanged(first, last);
    releaseInBackground(std::move(old));
}

void FileTableModel::takeSortedTable(FileTable &&sorted)
{
    // Persistent indexes are never remapped here, so each keeps its row position while the rows
    // under it change.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    FileTable old = std::exchange(m_table, std::move(sorted));
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    releaseInBackground(std::move(old));
}

void FileTableModel::columnsChanged(int first, int last)
{
    // With no rows, index(0, first) would be invalid, so nothing is announced.
    if (m_table.rowCount() == 0)
        return;
    // For 3 rows and first = last = ColResult, the range runs from (0, ColResult) to (2,
    // ColResult).
    emit dataChanged(index(0, first), index(m_table.rowCount() - 1, last));
}

void FileTableModel::rowsReordered(const std::vector<int> &order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_table.reorder(order);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileTableModel::renumber()
{
    m_table.renumber();
    columnsChanged(ColNumber, ColNumber);
}

void FileTableModel::clearResults()
{
    m_table.clearResults();
    columnsChanged(ColResult, ColResult);
}

} // namespace zorvane
