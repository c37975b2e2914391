#pragma once

#include "list/filetable.h"
#include "workbookwriter.h"

// Exporting the file list: the whole grid, header row and indicator column included, as one
// worksheet from cell A1.
namespace zorvane::workbook {

// The text a sheet cell gets for the bytes of a list cell: UTF-8 as it is; bytes that are not
// UTF-8 as the grid shows them (their GBK reading, else with "\xHH" escapes).
QString sheetCellText(QByteArrayView bytes);

// The text a sheet cell gets for the name of a file (old name, extension, folder): its GBK reading,
// else its exact form, which a lookup takes back as naming that file alone.
QString sheetNameText(QByteArrayView bytes);

// The list as the sheet holds it: row 0 is the header row ("" and the column titles), row r the
// table's row r - 1; column 0 (the indicator column) is empty throughout.
class FileListGrid : public SheetGrid
{
public:
    explicit FileListGrid(const FileTable &table)
        : m_table(table)
    {
    }
    int rowCount() const override { return m_table.rowCount() + 1; }
    int columnCount() const override { return ColumnCount; }
    QString text(int row, int column) const override;
    int columnWidth(int column) const override;

private:
    const FileTable &m_table;
};

// Writes the list to path in the format (see writeWorkbook) and returns the range it fills,
// "A1:G" + the number of rows. Throws ExportError; the table is not changed.
QString exportList(const FileTable &table, const QByteArray &path, WorkbookFormat format,
                   const WriteProgress &progress = {}, const CancelFlag *cancel = nullptr);

// Whether writing the list to path would replace something that must not go without a question:
// an existing file that is not a workbook by its content, or a file of the list itself.
bool replacingNeedsQuestion(const FileTable &table, const QByteArray &path);
// The question asked then; the answer defaults to No.
QString replaceQuestionText();

} // namespace zorvane::workbook
