#pragma once

#include "workbook/workbook.h"

#include <QString>
#include <QStringList>

#include <optional>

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

namespace zorvane::test {

// Runs script with Debian's python3 (sys.argv[1:] are arguments), whose packages (python3-openpyxl)
// write workbooks as their users' programs do. Returns nothing when it ran, else why it could not:
// a test skips with that.
std::optional<QString> pythonFailure(const QString &script, const QStringList &arguments = {});

} // namespace zorvane::test
