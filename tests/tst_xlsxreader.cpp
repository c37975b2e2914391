// The .xlsx reader on packages written by hand (each showing one rule of the format) and by
// libxlsxwriter in both of its modes.
#include "workbook/workbook.h"
#include "workbookdata.h"
#include "ziptestutil.h"

#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>

using namespace zorvane;
using namespace zorvane::test;
using workbook::Sheet;

using Rows = QList<QStringList>;
// Lets QTest carry Rows as a column type in cells_data.
Q_DECLARE_METATYPE(Rows)

namespace {

// The sheet as rows of texts, the titles first.
Rows rowsOf(const Sheet &sheet)
{
    Rows rows;
    // A sheet with no columns yields no rows at all, not an empty title row.
    if (sheet.columnCount > 0)
        rows.append(sheet.titles);
    // Taken by value so the resize below pads a copy and leaves the sheet as read.
    for (QStringList row : sheet.rows) {
        if (row.size() > sheet.columnCount)
            qWarning() << "row of" << row.size() << "cells in a sheet of" << sheet.columnCount;
        // Pads each row to the sheet width with empty strings; with three columns, a row {"a"}
        // becomes {"a", "", ""}. A longer row is cut after the warning.
        row.resize(sheet.columnCount);
        rows.append(row);
    }
    return rows;
}

// Style fragment in which cell style 1 uses the format 0000, style 2 the format yyyy-mm-dd, and
// style 0 the general format.
const QByteArray fourDigits = "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0000\"/>"
                              "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
                              "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs>";

} // namespace

class TestXlsxReader : public QObject
{
    Q_OBJECT

private slots:
    void fixtures_data();
    void fixtures();
    void cells_data();
    void cells();
    void readsAreFollowedAndStop_data();
    void readsAreFollowedAndStop();
    void sheetsThroughRelationships();
    void libxlsxwriterModes_data();
    void libxlsxwriterModes();
    void notAWorkbook();
    void formulasWithoutResults();
    void openpyxlFormulas();
    void farNoteIsNotTooLarge();
    void sparseSheets();

private:
    QTemporaryDir m_dir;
};

void TestXlsxReader::fixtures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::newRow("libreoffice") << QStringLiteral("full") << QStringLiteral("full.xlsx");
    QTest::newRow("openpyxl") << QStringLiteral("openpyxl") << QStringLiteral("openpyxl.xlsx");
}

// Workbooks written by other programs, cell for cell against the texts the spreadsheet shows.
void TestXlsxReader::fixtures()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    const auto reader = workbook::openWorkbook(workbookFixture(file));
    const QStringList names = expectedSheetNames(name);
    QCOMPARE(reader->sheetNames(), names);
    for (int i = 0; i < names.size(); ++i) {
        const workbook::Sheet sheet = reader->readSheet(i);
        // Split into lines so a mismatch reports the differing line rather than the whole sheet.
        QCOMPARE(sheetText(sheet).split(u'\n'), expectedSheetText(name, i + 1).split(u'\n'));
        QVERIFY(sheet.formulasWithoutResult().empty()); // computed and stored, or values only
    }
}

void TestXlsxReader::readsAreFollowedAndStop_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << QStringLiteral("full.xlsx");
    QTest::newRow("ods") << QStringLiteral("full.ods");
}

// Opening and reading a sheet report how far they are, up to the whole part, and stop with
// WorkCancelled once the flag is set; a stopped read leaves the workbook readable.
void TestXlsxReader::readsAreFollowedAndStop()
{
    QFETCH(QString, file);
    const QString path = workbookFixture(file);
    CancelFlag cancel{false};
    QList<int> reported;
    // One flag and one callback serve both calls; the callback collects every percent reported.
    const workbook::ReadProgress progress{&cancel, [&reported](int percent) { reported.append(percent); }};
    const auto reader = workbook::openWorkbook(path, progress);
    QVERIFY(!reported.isEmpty());
    // Opening must finish at 100; for the sheet read only some report is required, as the inline
    // note says.
    QCOMPARE(reported.last(), 100);
    reported.clear();
    const int last = int(reader->sheetNames().size()) - 1;
    const workbook::Sheet sheet = reader->readSheet(last, progress);
    QVERIFY(!reported.isEmpty()); // an .ods's last table may end before its part does

    cancel = true;
    // With the flag set both calls must throw WorkCancelled, whether or not they had started work.
    QVERIFY_THROWS_EXCEPTION(WorkCancelled, workbook::openWorkbook(path, progress));
    QVERIFY_THROWS_EXCEPTION(WorkCancelled, reader->readSheet(last, progress));
    cancel = false;
    // After the flag is cleared, the same reader reads the same text as before the cancelled read.
    QCOMPARE(sheetText(reader->readSheet(last)), sheetText(sheet));
}

