// The report on a correspondence table after its lookup: sample sheets of a lab written as
// workbooks (.xls record by record, .xlsx by libxlsxwriter, .ods as its XML), read back and looked up
// against real files; each pitfall reported once, naming its sheet row and its file, and nothing on
// clean plates.
#include "biffwriter.h"
#include "naming/sheetreport.h"
#include "ziptestutil.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <xlsxwriter.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Sheet rows of cells: a text, or "{date}yyyy-MM-dd" for a date shown as d-mmm (what a spreadsheet
// makes of 1-Mar or SEPT1 typed in), "{number}N" for a number, "{formula}" for a formula whose result
// the file does not keep, "{blank}" for a cell formatted but empty.
using Rows = QList<QStringList>;

// The values index the extension list in sampleSheets, so Xls, Xlsx, Ods must keep this order;
// data rows carry them as plain ints.
enum class Format { Xls, Xlsx, Ods };

QString dateKind()
{
    return QStringLiteral("{date}");
}

// Day serial counted from 1899-12-30, the number spreadsheets keep under a date format: 2024-03-01
// gives 45352.
double serialOf(const QString &isoDate)
{
    return double(QDate(1899, 12, 30).daysTo(QDate::fromString(isoDate, Qt::ISODate)));
}

// The C locale keeps the month abbreviation independent of the machine's language: 2024-03-01
// becomes "1-Mar", the text an .ods date cell shows.
QString shownDate(const QString &isoDate)
{
    return QLocale::c().toString(QDate::fromString(isoDate, Qt::ISODate), QStringLiteral("d-MMM"));
}

// Writes a one-sheet .xls through BiffBook and wraps its stream in an OLE2 file; an empty string
// writes no cell at all.
void writeXls(const QString &path, const Rows &rows)
{
    BiffBook book;
    book.addSheet(QStringLiteral("Sheet1"));
    const int dateXf = book.formatXf(QStringLiteral("d-mmm"));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString &cell = rows[r][c];
            // mid(6) and mid(8) cut the six-character "{date}" and eight-character "{number}"
            // markers; a date is stored as a number with the d-mmm format, so only that format
            // tells it apart from a number.
            if (cell.startsWith(dateKind()))
                book.number(r, c, serialOf(cell.mid(6)), dateXf);
            else if (cell.startsWith(u"{number}"))
                book.number(r, c, cell.mid(8).toDouble());
            else if (cell == u"{formula}")
                book.formulaEmptyText(r, c);
            else if (cell == u"{blank}")
                book.blank(r, c);
            else if (!cell.isEmpty())
                book.text(r, c, cell);
        }
    }
    QVERIFY(writeOle2(path, book.stream()));
}

// Same rows as .xlsx through libxlsxwriter; QFile::encodeName gives the C API a local 8-bit path,
// and nothing reaches disk before workbook_close.
void writeXlsx(const QString &path, const Rows &rows)
{
    lxw_workbook *workbook = workbook_new(QFile::encodeName(path).constData());
    QVERIFY(workbook);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Sheet1");
    lxw_format *date = workbook_add_format(workbook);
    format_set_num_format(date, "d-mmm");
    // libxlsxwriter ignores a blank cell that has no format, so this bold format is there only to
    // make the formatted-but-empty cell exist in the file.
    lxw_format *blank = workbook_add_format(workbook);
    format_set_bold(blank);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString &cell = rows[r][c];
            if (cell.startsWith(dateKind())) {
                const QDate day = QDate::fromString(cell.mid(6), Qt::ISODate);
                lxw_datetime when{day.year(), day.month(), day.day(), 0, 0, 0};
                worksheet_write_datetime(sheet, lxw_row_t(r), lxw_col_t(c), &when, date);
            } else if (cell.startsWith(u"{number}")) {
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), cell.mid(8).toDouble(), nullptr);
            } else if (cell == u"{formula}") {
                worksheet_write_formula(sheet, lxw_row_t(r), lxw_col_t(c), "=A1&\"-1\"", nullptr);
            } else if (cell == u"{blank}") {
                worksheet_write_blank(sheet, lxw_row_t(r), lxw_col_t(c), blank);
            } else if (!cell.isEmpty()) {
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cell.toUtf8().constData(), nullptr);
            }
        }
    }
    QCOMPARE(workbook_close(workbook), LXW_NO_ERROR);
}

