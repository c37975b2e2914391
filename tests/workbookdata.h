#pragma once

#include "workbook/workbook.h"

#include <QString>
#include <QStringList>

// The workbook fixtures in tests/data/workbooks and the texts every reader must give for them
// (see the README there). Tests that use these define ZORVANE_TEST_DATA (zorvane_parser_test does).
namespace zorvane::test {

// The path of a fixture file, e.g. "full.xls".
QString workbookFixture(const QString &fileName);

// expected/NAME.sheets.txt: the sheet names, in order.
QStringList expectedSheetNames(const QString &name);

// expected/NAME.N.tsv, N counted from 1.
QString expectedSheetText(const QString &name, int sheetNumber);

// A sheet in the layout of the expected files: titles, then rows; cells joined by tabs, with
// backslash, tab, line feed and carriage return escaped.
QString sheetText(const workbook::Sheet &sheet);

} // namespace zorvane::test
