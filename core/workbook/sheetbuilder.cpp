/*
 * Gathers one sheet's cells into its titles and flat SheetRows. set() sends row 0 to m_titles,
 * cells that follow the last placed one in reading order straight to append(), and any others to
 * m_late; finish() sorts the late ones in by rebuilding every row through putLateCellsInPlace(),
 * then hands over the Sheet and resets the builder so it can gather the next one. keep() counts
 * each stored cell (data, late, formula without result, and each growth of the titles) against
 * maxCells and calls m_tooLarge past it.
 */
#include "sheetbuilder.h"

#include <algorithm>

namespace zorvane::workbook {

namespace {

// These overloads let the templates set() and append() take UTF-16 or UTF-8 text alike.
QString textOf(QStringView text)
{
    return text.toString();
}

QString textOf(QByteArrayView utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray utf8Of(QStringView text)
{
    return text.toUtf8();
}

QByteArray utf8Of(QByteArrayView utf8)
{
    return utf8.toByteArray();
}

} // namespace

SheetBuilder::SheetBuilder(std::function<void(const QString &)> tooLarge)
    : m_tooLarge(std::move(tooLarge))
{
}

void SheetBuilder::expect(qint64 rows, qint64 columns)
{
    // Bounds on a declared size that may lie: 500,000 rows of 100 columns reserve 500,000 row
    // starts but only 1,048,576 cells, and no text bytes.
    rows = std::clamp<qint64>(rows, 0, 1 << 20);
    columns = std::clamp<qint64>(columns, 0, 256);
    m_rows.reserve(size_t(rows), size_t(std::min<qint64>(rows * columns, 1 << 20)), 0);
}

template<typename Text>
void SheetBuilder::set(qint64 row, qint64 column, Text text)
{
    if (text.isEmpty())
        return;
    // A cell outside the grid goes to m_tooLarge; if that returns, the cell is dropped.
    if (row < 0 || row >= maxRows || column < 0 || column >= maxColumns) {
        m_tooLarge(QStringLiteral("单元格超出工作表的范围 (%1 行, %2 列)").arg(maxRows).arg(maxColumns));
        return;
    }
    // Titles and data cells alike widen the sheet.
    m_columnCount = std::max(m_columnCount, int(column) + 1);
    if (row == 0) { // the titles are few: kept as texts, in any order
        // Only a growth of the list is counted, once however many empty slots it adds; writing
        // into an existing slot costs nothing more.
        if (column >= m_titles.size()) {
            keep(1);
            m_titles.resize(qsizetype(column) + 1);
        }
        m_titles[column] = textOf(text);
        return;
    }
    // Stored rows are data rows, one below file rows. A cell below the last placed row may take
    // any column, so m_lastColumn is reset; placeRow() then adds the empty rows between.
    if (row - 1 > m_lastRow) {
        m_lastColumn = -1;
        append(row - 1, column, text);
        return;
    }
    // Same row, right of the last cell: still in reading order.
    if (row - 1 == m_lastRow && column > m_lastColumn) {
        append(row - 1, column, text);
        return;
    }
    // An earlier row, or a column at or left of the last in the same row, waits as an owned UTF-8
    // copy, since the caller's text may not outlive the call.
    keep(1);
    m_late.push_back({row - 1, column, utf8Of(text)});
}

void SheetBuilder::setCell(qint64 row, qint64 column, QStringView text)
{
    set(row, column, text);
}

void SheetBuilder::setUtf8Cell(qint64 row, qint64 column, QByteArrayView utf8)
{
    set(row, column, utf8);
}

void SheetBuilder::placeRow(qint64 row)
{
    // Example: m_lastRow 2 and row 5 start rows 3, 4 and 5, the first two left without cells.
    for (; m_lastRow < row; ++m_lastRow)
        m_rows.startRow();
}

template<typename Text>
void SheetBuilder::append(qint64 row, qint64 column, Text text)
{
    keep(1);
    // Three bytes per unit bounds the UTF-8 a UTF-16 text can need (a UTF-8 text only
    // overestimates), checked before writing so the quint32 offsets of SheetRows cannot wrap.
    if (m_rows.textBytes() + text.size() * 3 > SheetRows::maxTextBytes)
        m_tooLarge(QStringLiteral("工作表太大: 文字超过 %1 字节").arg(SheetRows::maxTextBytes));
    placeRow(row);
    m_rows.appendCell(int(column), text);
    m_lastColumn = column;
}

void SheetBuilder::keep(qint64 cells)
{
    m_keptCells += cells;
    if (m_keptCells > maxCells)
        m_tooLarge(QStringLiteral("工作表太大: 超过 %1 个单元格").arg(maxCells));
}

void SheetBuilder::setFormulaWithoutResult(qint64 row, qint64 column)
{
    if (row < 0 || row >= maxRows || column < 0 || column >= maxColumns)
        return;
    keep(1); // kept too, so they count
    m_formulasWithoutResult.push_back({int(row), int(column)});
}

void SheetBuilder::markNumber(qint64 row, qint64 column)
{
    // Callers mark only cells they set with text, whose limits were checked then.
    if (row < 0 || row >= maxRows || column < 0 || column >= maxColumns)
        return;
    m_numberCells.push_back({int(row), int(column)});
}

// Builds the rows again from every cell, the late ones sorted in; of two texts for one cell the
// later one stays, as it would have in a grid.
void SheetBuilder::putLateCellsInPlace()
{
    // Views into the old rows and m_late: both stay alive until the rebuild below is done.
    struct Placed {
        qint64 row;
        qint64 column;
        QByteArrayView utf8;
    };
    std::vector<Placed> cells;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        for (int i = 0; i < m_rows.cellCount(row); ++i)
            cells.push_back({qint64(row), m_rows.columnOf(row, i), m_rows.utf8At(row, i)});
    }
    for (const LateCell &cell : m_late)
        cells.push_back({cell.row, cell.column, cell.utf8});
    // Stable, so cells of one position keep arrival order: those already placed first, then late
    // ones as they came.
    std::stable_sort(cells.begin(), cells.end(), [](const Placed &a, const Placed &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    // Moves the old rows out of m_rows; their text must outlive the views in cells.
    const SheetRows placed = std::exchange(m_rows, SheetRows());
    // What is kept outside m_rows; append() counts each data cell again as it is placed.
    m_keptCells = m_titles.size() + qint64(m_formulasWithoutResult.size());
    m_lastRow = m_lastColumn = -1;
    for (size_t i = 0; i < cells.size(); ++i) {
        // Of a run of cells at one position only the last is placed: (2,3,"a") then (2,3,"b")
        // keeps "b".
        const bool overwritten = i + 1 < cells.size() && cells[i + 1].row == cells[i].row
                                 && cells[i + 1].column == cells[i].column;
        if (!overwritten)
            append(cells[i].row, cells[i].column, cells[i].utf8);
    }
    m_late.clear();
}

Sheet SheetBuilder::finish()
{
    if (!m_late.empty())
        putLateCellsInPlace();
    Sheet sheet;
    sheet.columnCount = m_columnCount;
    // The titles are cut or padded with empty texts to one per column; a sheet without text keeps
    // none.
    if (m_columnCount > 0) {
        sheet.titles = std::move(m_titles);
        sheet.titles.resize(m_columnCount);
    }
    sheet.rows = std::exchange(m_rows, SheetRows());
    sheet.setFormulasWithoutResult(std::move(m_formulasWithoutResult));
    sheet.setNumberCells(std::move(m_numberCells));
    // Resets every field so the builder starts the next sheet empty.
    m_titles.clear();
    m_formulasWithoutResult.clear();
    m_numberCells.clear();
    m_lastRow = m_lastColumn = -1;
    m_keptCells = 0;
    m_columnCount = 0;
    return sheet;
}

} // namespace zorvane::workbook
