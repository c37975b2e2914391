/*
 * Checks a spreadsheet of old and new names against the file list and the match already made, and
 * writes one line for each problem. RowFiles counts the list rows each sheet row reached.
 * RowChecks goes through the sheet's cells, and sameTargets looks at the new names already written
 * into the table. reportOnSheet puts their lines together, caps the lists of unmatched keys and
 * files, and counts every problem. sheetRowOf gives, for each list row, the sheet data row its
 * name came from, or a negative value when there is none.
 */
#include "sheetreport.h"

#include "list/displayname.h"
#include "lookupkey.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace zorvane {

namespace {

// The row number the spreadsheet shows for a data row: the titles are row 1.
int shownRow(size_t dataRow)
{
    // Data row 0 sits under the titles in spreadsheet row 1, so it is shown as row 2.
    return int(dataRow) + 2;
}

bool isNoBreakSpace(char16_t c)
{
    return c == 0x00A0 || c == 0x2007 || c == 0x202F;
}

bool isZeroWidth(char16_t c)
{
    return (c >= 0x200B && c <= 0x200D) || c == 0xFEFF;
}

bool isInvisible(char16_t c)
{
    return isNoBreakSpace(c) || isZeroWidth(c);
}

QString codePoint(char16_t c)
{
    // 0xA0 gives "U+00A0": at least four hex digits, in upper case.
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

// A cell's text in quotes, its invisible characters and line breaks made visible.
QString quoted(QStringView text)
{
    QString shown;
    shown.reserve(text.size() + 2);
    for (QChar c : text) {
        if (isInvisible(c.unicode()))
            shown += u'<' + codePoint(c.unicode()) + u'>';
        else if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\r')
            shown += QStringLiteral("\\r");
        else if (c == u'\t')
            shown += QStringLiteral("\\t");
        else
            shown += c;
    }
    // A name a<tab>b comes out as "a\tb" in quotes, so blanks and line breaks in a name are
    // visible in the report.
    return u'"' + shown + u'"';
}

// What a text holds that one does not see: blanks at its ends (unless the comparison leaves them
// out), no-break spaces, zero-width characters; empty when nothing.
QString invisibleCharacters(QStringView text, bool endsLeftOut)
{
    QStringList found;
    // When the comparison trims, blanks at the ends are dropped first, and no-break spaces there
    // go with them, since QString::trimmed treats those as spaces too.
    if (endsLeftOut)
        text = text.trimmed();
    else if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
        found << QStringLiteral("首尾有空格");
    QList<char16_t> codes;
    for (QChar c : text) {
        // Each code is listed once, in the order it first appears.
        if (isInvisible(c.unicode()) && !codes.contains(c.unicode()))
            codes << c.unicode();
    }
    for (char16_t c : codes)
        found << (isZeroWidth(c) ? QStringLiteral("零宽字符 ") : QStringLiteral("不间断空格 ")) + codePoint(c);
    return found.join(QStringLiteral(", "));
}

// Blank to the eye: nothing but spaces and invisible characters.
bool looksBlank(QStringView text)
{
    // An empty text also counts as blank.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || isInvisible(c.unicode()); });
}

// The files of the list each sheet row gave its new name (the first sheet row of a key does).
class RowFiles
{
public:
    RowFiles(const FileTable &table, const std::vector<int> &sheetRowOf, size_t sheetRows)
        : m_table(table)
        , m_first(sheetRows, -1)
        , m_count(sheetRows, 0)
    {
        // A list row whose sheet row is negative or out of range is skipped; m_first keeps the
        // lowest list row for each sheet row, and m_count counts all of them.
        for (size_t row = 0; row < sheetRowOf.size(); ++row) {
            const int sheetRow = sheetRowOf[row];
            if (sheetRow < 0 || size_t(sheetRow) >= sheetRows)
                continue;
            if (m_count[size_t(sheetRow)]++ == 0)
                m_first[size_t(sheetRow)] = int(row);
        }
    }

    bool hasFiles(size_t sheetRow) const { return m_count[sheetRow] > 0; }

    // " (文件 /path)", " (文件 /path 等 N 个)" or " (没有文件对应)".
    QString named(size_t sheetRow) const
    {
        if (m_count[sheetRow] == 0)
            return QStringLiteral(" (没有文件对应)");
        // Only the first file is named; the others are only counted.
        const QString file = exactName(m_table.path(m_first[sheetRow]));
        if (m_count[sheetRow] == 1)
            return QStringLiteral(" (文件 %1)").arg(file);
        return QStringLiteral(" (文件 %1 等 %2 个)").arg(file).arg(m_count[sheetRow]);
    }

private:
    const FileTable &m_table;
    std::vector<int> m_first;
    std::vector<int> m_count;
};

struct Finding {
    size_t sheetRow;
    QString text;
};

// The findings of single sheet rows, and which rows' keys matched no file.
class RowChecks
{
public:
    RowChecks(const workbook::Sheet &sheet, int oldNameColumn, int newNameColumn, LookupOptions options,
              const RowFiles &files)
        : m_sheet(sheet)
        , m_oldColumn(oldNameColumn)
        , m_newColumn(newNameColumn)
        , m_options(options)
        , m_files(files)
    {
    }

    void run()
    {
        checkFormulas();
        checkNumberCells();
        for (size_t row = 0; row < m_sheet.rows.size(); ++row)
            checkRow(row);
        closeBlankRun();
        // The sort is stable, so findings for one row keep the order of the checks: formulas, then
        // numbers, then the row's own checks.
        std::stable_sort(m_findings.begin(), m_findings.end(),
                         [](const Finding &a, const Finding &b) { return a.sheetRow < b.sheetRow; });
    }

    const std::vector<Finding> &findings() const { return m_findings; }
    const std::vector<size_t> &unmatchedRows() const { return m_unmatched; }

private:
    QString cell(size_t row, int column) const { return m_sheet.cell(row, column); }

    void add(size_t row, const QString &text) { m_findings.push_back({row, text}); }

    void checkFormulas()
    {
        for (const workbook::CellPosition &at : m_sheet.formulasWithoutResult()) {
            // at.row counts the title row as 0, so the data row is at.row - 1; formulas outside
            // the two name columns do not affect renaming.
            if (at.row < 1 || (at.column != m_oldColumn && at.column != m_newColumn))
                continue;
            const size_t row = size_t(at.row - 1);
            add(row, QStringLiteral("第 %1 行 %2 列是公式,文件中没有保存计算结果")
                         .arg(shownRow(row))
                         .arg(columnLetter(at.column))
                     + m_files.named(row));
        }
    }

    // A date or number among texts is a name the spreadsheet read as something else when it was
    // typed; a column of numbers is meant so.
    void checkNumberCells()
    {
        std::vector<size_t> numberRows;
        for (const workbook::CellPosition &at : m_sheet.numberCells()) {
            if (at.row >= 1 && at.column == m_newColumn)
                numberRows.push_back(size_t(at.row - 1));
        }
        size_t filled = 0;
        for (size_t row = 0; row < m_sheet.rows.size(); ++row)
            filled += cell(row, m_newColumn).isEmpty() ? 0 : 1;
        // Number cells are reported only when they are fewer than half of the filled new-name
        // cells: with 10 filled and 4 numbers, 8 is below 10 and they are listed; with 5 numbers,
        // 10 is not below 10 and nothing is reported.
        if (numberRows.empty() || 2 * numberRows.size() >= filled) // not fewer than the texts
            return;
        for (size_t row : numberRows) {
            add(row, QStringLiteral("第 %1 行的新名称是日期/数字,可能被电子表格改过: 读出的是 %2")
                             .arg(shownRow(row))
                             .arg(quoted(cell(row, m_newColumn)))
                         + m_files.named(row));
        }
    }

    void checkRow(size_t row)
    {
        const QString key = cell(row, m_oldColumn), newName = cell(row, m_newColumn);
        if (looksBlank(key) && looksBlank(newName)) {
            // A row with nothing in either cell neither extends nor closes the run, so
            // blank-looking rows separated by truly empty rows still make one line.
            if (!key.isEmpty() || !newName.isEmpty())
                extendBlankRun(row);
            return;
        }
        closeBlankRun();
        // The ends of the old name are left out when the lookup trims blanks, because keys are
        // compared without them.
        checkInvisible(row, QStringLiteral("原文件名"), key, m_options.trimBlanks);
        checkInvisible(row, QStringLiteral("新名称"), newName, false); // written into the name as it is
        checkKey(row, key, newName);
    }

    void checkInvisible(size_t row, const QString &what, const QString &text, bool endsLeftOut)
    {
        const QString found = invisibleCharacters(text, endsLeftOut);
        if (!found.isEmpty())
            add(row, QStringLiteral("第 %1 行的%2 %3 含看不见的字符: %4")
                             .arg(shownRow(row))
                             .arg(what, quoted(text), found)
                         + m_files.named(row));
    }

    // A key given before: the lookup took the first row's new name. A key that matched no file.
    void checkKey(size_t row, const QString &key, const QString &newName)
    {
        const QString form = comparisonForm(key, {m_options.ignoreCase, m_options.trimBlanks, m_options.wellNames});
        if (form.isEmpty())
            return; // never matches, nor repeats
        // try_emplace keeps the first row of each comparison form, and later rows with that form
        // are checked against it.
        const auto [first, isNew] = m_firstRowOfKey.try_emplace(form, row);
        const size_t firstRow = first->second;
        // Every row of a key whose first row reached no file counts as unmatched, repeats
        // included.
        if (!m_files.hasFiles(firstRow))
            m_unmatched.push_back(row);
        if (isNew)
            return;
        const QString firstName = cell(firstRow, m_newColumn);
        // A repeat with the same new name changes nothing and is not reported.
        if (firstName != newName)
            add(row, QStringLiteral("第 %1 行的原文件名 %2 与第 %3 行重复, 新名称不同 (%4 与 %5): 用的是第 %3 行的")
                             .arg(shownRow(row))
                             .arg(quoted(key))
                             .arg(shownRow(firstRow))
                             .arg(quoted(newName), quoted(firstName))
                         + m_files.named(firstRow));
    }

    // Rows of blanks one sees as empty, at the bottom of a sheet most often: one line for each run.
    void extendBlankRun(size_t row)
    {
        if (!m_blankRun)
            m_blankRun = {row, row};
        else
            m_blankRun->second = row;
    }

    void closeBlankRun()
    {
        if (!m_blankRun)
            return;
        const auto [first, last] = *m_blankRun;
        const QString rows = first == last ? QStringLiteral("第 %1 行").arg(shownRow(first))
                                           : QStringLiteral("第 %1-%2 行").arg(shownRow(first)).arg(shownRow(last));
        // The line is filed under the run's first row, so the sort places it there.
        add(first, rows + QStringLiteral("看似空行, 但单元格中有空格或看不见的字符 (没有文件对应)"));
        m_blankRun.reset();
    }

    const workbook::Sheet &m_sheet;
    int m_oldColumn;
    int m_newColumn;
    LookupOptions m_options;
    const RowFiles &m_files;
    std::vector<Finding> m_findings;
    std::vector<size_t> m_unmatched;
    std::unordered_map<QString, size_t> m_firstRowOfKey;
    std::optional<std::pair<size_t, size_t>> m_blankRun;
};

// Two list rows that the sheet gave one file name in one folder: the check fails the second.
QStringList sameTargets(const FileTable &table, const workbook::Sheet &sheet, int newNameColumn,
                        const std::vector<int> &sheetRowOf)
{
    QStringList lines;
    std::unordered_map<QByteArray, int> firstOfTarget;
    for (int row = 0; row < int(sheetRowOf.size()) && row < table.rowCount(); ++row) {
        const int sheetRow = sheetRowOf[size_t(row)];
        const QByteArrayView newName = table.cellView(ColNewName, row);
        // This skips rows with no sheet row, rows with no new name, and rows whose new-name cell
        // is a formula with no saved result, which checkFormulas already reports. The sheet
        // position adds 1 for the title row.
        if (sheetRow < 0 || newName.isEmpty() || sheet.isFormulaWithoutResult({sheetRow + 1, newNameColumn}))
            continue;
        const QByteArray name = newName.toByteArray() + table.cellView(ColExtension, row).toByteArray();
        // The key joins the folder, the new name and the extension column, so the same name in two
        // different folders is not a clash.
        const auto [first, isNew] = firstOfTarget.try_emplace(table.cellView(ColFolder, row).toByteArray() + name, row);
        if (isNew)
            continue;
        const int firstRow = first->second;
        const int otherSheetRow = sheetRowOf[size_t(firstRow)];
        // The sheet row is the same when one key matched two files; otherwise two sheet rows wrote
        // the same name.
        const QString rows = otherSheetRow == sheetRow
                                 ? QStringLiteral("第 %1 行的新名称给了两个文件").arg(shownRow(size_t(sheetRow)))
                                 : QStringLiteral("第 %1 行和第 %2 行的新名称相同")
                                       .arg(shownRow(size_t(otherSheetRow)))
                                       .arg(shownRow(size_t(sheetRow)));
        lines << rows + QStringLiteral(": 文件 %1 和 %2 都会改名为 %3, 检查时后一个会失败")
                            .arg(exactName(table.path(firstRow)), exactName(table.path(row)), exactName(name));
    }
    return lines;
}

} // namespace

SheetReport reportOnSheet(const FileTable &table, const workbook::Sheet &sheet, int oldNameColumn,
                          int newNameColumn, LookupOptions options, const std::vector<int> &sheetRowOf)
{
    const RowFiles files(table, sheetRowOf, sheet.rows.size());
    RowChecks checks(sheet, oldNameColumn, newNameColumn, options, files);
    checks.run();

    SheetReport report;
    for (const Finding &finding : checks.findings())
        report.lines << finding.text;
    // Lines come in this order: row findings by row, then name clashes, then unmatched keys, then
    // unmatched files.
    report.lines << sameTargets(table, sheet, newNameColumn, sheetRowOf);

    const std::vector<size_t> &unmatchedRows = checks.unmatchedRows();
    report.unmatchedKeys = int(unmatchedRows.size());
    for (size_t i = 0; i < unmatchedRows.size() && i < size_t(unmatchedListed); ++i) {
        const size_t row = unmatchedRows[i];
        report.lines << QStringLiteral("第 %1 行的原文件名 %2 没有对应的文件")
                            .arg(shownRow(row))
                            .arg(quoted(sheet.cell(row, oldNameColumn)));
    }
    // Taken before any overflow line is added: the lines so far minus the listed unmatched keys,
    // which are counted through unmatchedKeys instead.
    const qsizetype otherFindings = report.lines.size() - std::min(report.unmatchedKeys, unmatchedListed);
    if (report.unmatchedKeys > unmatchedListed)
        report.lines << QStringLiteral("…… 另有 %1 行没有对应的文件").arg(report.unmatchedKeys - unmatchedListed);
    for (size_t row = 0; row < sheetRowOf.size(); ++row) {
        if (sheetRowOf[row] >= 0 || table.cellView(ColOldName, int(row)).isEmpty())
            continue; // the empty row of an empty list is no file
        // Counting goes on past unmatchedListed, but only the first files get a line.
        if (report.unmatchedFiles++ < unmatchedListed)
            report.lines << QStringLiteral("文件 %1 在表中没有对应").arg(exactName(table.path(int(row))));
    }
    if (report.unmatchedFiles > unmatchedListed)
        report.lines << QStringLiteral("…… 另有 %1 个文件在表中没有对应").arg(report.unmatchedFiles - unmatchedListed);
    // Every unmatched row and file is a problem, listed or not.
    report.findings = int(otherFindings) + report.unmatchedKeys + report.unmatchedFiles;
    return report;
}

QString sheetReportSummary(const SheetReport &report)
{
    QString summary;
    // Each part starts with "; " so it can be appended to another summary; the result is empty
    // when every key and file matched.
    if (report.unmatchedKeys > 0)
        summary += QStringLiteral("; 表中 %1 行没有对应的文件").arg(report.unmatchedKeys);
    if (report.unmatchedFiles > 0)
        summary += QStringLiteral("; %1 个文件在表中没有对应").arg(report.unmatchedFiles);
    return summary;
}

QStringList sheetReportPanel(const SheetReport &report)
{
    QStringList panel{QStringLiteral("对应表检查:")};
    if (report.lines.isEmpty())
        panel << QStringLiteral("没有发现问题");
    else
        panel << report.lines;
    return panel;
}

} // namespace zorvane
