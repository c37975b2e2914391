#pragma once

#include "correspondence.h"

#include <QStringList>

#include <vector>

// A report on a correspondence table after its lookup, for the user to read before any file moves:
// what in the sheet is likely not what its author meant. It changes nothing.
namespace zorvane {

// How many sheet rows without a file, and files without a sheet row, the report lists by name.
constexpr int unmatchedListed = 20;

struct SheetReport {
    // One line per finding, each naming the sheet row (as the spreadsheet numbers it) and the file:
    // first the findings of single rows in the order of the sheet (formulas without a result in the
    // two columns; invisible characters in a key or new name that no option removed; blank rows of
    // spaces; new names stored as dates or numbers in a column of texts; a key given again with
    // another new name), then two rows giving one file name, then the first unmatchedListed sheet
    // rows whose key matched no file and the first unmatchedListed files no key matched, each list
    // followed by a line telling how many more there are.
    QStringList lines;
    int findings = 0; // every problem found, those past the lists included
    int unmatchedKeys = 0;
    int unmatchedFiles = 0;
};

// The report on the sheet whose columns oldNameColumn and newNameColumn gave the table its new
// names under options; sheetRowOf is what that lookup told (LookupCounts).
SheetReport reportOnSheet(const FileTable &table, const workbook::Sheet &sheet, int oldNameColumn,
                          int newNameColumn, LookupOptions options, const std::vector<int> &sheetRowOf);

// What the status line adds after the lookup's summary: "; 表中 N 行没有对应的文件" and
// "; M 个文件在表中没有对应", each only when not 0.
QString sheetReportSummary(const SheetReport &report);

// The failure list's text: the heading "对应表检查:", then the lines, or "没有发现问题".
QStringList sheetReportPanel(const SheetReport &report);

} // namespace zorvane
