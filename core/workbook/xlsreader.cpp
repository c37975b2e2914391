#include "readers.h"

namespace zorvane::workbook {

// Scaffolding until the reader lands.
std::unique_ptr<WorkbookReader> openXlsWorkbook(const QString &path)
{
    throw WorkbookError(QStringLiteral("%1: reader not built yet").arg(path));
}

} // namespace zorvane::workbook