void TestXlsxReader::cells_data()
{
    QTest::addColumn<QByteArray>("sheetData");
    QTest::addColumn<QByteArray>("sharedStrings");
    QTest::addColumn<QByteArray>("styles");
    QTest::addColumn<QByteArray>("workbookProperties");
    QTest::addColumn<Rows>("expected");

    // Runs are joined, the preserved trailing space and the non-breaking space are kept, and the
    // phonetic rPh text is left out.
    QTest::newRow("shared/rich-runs-joined-phonetic-dropped")
        << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>")
        << QByteArray("<si><r><t>春</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">游 </t></r>"
                      "<rPh sb=\"0\" eb=\"1\"><t>はる</t></rPh></si><si><t>0012\u00a0</t></si>")
        << QByteArray() << QByteArray() << Rows{{"春游 ", "0012\u00a0"}};
    // _x000D_ becomes a carriage return, while _x005F_ stands for an underscore, so the following
    // _x0041_ stays literal.
    QTest::newRow("shared/escaped-characters")
        << QByteArray("<row><c t=\"s\"><v>0</v></c></row>") << QByteArray("<si><t>a_x000D_b_x005F_x0041_</t></si>")
        << QByteArray() << QByteArray() << Rows{{"a\rb_x0041_"}};
    QTest::newRow("inline/plain-and-runs")
        << QByteArray("<row><c t=\"inlineStr\"><is><t>old</t></is></c><c t=\"inlineStr\"><is><r><t>n</t></r><r><t>ew</t></r></is></c></row>")
        << QByteArray() << QByteArray() << QByteArray() << Rows{{"old", "new"}};
    // Cell types: str is text, b is shown as TRUE or FALSE, e is the error text, and no type means
    // a number.
    QTest::newRow("formula-results/text-boolean-error-number")
        << QByteArray("<row><c t=\"str\"><f>A2&amp;\"z\"</f><v>abz</v></c><c t=\"b\"><f>1=1</f><v>1</v></c>"
                      "<c t=\"b\"><v>0</v></c><c t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c><f>2*3</f><v>6</v></c></row>")
        << QByteArray() << QByteArray() << QByteArray() << Rows{{"abz", "TRUE", "FALSE", "#DIV/0!", "6"}};
    // Large integers keep all their digits; fractions are cut to 15 significant digits.
    QTest::newRow("numbers/general")
        << QByteArray("<row><c><v>1001</v></c><c><v>2.5</v></c><c><v>123456789012345</v></c><c><v>0.33333333333333331</v></c></row>")
        << QByteArray() << QByteArray() << QByteArray() << Rows{{"1001", "2.5", "123456789012345", "0.333333333333333"}};
    // Style 99 lies past the three entries of cellXfs and falls back to the general format.
    QTest::newRow("numbers/styles")
        << QByteArray("<row><c s=\"1\"><v>7</v></c><c s=\"2\"><v>45366</v></c><c s=\"0\"><v>7</v></c><c s=\"99\"><v>7</v></c></row>")
        << QByteArray() << fourDigits << QByteArray() << Rows{{"0007", "2024-03-15", "7", "7"}};
    QTest::newRow("numbers/date1904")
        << QByteArray("<row><c s=\"2\"><v>43904</v></c></row>") << QByteArray() << fourDigits
        << QByteArray("date1904=\"1\"") << Rows{{"2024-03-15"}};
    QTest::newRow("numbers/iso-date-cell")
        << QByteArray("<row><c s=\"2\" t=\"d\"><v>2024-03-15T00:00:00Z</v></c></row>") << QByteArray() << fourDigits
        << QByteArray() << Rows{{"2024-03-15"}};
    // A1, C1 and B4 give three columns and four rows; the missing rows 2 and 3 come back empty.
    QTest::newRow("layout/sparse-rows-and-columns")
        << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>c</t></is></c></row>"
                      "<row r=\"4\"><c r=\"B4\"><v>2</v></c></row>")
        << QByteArray() << QByteArray() << QByteArray() << Rows{{"a", "", "c"}, {"", "", ""}, {"", "", ""}, {"", "2", ""}};
    // A cell without a reference follows the previous one, so the cell after C1 goes to D1; a row
    // without one follows the previous row.
    QTest::newRow("layout/cells-and-rows-without-references")
        << QByteArray("<row><c><v>1</v></c><c r=\"C1\"><v>3</v></c><c><v>4</v></c></row><row><c><v>5</v></c></row>")
        << QByteArray() << QByteArray() << QByteArray() << Rows{{"1", "", "3", "4"}, {"5", "", "", ""}};
    // Row 3 appears twice; the later C3 value 8 replaces the earlier 9.
    QTest::newRow("layout/cells-out-of-order-later-text-wins")
        << QByteArray("<row r=\"3\"><c r=\"C3\"><v>9</v></c><c r=\"A3\"><v>7</v></c></row>"
                      "<row r=\"2\"><c r=\"B2\"><v>5</v></c></row><row r=\"3\"><c r=\"C3\"><v>8</v></c></row>"
                      "<row r=\"1\"><c r=\"B1\"><v>2</v></c><c r=\"A1\"><v>1</v></c></row>")
        << QByteArray() << QByteArray() << QByteArray() << Rows{{"1", "2", ""}, {"", "5", ""}, {"7", "", "8"}};
    // The styled empty B1, the XFD1 cell with no value and the far row with an empty text add
    // neither columns nor rows.
    QTest::newRow("layout/empty-trailing-cells-and-rows-ignored")
        << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" s=\"1\"/><c r=\"XFD1\" t=\"s\"/></row>"
                      "<row r=\"1048576\"><c r=\"A1048576\" t=\"str\"><v></v></c></row>")
        << QByteArray() << fourDigits << QByteArray() << Rows{{"1"}};
    // Style 1 prefixes text, style 2 hides it, and the fourth section of style 3 wraps the
    // formula's text result in brackets; the number 5 under style 1 stays 5.
    QTest::newRow("text-format/prefix-hidden-fourth-section")
        << QByteArray("<row><c t=\"s\" s=\"1\"><v>0</v></c><c t=\"inlineStr\" s=\"2\"><is><t>gone</t></is></c>"
                      "<c t=\"str\" s=\"3\"><f>\"abc\"</f><v>abc</v></c><c s=\"1\"><v>5</v></c></row>")
        << QByteArray("<si><t>abc</t></si>")
        << QByteArray("<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"&quot;text&quot;@\"/>"
                      "<numFmt numFmtId=\"165\" formatCode=\";;;\"/><numFmt numFmtId=\"166\" formatCode=\"0;-0;0;&quot;[&quot;@&quot;]&quot;\"/></numFmts>"
                      "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/></cellXfs>")
        << QByteArray() << Rows{{"textabc", "", "[abc]", "5"}};
    // A single row is the title row, with no data rows after it.
    QTest::newRow("layout/titles-only") << QByteArray("<row><c t=\"inlineStr\"><is><t>old</t></is></c></row>")
                                        << QByteArray() << QByteArray() << QByteArray() << Rows{{"old"}};
    // No cells at all gives no columns, and rowsOf then yields no rows.
    QTest::newRow("layout/empty-sheet")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray() << Rows{};
}

