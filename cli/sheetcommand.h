#pragma once

// `zorvane sheet FILE [SHEET]`: what the program reads from a workbook, on standard output, without
// a window. Without SHEET it prints the workbook's sheet names, one a line; with SHEET that sheet as
// the correspondence table sees it: the column names as the dialog lists them, then one line per
// data row, cells separated by a tab, each cell's backslash, tab, line feed and carriage return
// written as \\, \t, \n and \r; UTF-8. A file or sheet it cannot read: a message naming it on
// standard error and exit status 2.
namespace zorvane {

// argv[1] is "sheet"; creates the core application itself, so it must run before any other one.
int runSheetCommand(int argc, char *argv[]);

} // namespace zorvane
