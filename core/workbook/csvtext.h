#pragma once

#include <QString>

#include <optional>

// Texts in a .csv file that a spreadsheet opens. A spreadsheet reads a CSV field as a value where it
// can: 007 becomes 7, 2024-03-15 a date, and =1+2 is run as a formula by one spreadsheet and shown
// as typed by another (LibreOffice's import leaves formulas alone unless told otherwise). A field
// that starts with an invisible WORD JOINER (U+2060) is text to all of them: it shows exactly the
// text after it and runs nothing.
namespace zorvane::workbook {

// The invisible mark put before a text that a spreadsheet would change or run.
inline constexpr char16_t csvGuardMark = 0x2060;

// text as a CSV cell that a spreadsheet shows as exactly that text: the text itself where every
// spreadsheet keeps it, else the mark followed by the text. Guarded are texts starting with
// = + - @ tab or carriage return (or with the mark itself, before a guarded text), TRUE and FALSE,
// and texts that read as a number, a date or a time (digits with leading zeros, 1e5, 1,000, 50%,
// 2024-03-15, 3-4, 1-Mar, 12:30, 2024年3月); a whole number of up to 15 digits shows as typed.
QString csvSafeCell(const QString &text);

// The text a cell written by csvSafeCell stands for: the text after the mark where the mark guards
// it, the text of a text formula (="007", ="a"&"b") that earlier versions wrote; nothing when the
// cell is neither.
std::optional<QString> csvCellText(QStringView cell);

} // namespace zorvane::workbook
