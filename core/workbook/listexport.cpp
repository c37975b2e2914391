#include "listexport.h"

#include "gather/fileid.h"
#include "gather/regularfile.h"
#include "list/displayname.h"

#include <sys/stat.h>

namespace zorvane::workbook {

QString sheetCellText(QByteArrayView bytes)
{
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return gbkReading(bytes).value_or(displayText(bytes));
}

QString sheetNameText(QByteArrayView bytes)
{
    return gbkReading(bytes).value_or(exactName(bytes));
}

QString FileListGrid::text(int row, int column) const
{
    if (row == 0)
        return QString::fromUtf8(columnTitle(column));
    // The row number has no stored text: only cell() makes it.
    if (column == ColNumber)
        return QString::fromUtf8(m_table.cell(column, row - 1));
    if (column == ColExtension) // with the new extension where the row has one
        return sheetNameText(m_table.extensionShown(row - 1));
    const QByteArrayView bytes = m_table.cellView(column, row - 1);
    if (column == ColOldName || column == ColExtension || column == ColFolder)
        return sheetNameText(bytes);
    return sheetCellText(bytes);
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

namespace {

// Whether the file at path is a workbook by its content: an OLE2 or ZIP container, or, for a name
// ending in .csv, text (no NUL byte in its first block). A pipe or a device counts as none.
bool isWorkbookFile(const QByteArray &path)
{
    RegularFile file(path);
    if (!file.isOpen())
        return false;
    const std::optional<QByteArray> head = file.readFirst(65536);
    if (!head)
        return false;
    static const char ole2Magic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head->startsWith(QByteArrayView(ole2Magic, 8)) || head->startsWith("PK\x03\x04"))
        return true;
    return formatOfFileName(path) == WorkbookFormat::Csv && !head->contains('\0');
}

// Whether path names a file of the list (by identity, so also through another spelling of its folder).
bool isFileOfList(const FileTable &table, const QByteArray &path)
{
    const std::optional<FileId> target = fileIdOf(path);
    if (!target)
        return false;
    const QByteArrayView name = QByteArrayView(path).sliced(path.lastIndexOf('/') + 1);
    for (int row = 0; row < table.rowCount(); ++row) {
        const QByteArrayView oldName = table.cellView(ColOldName, row);
        const QByteArrayView extension = table.cellView(ColExtension, row);
        if (name.size() != oldName.size() + extension.size() || !name.startsWith(oldName) || !name.endsWith(extension))
            continue;
        if (fileIdOf(table.path(row)) == target)
            return true;
    }
    return false;
}

} // namespace

bool replacingNeedsQuestion(const FileTable &table, const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false; // nothing there to replace; a folder is never replaced, the export says so
    return !isWorkbookFile(path) || isFileOfList(table, path);
}

QString replaceQuestionText()
{
    return QStringLiteral("文件已存在且不是工作簿: 替换吗?");
}

} // namespace zorvane::workbook
