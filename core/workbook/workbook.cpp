#include "workbook.h"

#include "readers.h"

#include <QFile>

namespace zorvane::workbook {

std::unique_ptr<WorkbookReader> openWorkbook(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("无法打开文件 %1: %2").arg(path, file.errorString()));
    const QByteArray head = file.read(8);
    file.close();
    static const char ole2Magic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head == QByteArray::fromRawData(ole2Magic, 8))
        return openXlsWorkbook(path);
    if (head.startsWith("PK\x03\x04"))
        return openZipWorkbook(path);
    return openCsvWorkbook(path);
}

} // namespace zorvane::workbook
