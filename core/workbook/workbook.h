#pragma once

#include "list/cancel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <compare>
#include <functional>
#include <iterator>
#include <limits>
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

// The data rows of a sheet, stored flat and sparse: the texts of the cells present (those with
// text) as UTF-8, one after another in one block, each with its column and where it ends, and where
// each row's cells begin; no object per cell, and nothing for an empty cell, however far a row
// reaches. Rows are built by appending: a new row, then its cells from left to right.
class SheetRows
{
public:
    size_t size() const { return m_rowStarts.size(); }
    bool empty() const { return m_rowStarts.empty(); }

    // The row's width: up to its last cell with text (0 for a row without one).
    int width(size_t row) const
    {
        const size_t end = endOf(row);
        return end == m_rowStarts[row] ? 0 : int(m_cellColumns[end - 1]) + 1;
    }

    // The cells the row holds, in column order: how many, and the column and text of each.
    int cellCount(size_t row) const { return int(endOf(row) - m_rowStarts[row]); }
    int columnOf(size_t row, int index) const { return m_cellColumns[m_rowStarts[row] + size_t(index)]; }
    QByteArrayView utf8At(size_t row, int index) const { return textOf(m_rowStarts[row] + size_t(index)); }

    // The cell's UTF-8 text, a view into the rows that lasts as long as they stay unchanged; empty
    // for a cell without text.
    QByteArrayView utf8Cell(size_t row, int column) const;
    QString cell(size_t row, int column) const { return QString::fromUtf8(utf8Cell(row, column)); }

    // The row's cells as texts, up to its width.
    QStringList operator[](size_t row) const;
    QStringList front() const { return (*this)[0]; }
    QStringList back() const { return (*this)[size() - 1]; }

    // Walks the rows as lists of texts (each made when it is reached).
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QStringList;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = QStringList;

        const_iterator(const SheetRows *rows, size_t row)
            : m_rows(rows)
            , m_row(row)
        {
        }
        QStringList operator*() const { return (*m_rows)[m_row]; }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        const_iterator operator++(int) { return {m_rows, m_row++}; }
        bool operator==(const const_iterator &other) const { return m_row == other.m_row; }

    private:
        const SheetRows *m_rows;
        size_t m_row;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The most text the rows hold, in bytes.
    static constexpr qsizetype maxTextBytes = std::numeric_limits<quint32>::max();
    qsizetype textBytes() const { return m_text.size(); }

    // Starts a new row with no cells.
    void startRow() { m_rowStarts.push_back(quint32(m_cellEnds.size())); }
    // Appends a cell to the last row, right of its cells so far (column below 65,536); an empty
    // text stores nothing.
    void appendCell(int column, QByteArrayView utf8)
    {
        if (utf8.isEmpty())
            return;
        m_text.append(utf8);
        endCell(column);
    }
    void appendCell(int column, QStringView text);
    // Building over a block of text written in place (a parser that writes each cell's text over
    // what it read): appends a cell whose text ends at end of the block, right after the cell before.
    void appendCellEndingAt(int column, qsizetype end)
    {
        m_cellEnds.push_back(quint32(end));
        m_cellColumns.push_back(quint16(column));
    }
    // The block of text those cells lie in, taken over when it is written.
    void takeText(QByteArray text) { m_text = std::move(text); }
    // Appends a row of cells, the first in column 0.
    void push_back(const QStringList &cells);
    // Room for about this many rows, cells and bytes of text.
    void reserve(size_t rows, size_t cells, qsizetype bytes);

private:
    size_t endOf(size_t row) const { return row + 1 < m_rowStarts.size() ? m_rowStarts[row + 1] : m_cellEnds.size(); }
    QByteArrayView textOf(size_t cell) const
    {
        const quint32 start = cell == 0 ? 0 : m_cellEnds[cell - 1];
        return QByteArrayView(m_text.constData() + start, m_cellEnds[cell] - start);
    }
    void endCell(int column)
    {
        m_cellEnds.push_back(quint32(m_text.size()));
        m_cellColumns.push_back(quint16(column));
    }

    QByteArray m_text;
    std::vector<quint32> m_cellEnds;    // into m_text, for every cell present
    std::vector<quint16> m_cellColumns; // for every cell present
    std::vector<quint32> m_rowStarts;   // into m_cellEnds: each row's first cell
};

// One sheet as read: the cells of its first row are the column titles, the rows below are the data.
// The titles hold exactly columnCount cells (the widest row of the sheet); a data row's width is at
// most columnCount: the cells past it are empty. Trailing rows and columns that hold nothing are not
// part of the sheet.
struct Sheet {
    int columnCount = 0;
    QStringList titles;
    SheetRows rows;

    // The text of data row row (0 = the first row below the titles) in column; empty past its end.
    QString cell(size_t row, int column) const { return rows.cell(row, column); }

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

// How a long read is followed and stopped: the flag is looked at as the file's large parts are read
// (a set flag throws WorkCancelled), and progress is told how far the part being read is, in
// percent. The ZIP workbooks' parts are followed; .xls and text files are read at one go.
struct ReadProgress {
    const CancelFlag *cancel = nullptr;
    std::function<void(int percent)> progress;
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

    // The same, followed by progress: throws WorkCancelled when it is stopped.
    Sheet readSheet(int index, const ReadProgress &progress);

protected:
    // Reads from here on report to progress (null: to nobody).
    virtual void follow(const ReadProgress *) {}
};

// Opens the workbook at path, choosing the reader by the file's content, not its extension:
// .xls (OLE2 compound file), .xlsx and .ods (ZIP), otherwise CSV/TSV text. Throws WorkbookError,
// or WorkCancelled when progress's flag stops it.
std::unique_ptr<WorkbookReader> openWorkbook(const QString &path, const ReadProgress &progress = {});

} // namespace zorvane::workbook