void TestXlsxReader::cells()
{
    QFETCH(QByteArray, sheetData);
    QFETCH(QByteArray, sharedStrings);
    QFETCH(QByteArray, styles);
    QFETCH(QByteArray, workbookProperties);
    QFETCH(Rows, expected);
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/cells.xlsx";
    // Every row writes the same file; xlsxMembers builds the package around the fragments, with
    // one sheet named Sheet1.
    writeZip(path, xlsxMembers(sheetData, sharedStrings, styles, workbookProperties));
    const auto reader = workbook::openWorkbook(QString::fromUtf8(path));
    QCOMPARE(reader->sheetNames(), QStringList{"Sheet1"});
    QCOMPARE(rowsOf(reader->readSheet(0)), expected);
}

// Parts named as another writer names them: absolute targets, a chart sheet among the worksheets,
// no shared strings or styles at all, Chinese sheet names.
void TestXlsxReader::sheetsThroughRelationships()
{
    const QByteArray typeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const QByteArray mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // Absolute targets, a chart sheet between the worksheets, a percent-encoded target for a part
    // stored under its UTF-8 name, and a namespace prefix other than the usual one for the
    // relationship ids.
    const QList<ZipMember> members = {
        {"_rels/.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + typeBase + "officeDocument\" Target=\"/book/main.xml\"/></Relationships>"},
        {"book/_rels/main.xml.rels",
         "<Relationships><Relationship Id=\"s1\" Type=\"" + typeBase + "worksheet\" Target=\"/data/one.xml\"/>"
             "<Relationship Id=\"c1\" Type=\"" + typeBase + "chartsheet\" Target=\"chart.xml\"/>"
             "<Relationship Id=\"s2\" Type=\"" + typeBase + "worksheet\" Target=\"../data/%E4%BA%8C.xml\"/></Relationships>"},
        {"book/main.xml", "<workbook xmlns=\"" + mainNs + "\" xmlns:x=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
             "<sheet name=\"名单\" x:id=\"s1\"/><sheet name=\"图\" x:id=\"c1\"/><sheet name=\"第二页\" x:id=\"s2\"/></sheets></workbook>"},
        {"data/one.xml", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>一</t></is></c></row></sheetData></worksheet>"},
        {"data/二.xml", "<worksheet><sheetData><row><c><v>2</v></c></row></sheetData></worksheet>"},
    };
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/parts.xlsx";
    writeZip(path, members);
    const auto reader = workbook::openWorkbook(QString::fromUtf8(path));
    // The chart sheet is not listed, so index 1 is the second worksheet.
    QCOMPARE(reader->sheetNames(), (QStringList{"名单", "第二页"}));
    QCOMPARE(rowsOf(reader->readSheet(1)), Rows{{"2"}});
    QCOMPARE(rowsOf(reader->readSheet(0)), Rows{{"一"}});
}

void TestXlsxReader::libxlsxwriterModes_data()
{
    QTest::addColumn<bool>("constantMemory");
    QTest::newRow("shared-strings") << false;
    QTest::newRow("inline-strings") << true;
}

// libxlsxwriter writes its strings inline in its constant-memory mode: both files read alike.
void TestXlsxReader::libxlsxwriterModes()
{
    QFETCH(bool, constantMemory);
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/writer.xlsx";
    lxw_workbook_options options{};
    // In constant-memory mode strings are written inline instead of into the shared string table.
    options.constant_memory = constantMemory;
    lxw_workbook *book = workbook_new_opt(path.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "对应表");
    workbook_add_worksheet(book, "Sheet2");
    lxw_format *padded = workbook_add_format(book);
    format_set_num_format(padded, "0000");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(sheet, 0, 0, "原名", nullptr);
    worksheet_write_string(sheet, 0, 2, "新名", nullptr);
    worksheet_write_string(sheet, 1, 0, "IMG_0001 ", nullptr);
    worksheet_write_number(sheet, 1, 1, 12, padded);
    worksheet_write_string(sheet, 1, 2, "春游01", nullptr);
    worksheet_write_number(sheet, 2, 0, 1001, nullptr);
    worksheet_write_number(sheet, 2, 1, 45366, date);
    worksheet_write_boolean(sheet, 2, 2, 1, nullptr);
    worksheet_write_formula_str(sheet, 3, 0, "=A2&\"x\"", nullptr, "IMG_0001 x");
    worksheet_write_formula_num(sheet, 3, 2, "=A3*2", nullptr, 2002);
    // The file is complete only after workbook_close, so its result is checked before reading.
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);

    const auto reader = workbook::openWorkbook(QString::fromUtf8(path));
    QCOMPARE(reader->sheetNames(), (QStringList{"对应表", "Sheet2"}));
    QCOMPARE(rowsOf(reader->readSheet(0)),
             (Rows{{"原名", "", "新名"}, {"IMG_0001 ", "0012", "春游01"}, {"1001", "2024-03-15", "TRUE"}, {"IMG_0001 x", "", "2002"}}));
    // The second sheet has no cells, so no rows.
    QCOMPARE(rowsOf(reader->readSheet(1)), Rows{});
}

