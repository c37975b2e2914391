#pragma once

#include "workbook.h"

#include <QByteArray>
#include <QStringList>

// The two large parts of an .xlsx workbook, its worksheets and shared strings. They are parsed by
// libxml2's SAX parser: it reads them several times faster than QXmlStreamReader, and a sheet of a
// hundred thousand rows is what a lab's plate list is.
namespace zorvane::workbook {

class ZipArchive;

// What the cells of a worksheet need from the rest of the workbook.
struct XlsxCellContext {
    const QStringList &sharedStrings;
    const QStringList &formatCodes; // the number format code of each cell style, by style index
    bool date1904 = false;
    bool resultsRecomputedOnOpen = false; // formula results in the file are placeholders
};

// The texts of the items of a shared strings part: the runs of each joined, phonetic guides left out.
QStringList parseSharedStrings(const ZipArchive &archive, const QByteArray &part);

// The worksheet part as a Sheet, every cell as the spreadsheet shows it.
Sheet parseWorksheet(const ZipArchive &archive, const QByteArray &part, const XlsxCellContext &context);

} // namespace zorvane::workbook
