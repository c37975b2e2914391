#include "sheetbuilder.h"

namespace zorvane::workbook {

SheetBuilder::SheetBuilder(std::function<void(const QString &)> tooLarge)
    : m_tooLarge(std::move(tooLarge))
{
}

void SheetBuilder::setCell(qint64 row, qint64 column, const QString &text)
{
    if (text.isEmpty())
        return;
    if (row < 0 || row >= maxRows || column < 0 || column >= maxColumns) {
        m_tooLarge(QStringLiteral("单元格超出工作表的范围 (%1 行, %2 列)").arg(maxRows).arg(maxColumns));
        return;
    }
    if (size_t(row) >= m_rows.size())
        m_rows.resize(size_t(row) + 1);
    QStringList &cells = m_rows[size_t(row)];
    if (column >= cells.size()) {
        m_keptCells += column + 1 - cells.size();
        if (m_keptCells > maxCells) {
            m_tooLarge(QStringLiteral("工作表太大: 超过 %1 个单元格").arg(maxCells));
            return;
        }
        cells.resize(qsizetype(column) + 1);
    }
    cells[column] = text;
    m_columnCount = qMax(m_columnCount, int(column) + 1);
}

void SheetBuilder::setFormulaWithoutResult(qint64 row, qint64 column)
{
    if (row < 0 || row >= maxRows || column < 0 || column >= maxColumns)
        return;
    if (++m_keptCells > maxCells) { // kept too, so they count
        m_tooLarge(QStringLiteral("工作表太大: 超过 %1 个单元格").arg(maxCells));
        return;
    }
    m_formulasWithoutResult.push_back({int(row), int(column)});
}

void SheetBuilder::markNumber(qint64 row, qint64 column)
{
    // Only a cell kept with its text: the limits were checked when the text was set.
    if (row >= 0 && size_t(row) < m_rows.size() && column >= 0 && column < m_rows[size_t(row)].size()
        && !m_rows[size_t(row)][column].isEmpty())
        m_numberCells.push_back({int(row), int(column)});
}

Sheet SheetBuilder::finish()
{
    Sheet sheet;
    sheet.columnCount = m_columnCount;
    if (!m_rows.empty()) {
        sheet.titles = std::move(m_rows.front());
        sheet.titles.resize(m_columnCount);
        sheet.rows.assign(std::make_move_iterator(m_rows.begin() + 1), std::make_move_iterator(m_rows.end()));
    }
    sheet.setFormulasWithoutResult(std::move(m_formulasWithoutResult));
    sheet.setNumberCells(std::move(m_numberCells));
    m_rows.clear();
    m_formulasWithoutResult.clear();
    m_numberCells.clear();
    m_keptCells = 0;
    m_columnCount = 0;
    return sheet;
}

} // namespace zorvane::workbook
