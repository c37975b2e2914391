#pragma once

#include "workbook.h"

#include <QString>

#include <functional>

namespace zorvane::workbook {

// Gathers the cells of one sheet, in any order, into a Sheet. Only cells with text count: empty
// cells and rows outside the area that holds text cost nothing, however far a file says they reach.
// Cells that arrive in reading order (row by row, left to right), as every format writes them, go
// straight into the sheet's flat rows; any others wait and are put in place once, at the end.
class SheetBuilder
{
public:
    // The grid of the spreadsheets that write these files; a cell beyond it is damage.
    static constexpr qint64 maxRows = 1'048'576;
    static constexpr qint64 maxColumns = 16'384;
    // The largest sheet accepted, in cells with text (empty cells cost nothing, however far apart
    // the cells lie). The full grid would not fit in memory as texts.
    static constexpr qint64 maxCells = 10'000'000;

    // tooLarge throws the reader's error for a cell beyond these limits; it is given the problem text.
    explicit SheetBuilder(std::function<void(const QString &)> tooLarge);

    // Room for the rows and columns a file declares; only a hint, bounded here, since it may lie.
    void expect(qint64 rows, qint64 columns);

    // Sets the cell at the zero-based row and column; an empty text is ignored. The text is given
    // as UTF-16 or as UTF-8.
    void setCell(qint64 row, qint64 column, QStringView text);
    void setUtf8Cell(qint64 row, qint64 column, QByteArrayView utf8);

    // Marks the cell as a formula whose file keeps no result to trust (its text stays empty).
    void setFormulaWithoutResult(qint64 row, qint64 column);

    // Marks a cell set with text as one the file stores as a number or a date.
    void markNumber(qint64 row, qint64 column);

    Sheet finish();

private:
    // A cell that arrived out of reading order.
    struct LateCell {
        qint64 row;
        qint64 column;
        QByteArray utf8;
    };

    template<typename Text>
    void set(qint64 row, qint64 column, Text text);
    // Appends the data cell (row 0 = the first row below the titles) after the last one placed.
    template<typename Text>
    void append(qint64 row, qint64 column, Text text);
    // Adds the rows up to row.
    void placeRow(qint64 row);
    void putLateCellsInPlace();
    void keep(qint64 cells);

    std::function<void(const QString &)> m_tooLarge;
    QStringList m_titles;
    SheetRows m_rows;
    qint64 m_lastRow = -1;    // of the last cell placed in m_rows
    qint64 m_lastColumn = -1;
    std::vector<LateCell> m_late;
    std::vector<CellPosition> m_formulasWithoutResult;
    std::vector<CellPosition> m_numberCells;
    qint64 m_keptCells = 0;
    int m_columnCount = 0;
};

} // namespace zorvane::workbook