// Formulas whose writer stored no result (openpyxl) or a placeholder 0 with fullCalcOnLoad
// (libxlsxwriter) read as empty cells, marked; a result the writer was given is read.
void TestXlsxReader::formulasWithoutResults()
{
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/formulas.xlsx";
    lxw_workbook *book = workbook_new(path.constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    worksheet_write_string(sheet, 0, 0, "old", nullptr);
    worksheet_write_string(sheet, 0, 1, "new", nullptr);
    worksheet_write_string(sheet, 1, 0, "IMG_1", nullptr);
    // No result given, so the writer stores a placeholder, which must read as an empty, marked
    // cell.
    worksheet_write_formula(sheet, 1, 1, "=A2&\"x\"", nullptr);
    worksheet_write_string(sheet, 2, 0, "IMG_2", nullptr);
    worksheet_write_formula_str(sheet, 2, 1, "=A3&\"x\"", nullptr, "IMG_2x");
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
    workbook::Sheet read = workbook::openWorkbook(QString::fromUtf8(path))->readSheet(0);
    QCOMPARE(rowsOf(read), (Rows{{"old", "new"}, {"IMG_1", ""}, {"IMG_2", "IMG_2x"}}));
    // Positions count the title row as row 0, so the formula in the second row is {1, 1}.
    QCOMPARE(read.formulasWithoutResult(), (std::vector<workbook::CellPosition>{{1, 1}}));

    // Hand-written: formulas in C1 and B3 carry no value, while C3 has one; the missing row 2
    // reads empty.
    writeZip(path, xlsxMembers("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>k</t></is></c><c r=\"C1\"><f>1+1</f></c></row>"
                               "<row r=\"3\"><c r=\"B3\" t=\"str\"><f>\"a\"</f></c><c r=\"C3\"><f>1</f><v>1</v></c></row>"));
    read = workbook::openWorkbook(QString::fromUtf8(path))->readSheet(0);
    QCOMPARE(rowsOf(read), (Rows{{"k", "", ""}, {"", "", ""}, {"", "", "1"}}));
    QCOMPARE(read.formulasWithoutResult(), (std::vector<workbook::CellPosition>{{0, 2}, {2, 1}}));
}

// openpyxl writes a formula with an empty <v></v> and asks for recalculation on opening: the cell
// is a formula without a result, like one with no <v> at all.
void TestXlsxReader::openpyxlFormulas()
{
    const QString path = m_dir.filePath(QStringLiteral("openpyxl-formulas.xlsx"));
    // Runs the script with the path as its argument; a failure message, such as when Python or
    // openpyxl cannot run, makes the test skip rather than fail.
    const std::optional<QString> failure = pythonFailure(
        QStringLiteral("import openpyxl, sys\n"
                       "book = openpyxl.Workbook(); sheet = book.active\n"
                       "sheet.append(['old', 'new'])\n"
                       "sheet.append(['IMG_1', '=A2&\"x\"'])\n"
                       "sheet.append(['IMG_2', 'IMG_2x'])\n"
                       "book.save(sys.argv[1])\n"),
        {path});
    if (failure)
        QSKIP(qPrintable(*failure));
    const workbook::Sheet read = workbook::openWorkbook(path)->readSheet(0);
    QCOMPARE(rowsOf(read), (Rows{{"old", "new"}, {"IMG_1", ""}, {"IMG_2", "IMG_2x"}}));
    QCOMPARE(read.formulasWithoutResult(), (std::vector<workbook::CellPosition>{{1, 1}}));
}

// The cells present count, not the rectangle from A1: a long list with a note far to the right.
void TestXlsxReader::farNoteIsNotTooLarge()
{
    constexpr int rows = 20000;
    // ZZ is the 702nd column: 26 single letters plus 26 × 26 double ones.
    QByteArray sheetData = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>old</t></is></c>"
                           "<c r=\"ZZ1\" t=\"inlineStr\"><is><t>note</t></is></c></row>";
    // Rows 2 to 20000 give 19999 data rows, the last holding 20000 at index rows - 2.
    for (int row = 2; row <= rows; ++row)
        sheetData += "<row r=\"" + QByteArray::number(row) + "\"><c><v>" + QByteArray::number(row) + "</v></c></row>";
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/long.xlsx";
    writeZip(path, xlsxMembers(sheetData));
    const workbook::Sheet read = workbook::openWorkbook(QString::fromUtf8(path))->readSheet(0);
    QCOMPARE(read.columnCount, 702);
    QCOMPARE(read.titles.size(), 702);
    QCOMPARE(read.titles.back(), u"note"_qs);
    QCOMPARE(int(read.rows.size()), rows - 1);
    QCOMPARE(read.cell(size_t(rows - 2), 0), QString::number(rows));
    // The last row has only column A, so it stays far shorter than the sheet width.
    QVERIFY(read.rows.back().size() < 702); // a row keeps its own cells only
}

// Only the cells present are stored: 700 rows each with a note in the last column (11 million
// cells as a grid) and a sheet with cells at A1 and XFD1048576 only read in full.
void TestXlsxReader::sparseSheets()
{
    QByteArray notes = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>old</t></is></c></row>";
    // 700 data rows, each with a number in A and a note in XFD, column 16384.
    for (int row = 2; row <= 701; ++row)
        notes += "<row r=\"" + QByteArray::number(row) + "\"><c r=\"A" + QByteArray::number(row) + "\"><v>" + QByteArray::number(row)
                 + "</v></c><c r=\"XFD" + QByteArray::number(row) + "\" t=\"inlineStr\"><is><t>note</t></is></c></row>";
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/sparse.xlsx";
    writeZip(path, xlsxMembers(notes));
    Sheet read = workbook::openWorkbook(QString::fromUtf8(path))->readSheet(0);
    QCOMPARE(read.columnCount, 16384);
    QCOMPARE(int(read.rows.size()), 700);
    QCOMPARE(read.cell(699, 0), u"701"_qs);
    QCOMPARE(read.cell(699, 16383), u"note"_qs);
    // The last row holds just its two cells, not every column between them.
    QCOMPARE(read.rows.cellCount(699), 2);

    writeZip(path, xlsxMembers("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>old</t></is></c></row>"
                               "<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>far</t></is></c></row>"));
    read = workbook::openWorkbook(QString::fromUtf8(path))->readSheet(0);
    // The far cell is in row 1048576, so rows 2 to 1048576 give 1048575 data rows.
    QCOMPARE(int(read.rows.size()), 1048575);
    QCOMPARE(read.cell(1048574, 16383), u"far"_qs);
    QCOMPARE(read.rows.cellCount(1048574), 1);
    // The empty rows in between store no cells.
    QCOMPARE(read.rows.width(0), 0);
}

void TestXlsxReader::notAWorkbook()
{
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/document.docx";
    // A valid package whose main part is a word-processing document rather than a workbook.
    writeZip(path, {{"_rels/.rels", "<Relationships><Relationship Id=\"a\" Type=\"http://schemas.openxmlformats.org/"
                                    "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
                    {"word/document.xml", "<w:document xmlns:w=\"urn:w\"/>"}});
    try {
        workbook::openWorkbook(QString::fromUtf8(path));
        QFAIL("a word-processing document opened as a workbook");
    } catch (const workbook::WorkbookError &error) {
        // Opening must throw a WorkbookError that names the file.
        QVERIFY2(error.message().contains(QString::fromUtf8(path)), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
