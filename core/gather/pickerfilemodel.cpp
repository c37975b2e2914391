/*
 * A flat list model over the names that listMatchingFiles gives for m_folder and m_mask. show
 * changes the pair and reloads only when one of them differs. reload replaces every name inside a
 * model reset, and path and paths join the folder to the names.
 */
#include "pickerfilemodel.h"

#include "folders.h"
#include "folderscan.h"
#include "list/displayname.h"

#include <algorithm>

namespace zorvane {

int PickerFileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant PickerFileModel::data(const QModelIndex &index, int role) const
{
    // Rows beyond the names give nothing rather than an out-of-range read.
    if (!index.isValid() || index.row() >= m_names.size())
        return {};
    const QByteArray &bytes = m_names[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return gbkReading(bytes).value_or(displayText(bytes));
    case Qt::ToolTipRole:
        if (gbkReading(bytes))
            return exactName(bytes) + u'\n' + gbkReadingNote();
        return {};
    default:
        return {};
    }
}

bool PickerFileModel::show(const QByteArray &folder, const QString &mask)
{
    if (folder == m_folder && mask == m_mask)
        return false;
    m_folder = folder;
    m_mask = mask;
    reload();
    return true;
}

void PickerFileModel::reload()
{
    // The whole list is replaced, so a reset is used rather than row inserts.
    beginResetModel();
    m_names = listMatchingFiles(m_folder, m_mask);
    endResetModel();
}

QByteArray PickerFileModel::path(int row) const
{
    return AddSlash(m_folder) + m_names[row];
}

PathList PickerFileModel::paths(QList<int> rows) const
{
    // The rows are taken by value and sorted in place, so results follow list order. Rows [5, 2]
    // give the paths of rows 2 and then 5.
    std::sort(rows.begin(), rows.end());
    PathList result;
    result.reserve(rows.size());
    for (const int row : rows)
        result.append(path(row));
    return result;
}

} // namespace zorvane
