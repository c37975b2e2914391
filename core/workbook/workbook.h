#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <memory>
#include <stdexcept>
#include <vector>

// Reading workbooks: one reader per format behind one interface. Every cell becomes the text the
// spreadsheet shows for it.
namespace zorvane::workbook {

// A workbook that cannot be read: the message names the file and what is wrong with it, ready for
// the error box or standard error.
class WorkbookError : public std::runtime_error
{
public:
    explicit WorkbookError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A cell of a sheet: row 0 is the row of column titles, row 1 the first data row.
struct CellPosition {
    int row = 0;
    int column = 0;
    auto operator<=>(const CellPosition &) const = default;
};

// One sheet as read: the cells of its first row are the column titles, the rows below are the data.
// The titles hold exactly columnCount cells (the widest row of the sheet); a data row holds its
// cells up to its last one with text at least, at most columnCount: the cells past its end are
// empty. Trailing rows and columns that hold nothing are not part of the sheet.
struct Sheet {
    int columnCount = 0;
    QStringList titles;
    std::vector<QStringList> rows;

    // The text of data row row (0 = the first row below the titles) in column; empty past its end.
    QString cell(size_t row, int column) const { return rows[row].value(column); }

    // Formula cells whose file keeps no result that can be trusted (a program that wrote the
    // formula but never computed it): their text is empty, and none of them may name a file.
    const std::vector<CellPosition> &formulasWithoutResult() const { return m_formulasWithoutResult; }
    bool isFormulaWithoutResult(CellPosition cell) const;
    void setFormulasWithoutResult(std::vector<CellPosition> cells);

    // Cells the file stores as a number or a date rather than as text (their text is what the
    // spreadsheet shows): what a spreadsheet made of "1-Mar" or "SEPT1" typed into a cell.
    const std::vector<CellPosition> &numberCells() const { return m_numberCells; }
    bool isNumberCell(CellPosition cell) const;
    void setNumberCells(std::vector<CellPosition> cells);

private:
    std::vector<CellPosition> m_formulasWithoutResult; // sorted
    std::vector<CellPosition> m_numberCells;           // sorted
};

// An open workbook. Readers keep what they need of the file in memory and never write to it.
class WorkbookReader
{
public:
    virtual ~WorkbookReader() = default;

    // The worksheets' names in the workbook's order, as the spreadsheet shows them on its tabs.
    virtual QStringList sheetNames() const = 0;

    // Reads the sheet at index (into sheetNames()). Throws WorkbookError when it cannot be read.
    virtual Sheet readSheet(int index) = 0;
};

// Opens the workbook at path, choosing the reader by the file's content, not its extension:
// .xls (OLE2 compound file), .xlsx and .ods (ZIP), otherwise CSV/TSV text. Throws WorkbookError.
std::unique_ptr<WorkbookReader> openWorkbook(const QString &path);

} // namespace zorvane::workbook