// Builds one ODS table-cell: dates carry their ISO value and the d-MMM text, formulas only the
// formula attribute with no value, and texts are HTML-escaped so they stay legal XML.
QByteArray odsCell(const QString &cell)
{
    const QByteArray text = cell.toHtmlEscaped().toUtf8();
    if (cell.startsWith(dateKind()))
        return "<table:table-cell office:value-type=\"date\" office:date-value=\"" + cell.mid(6).toUtf8()
               + "\"><text:p>" + shownDate(cell.mid(6)).toUtf8() + "</text:p></table:table-cell>";
    if (cell.startsWith(u"{number}"))
        return "<table:table-cell office:value-type=\"float\" office:value=\"" + cell.mid(8).toUtf8()
               + "\"><text:p>" + cell.mid(8).toUtf8() + "</text:p></table:table-cell>";
    if (cell == u"{formula}")
        return "<table:table-cell table:formula=\"of:=[.A1]&amp;&quot;-1&quot;\"/>";
    // ODS cells are positional in their row, so an empty cell still needs its own element or every
    // later cell would shift one column left.
    if (cell.isEmpty() || cell == u"{blank}")
        return "<table:table-cell/>";
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text + "</text:p></table:table-cell>";
}

// Builds one table-row per sheet row inside a table named Sheet1, then hands the closed table to
// odsMembers and writeZip.
void writeOds(const QString &path, const Rows &rows)
{
    QByteArray table = "<table:table table:name=\"Sheet1\">";
    for (const QStringList &row : rows) {
        table += "<table:table-row>";
        for (const QString &cell : row)
            table += odsCell(cell);
        table += "</table:table-row>";
    }
    writeZip(QFile::encodeName(path), odsMembers(table + "</table:table>"));
}

// The wells of a plate row by row, A1 or A01.
QStringList wells(int rows, int columns, bool padded)
{
    QStringList names;
    for (int r = 0; r < rows; ++r) {
        for (int c = 1; c <= columns; ++c)
            names << QChar(u'A' + r) + QString::number(c).rightJustified(padded ? 2 : 1, u'0');
    }
    return names;
}

// A sheet of old and new names: titles, then the key of each well and the sample "S" + its number.
Rows plateSheet(const QStringList &keys)
{
    // The title row is sheet row 1, so keys[i] lands on sheet row i + 2 with S and i + 1 in three
    // digits (keys[0] gives S001 on row 2); these are the row numbers the findings quote.
    Rows rows{{QStringLiteral("孔位"), QStringLiteral("样品")}};
    for (int i = 0; i < keys.size(); ++i)
        rows << QStringList{keys[i], QStringLiteral("S%1").arg(i + 1, 3, 10, QLatin1Char('0'))};
    return rows;
}

QStringList withPrefix(const QString &prefix, const QStringList &names)
{
    QStringList prefixed;
    for (const QString &name : names)
        prefixed << prefix + name;
    return prefixed;
}

QStringList withSuffix(const QStringList &names, const QString &suffix)
{
    QStringList suffixed;
    for (const QString &name : names)
        suffixed << name + suffix;
    return suffixed;
}

// Packed into the int options column of the data table and turned back into LookupOptions by
// optionsOf.
enum OptionBit { IgnoreCase = 1, TrimBlanks = 2, WellNames = 8 };

LookupOptions optionsOf(int bits)
{
    LookupOptions options;
    options.ignoreCase = bits & IgnoreCase;
    options.trimBlanks = bits & TrimBlanks;
    options.wellNames = bits & WellNames;
    return options;
}

} // namespace

class TestSheetReport : public QObject
{
    Q_OBJECT

private slots:
    void sampleSheets_data();
    void sampleSheets();
};

