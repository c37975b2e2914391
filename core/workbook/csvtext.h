#pragma once

#include <QString>

#include <optional>

// Texts in a .csv file that a spreadsheet opens. A spreadsheet reads a CSV field as a value where it
// can: 007 becomes 7, 1e5 becomes 100000, =1+2 is run as a formula. A field written as a formula
// that only yields the text, ="007", shows the text exactly and runs nothing of it.
namespace zorvane::workbook {

// text as a CSV cell that a spreadsheet shows as exactly that text: the text itself where the
// spreadsheet keeps it (no digit other than in a plain integer of up to 15 digits, not TRUE or
// FALSE, no leading = + - @ tab or carriage return), else the text formula ="text" (quotes
// doubled, cut into pieces joined by & under the spreadsheet's 255 characters per literal).
QString csvSafeCell(const QString &text);

// The text a cell shows when it is such a text formula (="text" or ="a"&"b"); nothing otherwise.
std::optional<QString> csvFormulaText(QStringView cell);

} // namespace zorvane::workbook
