#pragma once

#include "workbook.h"

#include <QString>

#include <functional>

namespace zorvane::workbook {

// Gathers the cells of one sheet, in any order, into a Sheet. Only cells with text count: empty
// cells and rows outside the area that holds text cost nothing, however far a file says they reach.
class SheetBuilder
{
public:
    // The grid of the spreadsheets that write these files; a cell beyond it is damage.
    static constexpr qint64 maxRows = 1'048'576;
    static constexpr qint64 maxColumns = 16'384;
    // The largest sheet accepted, in cells kept: each row up to its last cell with text (a note far
    // to the right costs its own row only). The full grid would not fit in memory as texts.
    static constexpr qint64 maxCells = 10'000'000;

    // tooLarge throws the reader's error for a cell beyond these limits; it is given the problem text.
    explicit SheetBuilder(std::function<void(const QString &)> tooLarge);

    // Sets the cell at the zero-based row and column; an empty text is ignored.
    void setCell(qint64 row, qint64 column, const QString &text);

    // Marks the cell as a formula whose file keeps no result to trust (its text stays empty).
    void setFormulaWithoutResult(qint64 row, qint64 column);

    // Marks a cell set with text as one the file stores as a number or a date.
    void markNumber(qint64 row, qint64 column);

    Sheet finish();

private:
    std::function<void(const QString &)> m_tooLarge;
    std::vector<QStringList> m_rows;
    std::vector<CellPosition> m_formulasWithoutResult;
    std::vector<CellPosition> m_numberCells;
    qint64 m_keptCells = 0;
    int m_columnCount = 0;
};

} // namespace zorvane::workbook
