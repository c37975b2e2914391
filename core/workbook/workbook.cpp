#include "workbook.h"

#include "readers.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zorvane::workbook {

namespace {

// Why the file at path cannot be opened for reading, in words a user acts on.
QString openFailure(const QString &path, const QFile &file)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("文件 %1 不存在").arg(path);
    if (!info.isReadable())
        return QStringLiteral("没有读取文件 %1 的权限").arg(path);
    return QStringLiteral("无法打开文件 %1: %2").arg(path, file.errorString());
}

} // namespace

bool Sheet::isFormulaWithoutResult(CellPosition cell) const
{
    return std::binary_search(m_formulasWithoutResult.cbegin(), m_formulasWithoutResult.cend(), cell);
}

void Sheet::setFormulasWithoutResult(std::vector<CellPosition> cells)
{
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    m_formulasWithoutResult = std::move(cells);
}

std::unique_ptr<WorkbookReader> openWorkbook(const QString &path)
{
    if (QFileInfo(path).isDir()) // QFile opens a folder without complaint on Linux
        throw WorkbookError(QStringLiteral("%1 是文件夹, 不是工作簿").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(openFailure(path, file));
    const QByteArray head = file.read(8);
    file.close();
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
