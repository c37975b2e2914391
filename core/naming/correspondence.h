#pragma once

#include "list/filetable.h"
#include "workbook/workbook.h"

#include <QString>
#include <QStringList>

#include <vector>

// The correspondence table: new names looked up by old name in a sheet of a workbook.
namespace zorvane {

// The spreadsheet's letters of a column: A for 0, Z for 25, AA for 26.
QString columnLetter(int column);

// The names the column lists show for a sheet's titles, one per column: the title itself; a column
// with an empty title by its letter; titles that occur more than once with their letter added,
// "名称 (B)", so every column reads differently.
QStringList columnLabels(const QStringList &titles);

// Throws WorkbookError naming the workbook and the sheet when the sheet has no column titles or no
// rows below them: nothing could ever match in it.
void checkLookupSheet(const workbook::Sheet &sheet, const QString &path, const QString &sheetName);

// The warning for a sheet holding formulas whose results the file does not keep, naming the first
// such cell: "第 N 行 X 列是公式,文件中没有保存计算结果: 请用电子表格打开并保存一次"; empty when
// there is none.
QString formulaWarning(const workbook::Sheet &sheet);

// How old names compare with the sheet's keys. Without options a key matches only the whole value,
// letter case and blanks included.
struct LookupOptions {
    bool ignoreCase = false;
    // Blanks and no-break spaces at both ends of both sides are left out.
    bool trimBlanks = false;
    // A sheet key that is the old name followed by the row's extension matches too.
    bool keyWithExtension = false;
    // A well at the end of a name matches the same well written the other way, A1 and A01 alike
    // (lookupkey.h).
    bool wellNames = false;
};

// What a lookup run did: the rows it gave a new name, and, for each option that was off, how many
// of the rows left unmatched that option would have matched.
struct LookupCounts {
    int matched = 0;
    int moreIgnoringCase = 0;
    int moreTrimmingBlanks = 0;
    int moreWithExtension = 0;
    int moreWithWellNames = 0;
    // For each row of the list, the data row of the sheet (0 = the first below the titles) whose
    // key it matched, or -1: what a report on the sheet needs to name each row's file.
    std::vector<int> sheetRowOf;
};

// Looks up every row's old name in the sheet's column oldNameColumn and writes the value of
// newNameColumn of the first sheet row from the top that matches into the row's new name (an empty
// value empties it). Rows without a match keep their new name. An empty key, on either side, never
// matches; a new-name cell that is a formula without a stored result names nothing (the row keeps
// its new name and is not counted). A key matches an old name by its exact form (displayname.h: the
// text itself for most names), or, for bytes that are not UTF-8, also by their GB18030 reading, which
// the list shows; new names are written as UTF-8. The sheet is indexed once per run.
LookupCounts applyCorrespondence(FileTable &table, const workbook::Sheet &sheet, int oldNameColumn,
                                 int newNameColumn, LookupOptions options);

// The status line after a run: "使用对应表对应 N 个文件", then what each option that was off would
// have added.
QString correspondenceSummary(const LookupCounts &counts);

} // namespace zorvane
