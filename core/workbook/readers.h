#pragma once

#include "workbook.h"

// The readers behind openWorkbook, one per container; each throws WorkbookError.
namespace zorvane::workbook {

// An OLE2 compound file: a BIFF8 (or BIFF5) .xls workbook.
std::unique_ptr<WorkbookReader> openXlsWorkbook(const QString &path);
// A ZIP container: an .xlsx (Office Open XML) or .ods (OpenDocument) workbook.
// Opening is followed by progress.
std::unique_ptr<WorkbookReader> openZipWorkbook(const QString &path, const ReadProgress &progress);
// Plain text: comma-, semicolon- or tab-separated values, or a web page of tables.
std::unique_ptr<WorkbookReader> openCsvWorkbook(const QString &path);

// Text that starts as a web page or XML document does (<!DOCTYPE, <html, <?xml, <table...).
bool looksLikeMarkup(QStringView text);
// A web page (its text already decoded) whose <table>s are its sheets; a page without a table is
// refused.
std::unique_ptr<WorkbookReader> openHtmlWorkbook(const QString &path, const QString &text);

} // namespace zorvane::workbook
