#pragma once

#include "workbookwriter.h"

// The writers behind writeWorkbook, one per format. Each writes the whole workbook into a file that
// writeWorkbook has opened and publishes afterwards, and throws ExportError with the reason alone
// (writeWorkbook names the file).
namespace zorvane::workbook {

// The text of a cell as every format writes it: no carriage returns, at most cellTextLimit units,
// never ending in half a surrogate pair.
QString sheetText(const SheetGrid &grid, int row, int column);

// Calls progress every so many rows.
void reportProgress(const WriteProgress &progress, int row);

// The reason of the last failed system call, for a message.
QString systemReason(int error);

// BIFF8 records in an OLE2 compound file, written to the descriptor fd.
void writeXls(int fd, const SheetGrid &grid, const WriteProgress &progress);
// Office Open XML through libxlsxwriter, which opens the file itself by name.
void writeXlsx(const QByteArray &fileName, const SheetGrid &grid, const WriteProgress &progress);
// UTF-8 with a byte order mark, fields quoted as RFC 4180 says, rows ended by CR LF.
void writeCsv(int fd, const SheetGrid &grid, const WriteProgress &progress);

} // namespace zorvane::workbook