void TestSheetReport::sampleSheets_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<Rows>("sheet");
    QTest::addColumn<QStringList>("files"); // in the plate's folder
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("matched");
    QTest::addColumn<QStringList>("findings"); // pieces of each line, in order, "*" between pieces
    QTest::addColumn<QList<int>>("unmatched"); // keys, files

    const QStringList wells96 = wells(8, 12, false), padded96 = wells(8, 12, true);
    const QStringList wells384 = wells(16, 24, false), padded384 = wells(16, 24, true);
    const QList<int> none{0, 0};

    // Clean plates: every file named, nothing reported.
    for (const auto &[format, name] : {std::pair{Format::Xls, "xls"}, std::pair{Format::Xlsx, "xlsx"},
                                       std::pair{Format::Ods, "ods"}}) {
        // A1 keys must reach A01 files through WellNames alone, in all three formats, with no
        // finding.
        QTest::addRow("clean 96, A1 keys, A01 files (%s)", name)
            << int(format) << plateSheet(wells96) << withSuffix(padded96, ".ab1") << int(WellNames) << 96
            << QStringList{} << none;
    }
    QTest::newRow("clean 96, A01 keys, A1 files")
        << int(Format::Xls) << plateSheet(padded96) << withSuffix(wells96, ".ab1") << int(WellNames) << 96
        << QStringList{} << none;
    // Each key matches both its .ab1 and its .seq file, so matched counts files: 384 × 2 = 768.
    QTest::newRow("clean 384 with a plate prefix, .ab1 and .seq of each well")
        << int(Format::Xlsx) << plateSheet(withPrefix("P1_", wells384))
        << withSuffix(withPrefix("P1_", padded384), ".ab1") + withSuffix(withPrefix("P1_", padded384), ".seq")
        << int(WellNames) << 768 << QStringList{} << none;
    // Lower-case b2 must reach B02.ab1 without the IgnoreCase bit, and the two formatted empty
    // rows at the end must stay silent.
    Rows emptyTail = plateSheet({"plate7-A1", "plate7-b2", "plate7-P24"});
    emptyTail << QStringList{"{blank}", "{blank}"} << QStringList{"{blank}", "{blank}"};
    QTest::newRow("clean, plate7- prefix, formatted empty rows at the bottom")
        << int(Format::Xls) << emptyTail << QStringList{"plate7-A01.ab1", "plate7-B02.ab1", "plate7-P24.ab1"}
        << int(WellNames) << 3 << QStringList{} << none;
    Rows numbers = plateSheet(wells(1, 4, false));
    for (int row = 1; row <= 4; ++row)
        numbers[row][1] = QStringLiteral("{number}%1").arg(1000 + row);
    // A whole column of numbers is expected silent, unlike the lone number among texts in the next
    // case.
    QTest::newRow("a column of numbers is meant so")
        << int(Format::Xls) << numbers << withSuffix(wells(1, 4, true), ".ab1") << int(WellNames) << 4
        << QStringList{} << none;

    // Each pitfall.
    Rows mangled = plateSheet(wells(1, 8, false));
    // Index 3 is sheet row 4 and index 6 is sheet row 7, the rows the findings below quote.
    mangled[3][1] = QStringLiteral("{date}2024-03-01");
    mangled[4][1] = QStringLiteral("{date}2024-09-01");
    mangled[6][1] = QStringLiteral("{number}1001");
    for (const auto &[format, name] : {std::pair{Format::Xls, "xls"}, std::pair{Format::Xlsx, "xlsx"},
                                       std::pair{Format::Ods, "ods"}}) {
        QTest::addRow("dates and numbers among texts (%s)", name)
            << int(format) << mangled << withSuffix(wells(1, 8, true), ".ab1") << int(WellNames) << 8
            << QStringList{"第 4 行的新名称是日期/数字,可能被电子表格改过", "第 5 行的新名称是日期/数字,可能被电子表格改过",
                           "第 7 行的新名称是日期/数字,可能被电子表格改过: 读出的是 \"1001\" (文件 "}
            << none;
    }

    Rows invisible = plateSheet(wells(1, 8, false));
    invisible[2][1] = QStringLiteral("S002 ");
    invisible[3][1] = QStringLiteral("S\u00A0003");
    invisible[4][1] = QStringLiteral("S004\uFEFF");
    invisible[5][1] = QStringLiteral("S0\u200D05");
    invisible[6][0] = QStringLiteral("A6\u00A0"); // the option takes it away
    invisible[7][0] = QStringLiteral("A7\u200C");
    invisible[8][0] = QStringLiteral(" A8");
    // TrimBlanks lets the keys with a no-break space and " A8" match silently, but U+200C is not
    // trimmed, leaving one key and A07.ab1 unmatched: 7 matched; the new-name findings of sheet
    // rows 3 to 6 remain.
    QTest::newRow("invisible characters, blanks trimmed")
        << int(Format::Xls) << invisible << withSuffix(wells(1, 8, true), ".ab1") << int(WellNames | TrimBlanks) << 7
        << QStringList{"第 3 行的新名称 \"S002 \" 含看不见的字符: 首尾有空格 (文件 ",
                       "第 4 行的新名称 \"S<U+00A0>003\" 含看不见的字符: 不间断空格 U+00A0 (文件 ",
                       "第 5 行的新名称 \"S004<U+FEFF>\" 含看不见的字符: 零宽字符 U+FEFF (文件 ",
                       "第 6 行的新名称 \"S0<U+200D>05\" 含看不见的字符: 零宽字符 U+200D (文件 ",
                       "第 8 行的原文件名 \"A7<U+200C>\" 含看不见的字符: 零宽字符 U+200C (没有文件对应)",
                       "第 8 行的原文件名 \"A7<U+200C>\" 没有对应的文件", "A07.ab1 在表中没有对应"}
        << QList<int>{1, 1};
    // Without trimming all three keys fail, so 5 match; the expected order is character findings
    // by sheet row, then keys without a file, then files without a key.
    QTest::newRow("invisible characters, blanks kept")
        << int(Format::Xlsx) << invisible << withSuffix(wells(1, 8, true), ".ab1") << int(WellNames) << 5
        << QStringList{"第 3 行的新名称", "第 4 行的新名称", "第 5 行的新名称", "第 6 行的新名称",
                       "第 7 行的原文件名 \"A6<U+00A0>\" 含看不见的字符: 首尾有空格, 不间断空格 U+00A0 (没有文件对应)",
                       "第 8 行的原文件名 \"A7<U+200C>\"", "第 9 行的原文件名 \" A8\" 含看不见的字符: 首尾有空格",
                       "第 7 行的原文件名 \"A6<U+00A0>\" 没有对应的文件", "第 8 行的原文件名", "第 9 行的原文件名",
                       "A06.ab1 在表中没有对应", "A07.ab1 在表中没有对应", "A08.ab1 在表中没有对应"}
        << QList<int>{3, 3};
    Rows spaces = plateSheet(wells(1, 2, false));
    // Sheet rows 4 and 5 hold only a space or U+3000 and form one ranged finding; the formatted
    // empty row 6 stays silent.
    spaces << QStringList{" ", ""} << QStringList{"", "\u3000"} << QStringList{"{blank}", "{blank}"};
    QTest::newRow("rows of blanks at the bottom")
        << int(Format::Xls) << spaces << withSuffix(wells(1, 2, true), ".ab1") << int(WellNames) << 2
        << QStringList{"第 4-5 行看似空行, 但单元格中有空格或看不见的字符"} << none;

    Rows twice = plateSheet(wells(1, 3, false));
    // Under WellNames A01 is the key of sheet row 2, so its different new name is reported and row
    // 2 wins; A2 repeats row 3 with S002 unchanged and stays silent.
    twice << QStringList{"A01", "S999"} << QStringList{"A2", "S002"};
    QTest::newRow("a key given twice")
        << int(Format::Xls) << twice << withSuffix(wells(1, 3, true), ".ab1") << int(WellNames) << 3
        << QStringList{"第 5 行的原文件名 \"A01\" 与第 2 行重复, 新名称不同 (\"S999\" 与 \"S001\"): 用的是第 2 行的 (文件 "}
        << none;
    Rows oneName = plateSheet(wells(1, 3, false));
    // Sheet row 4 (A3) now also gives S001; A01.seq becomes S001.seq without a clash, so it adds a
    // match but no finding, and "*" lets other text come before each file name.
    oneName[3][1] = QStringLiteral("S001");
    QTest::newRow("two rows give one name")
        << int(Format::Xls) << oneName << withSuffix(wells(1, 3, true), ".ab1") + QStringList{"A01.seq"}
        << int(WellNames) << 4
        << QStringList{"第 2 行和第 4 行的新名称相同: 文件 *A01.ab1 和 *A03.ab1 都会改名为 S001.ab1, 检查时后一个会失败"}
        << none;
    // 24 files A01..D06 against keys A1, Z1 and Z2: one match, 2 keys and 23 files unmatched;
    // A02.ab1 is expected by name, 19 more file lines follow, and 3 files get no line.
    QStringList many = withSuffix(wells(4, 6, true), ".ab1");
    QTest::newRow("unmatched keys and files, the first 20 listed")
        << int(Format::Xls) << plateSheet({"A1", "Z1", "Z2"}) << many << int(WellNames) << 1
        << QStringList{"第 3 行的原文件名 \"Z1\" 没有对应的文件", "第 4 行的原文件名 \"Z2\" 没有对应的文件",
                       "A02.ab1 在表中没有对应"}
               + QStringList(19, QStringLiteral("在表中没有对应"))
        << QList<int>{2, 23};
    Rows formula = plateSheet(wells(1, 3, false));
    // Sheet row 3 (A2) is expected neither matched nor unmatched; only the formula finding reports
    // it.
    formula[2][1] = QStringLiteral("{formula}");
    QTest::newRow("a formula without its result")
        << int(Format::Xls) << formula << withSuffix(wells(1, 3, true), ".ab1") << int(WellNames) << 2
        << QStringList{"第 3 行 B 列是公式,文件中没有保存计算结果 (文件 "} << none;
}

