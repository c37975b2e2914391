#include "workbook.h"

#include "gather/regularfile.h"
#include "readers.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zorvane::workbook {

namespace {

// The first bytes of the file at path, which tell its format.
QByteArray fileHead(const QString &path)
{
    RegularFile file(QFile::encodeName(path));
    if (!file.isOpen() && !QFileInfo::exists(path))
        throw WorkbookError(QStringLiteral("文件 %1 不存在").arg(path));
    if (!file.isOpen())
        throw WorkbookError(QStringLiteral("无法打开文件 %1: %2").arg(path, file.failure()));
    const std::optional<QByteArray> head = file.readFirst(8);
    if (!head)
        throw WorkbookError(QStringLiteral("无法读取文件 %1: %2").arg(path, file.failure()));
    return *head;
}

// Sorted, each cell once, for the binary searches.
std::vector<CellPosition> sortedOnce(std::vector<CellPosition> cells)
{
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    return cells;
}

} // namespace

bool Sheet::isFormulaWithoutResult(CellPosition cell) const
{
    return std::binary_search(m_formulasWithoutResult.cbegin(), m_formulasWithoutResult.cend(), cell);
}

void Sheet::setFormulasWithoutResult(std::vector<CellPosition> cells)
{
    m_formulasWithoutResult = sortedOnce(std::move(cells));
}

bool Sheet::isNumberCell(CellPosition cell) const
{
    return std::binary_search(m_numberCells.cbegin(), m_numberCells.cend(), cell);
}

void Sheet::setNumberCells(std::vector<CellPosition> cells)
{
    m_numberCells = sortedOnce(std::move(cells));
}

std::unique_ptr<WorkbookReader> openWorkbook(const QString &path)
{
    if (QFileInfo(path).isDir()) // says more than "不是普通文件"
        throw WorkbookError(QStringLiteral("%1 是文件夹, 不是工作簿").arg(path));
    const QByteArray head = fileHead(path);
    if (head.isEmpty())
        throw WorkbookError(QStringLiteral("文件 %1 是空的, 不是工作簿").arg(path));
    static const char ole2Magic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head == QByteArray::fromRawData(ole2Magic, 8))
        return openXlsWorkbook(path);
    if (head.startsWith("PK\x03\x04"))
        return openZipWorkbook(path);
    return openCsvWorkbook(path);
}

} // namespace zorvane::workbook
