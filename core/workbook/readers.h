#pragma once

#include "workbook.h"

// The readers behind openWorkbook, one per container; each throws WorkbookError.
namespace zorvane::workbook {

// An OLE2 compound file: a BIFF8 (or BIFF5) .xls workbook.
std::unique_ptr<WorkbookReader> openXlsWorkbook(const QString &path);
// A ZIP container: an .xlsx (Office Open XML) or .ods (OpenDocument) workbook.
std::unique_ptr<WorkbookReader> openZipWorkbook(const QString &path);
// Plain text: comma- or tab-separated values.
std::unique_ptr<WorkbookReader> openCsvWorkbook(const QString &path);

} // namespace zorvane::workbook