// Writes the workbook, creates empty files under plate/, reads sheet 0 back and looks up with
// column 0 as key and column 1 as new name; applyCorrespondence runs first because reportOnSheet
// needs its sheetRowOf.
void TestSheetReport::sampleSheets()
{
    QFETCH(int, format);
    QFETCH(Rows, sheet);
    QFETCH(QStringList, files);
    QFETCH(int, options);
    QFETCH(int, matched);
    QFETCH(QStringList, findings);
    QFETCH(QList<int>, unmatched);

    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("samples.") + QStringList{"xls", "xlsx", "ods"}[format]);
    switch (Format(format)) {
    case Format::Xls:
        writeXls(book, sheet);
        break;
    case Format::Xlsx:
        writeXlsx(book, sheet);
        break;
    case Format::Ods:
        writeOds(book, sheet);
        break;
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("plate")));
    PathList paths;
    for (const QString &file : files) {
        // Empty files suffice, since only their names take part in the lookup.
        QFile made(dir.filePath(QStringLiteral("plate/") + file));
        QVERIFY(made.open(QIODevice::WriteOnly));
        paths.append(QFile::encodeName(made.fileName()));
    }
    FileTable table;
    table.fillGrid(paths);

    const workbook::Sheet read = workbook::openWorkbook(book)->readSheet(0);
    const LookupCounts counts = applyCorrespondence(table, read, 0, 1, optionsOf(options));
    QCOMPARE(counts.matched, matched);
    const SheetReport report = reportOnSheet(table, read, 0, 1, optionsOf(options), counts.sheetRowOf);
    const QString shown = report.lines.join(u'\n');
    // Every problem counts, also the unmatched ones past the listed 20.
    const int unlisted = std::max(0, unmatched[0] - unmatchedListed) + std::max(0, unmatched[1] - unmatchedListed);
    QVERIFY2(report.findings == findings.size() + unlisted, qPrintable(shown));
    for (int i = 0; i < findings.size(); ++i) {
        qsizetype at = 0;
        // Pieces must appear in order within report line i, each searched from where the previous
        // one began, so the order of the lines must match too.
        for (const QString &piece : findings[i].split(u'*')) {
            at = report.lines.value(i).indexOf(piece, at);
            QVERIFY2(at >= 0, qPrintable(QString::number(i) + u'\n' + shown));
        }
    }
    QCOMPARE((QList<int>{report.unmatchedKeys, report.unmatchedFiles}), unmatched);
    // One line per finding, plus one more only when unmatched files exceed the listed limit.
    QVERIFY2(report.lines.size() == findings.size() + (unmatched[1] > unmatchedListed ? 1 : 0), qPrintable(shown));
}

QTEST_MAIN(TestSheetReport)
#include "tst_sheetreport.moc"
