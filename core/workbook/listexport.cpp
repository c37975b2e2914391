#include "listexport.h"

#include "list/displayname.h"

namespace zorvane::workbook {

QString sheetCellText(QByteArrayView bytes)
{
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return gbkReading(bytes).value_or(displayText(bytes));
}

QString FileListGrid::text(int row, int column) const
{
    if (row == 0)
        return QString::fromUtf8(columnTitle(column));
    // The row number has no stored text: only cell() makes it.
    if (column == ColNumber)
        return QString::fromUtf8(m_table.cell(column, row - 1));
    return sheetCellText(m_table.cellView(column, row - 1));
}

int FileListGrid::columnWidth(int column) const
{
    static const int widths[ColumnCount] = {3, 8, 24, 24, 8, 40, 14};
    return widths[column];
}

QString exportList(const FileTable &table, const QByteArray &path, WorkbookFormat format,
                   const WriteProgress &progress, const CancelFlag *cancel)
{
    const FileListGrid grid(table);
    writeWorkbook(grid, path, format, progress, cancel);
    return rangeAddress(grid.columnCount(), grid.rowCount());
}

} // namespace zorvane::workbook
