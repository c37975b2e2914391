#pragma once

#include <QString>

// The text a spreadsheet shows for a number or text cell, from the cell's number format code (the Excel
// format-code language that .xls and .xlsx share).
namespace zorvane::workbook {

// The code of one of Excel's built-in number formats (ids 0 to 49 and the locale-dependent ones
// a reader meets); "General" for an id it does not know.
QString builtinFormatCode(int id);

// value shown through format code: "General" gives up to 15 significant digits and no exponent for
// integers of up to 15 digits; zero-padded, fixed-decimal, percent and date/time codes are applied
// as the spreadsheet applies them. date1904 selects the 1904 date system for serial dates.
QString formatNumber(double value, const QString &formatCode, bool date1904 = false);

// text shown through format code, as a text cell: the code's fourth section, or its only section
// holding @, with @ standing for the text ("\"No. \"@" shows abc as No. abc, ";;;" hides it); the
// text itself under any other code.
QString formatText(const QString &text, const QString &formatCode);

} // namespace zorvane::workbook
