// The .ods reader on content.xml written by hand, each table showing one rule of the format.
#include "workbook/workbook.h"
#include "workbookdata.h"
#include "ziptestutil.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zorvane;
using namespace zorvane::test;
using workbook::Sheet;

using Rows = QList<QStringList>;
// Registers Rows so that QTest can use it as a data column in cells_data.
Q_DECLARE_METATYPE(Rows)

namespace {

// Flattens a sheet into the shape the expectations use: the titles first, then each data row
// padded or cut to columnCount. For example, with titles merged,"",c the row a,hidden is padded to
// a,hidden,"". A sheet with no columns gives no rows at all, not even an empty title row.
Rows rowsOf(const Sheet &sheet)
{
    Rows rows;
    if (sheet.columnCount > 0)
        rows.append(sheet.titles);
    // row is taken by value, so resize works on a copy and the sheet is left unchanged.
    for (QStringList row : sheet.rows) {
        row.resize(sheet.columnCount);
        rows.append(row);
    }
    return rows;
}

// The name is pasted in unescaped, so a name containing & must be passed already written as &amp;
// (see sheetNames).
QByteArray table(const QByteArray &name, const QByteArray &rows)
{
    return "<table:table table:name=\"" + name + "\">" + rows + "</table:table>";
}

// The default attributes make a string cell; callers pass their own attributes to make a number,
// date, formula or repeated cell.
QByteArray textCell(const QByteArray &paragraphs, const QByteArray &attributes = "office:value-type=\"string\"")
{
    return "<table:table-cell " + attributes + ">" + paragraphs + "</table:table-cell>";
}

// General (N0), four digits (N1), and cell styles using them, one through its parent.
const QByteArray cellStyles =
    "<number:number-style style:name=\"N0\"><number:number number:min-integer-digits=\"1\"/></number:number-style>"
    "<number:number-style style:name=\"N1\"><number:number number:decimal-places=\"0\" number:min-integer-digits=\"4\"/>"
    "</number:number-style>"
    "<style:style style:name=\"gen\" style:family=\"table-cell\" style:data-style-name=\"N0\"/>"
    "<style:style style:name=\"pad\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>"
    "<style:style style:name=\"padChild\" style:family=\"table-cell\" style:parent-style-name=\"pad\"/>";

} // namespace

// m_dir is one temporary folder for the whole test object; each slot writes its .ods into it under
// a fixed name.
class TestOdsReader : public QObject
{
    Q_OBJECT

private slots:
    void fixtures_data();
    void fixtures();
    void cells_data();
    void cells();
    void sheetNames();
    void formulasWithoutResults();
    void notASpreadsheet_data();
    void notASpreadsheet();

private:
    Sheet readOnlySheet(const QByteArray &rows, const QByteArray &styles);
    QTemporaryDir m_dir;
};

// Writes a workbook with one sheet, Sheet1, built from the given rows and styles, then opens it
// and returns sheet 0. Every call uses the same path, cells.ods.
Sheet TestOdsReader::readOnlySheet(const QByteArray &rows, const QByteArray &styles)
{
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/cells.ods";
    writeZip(path, odsMembers(table("Sheet1", rows), styles));
    return workbook::openWorkbook(QString::fromUtf8(path))->readSheet(0);
}

void TestOdsReader::fixtures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    // The first column is the key for the expected sheet names and texts; the second is the
    // fixture file.
    QTest::newRow("libreoffice") << QStringLiteral("full") << QStringLiteral("full.ods");
}

// Workbooks written by other programs, cell for cell against the texts the spreadsheet shows.
void TestOdsReader::fixtures()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    const auto reader = workbook::openWorkbook(workbookFixture(file));
    const QStringList names = expectedSheetNames(name);
    QCOMPARE(reader->sheetNames(), names);
    for (int i = 0; i < names.size(); ++i) {
        const workbook::Sheet sheet = reader->readSheet(i);
        // The texts are compared line by line, so a failure reports the first line that differs
        // rather than the whole sheet.
        QCOMPARE(sheetText(sheet).split(u'\n'), expectedSheetText(name, i + 1).split(u'\n'));
        QVERIFY(sheet.formulasWithoutResult().empty()); // computed and stored, or values only
    }
}

void TestOdsReader::cells_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<Rows>("expected");

    // <text:s/> is one space and text:c="2" two, <text:tab/> is a tab and <text:line-break/> a
    // newline. A trailing no-break space is kept as text.
    QTest::newRow("text/blanks-tabs-breaks")
        << QByteArray("<table:table-row>" + textCell("<text:p><text:s/>lead</text:p>") + textCell("<text:p>x <text:s text:c=\"2\"/></text:p>")
                      + textCell("<text:p>tab<text:tab/>x<text:line-break/>y</text:p>") + textCell("<text:p>a\u00a0</text:p>")
                      + "</table:table-row>")
        << Rows{{" lead", "x   ", "tab\tx\ny", "a\u00a0"}};
    // Whitespace written in the file itself collapses: the newline and indent before two become
    // nothing, and those between the words become one space.
    QTest::newRow("text/file-whitespace-collapses")
        << QByteArray("<table:table-row>" + textCell("<text:p>\n   two\n   words</text:p>") + "</table:table-row>")
        << Rows{{"two words"}};
    // The annotation's paragraph is dropped, spans and links give their text, and the two
    // paragraphs are joined with a newline.
    QTest::newRow("text/paragraphs-spans-comment")
        << QByteArray("<table:table-row>"
                      + textCell("<office:annotation><text:p>a comment</text:p></office:annotation>"
                                 "<text:p>first <text:span>line</text:span></text:p><text:p><text:a>second</text:a></text:p>")
                      + "</table:table-row>")
        << Rows{{"first line\nsecond"}};
    // When a cell has both a typed value and shown text, the shown text is read. So 7 in the pad
    // style reads 0007, and the date keeps its written form.
    QTest::newRow("values/shown-text-wins")
        << QByteArray("<table:table-row>"
                      + textCell("<text:p>0007</text:p>", "table:style-name=\"pad\" office:value-type=\"float\" office:value=\"7\"")
                      + textCell("<text:p>15.03.2024</text:p>", "office:value-type=\"date\" office:date-value=\"2024-03-15\"")
                      + textCell("<text:p>0.333333333333333</text:p>", "office:value-type=\"float\" office:value=\"0.333333333333333\"")
                      + textCell("<text:p>TRUE</text:p>", "office:value-type=\"boolean\" office:boolean-value=\"true\"")
                      + "</table:table-row>")
        << Rows{{"0007", "15.03.2024", "0.333333333333333", "TRUE"}};
    // Shown text is kept, except where the cell's style is general: there 1E+020 becomes 1E+20,
    // whether gen comes from the column or from the cell. The formula cell keeps its shown TRUE.
    // rowsOf pads the short second row (style padChild) to the first row's four columns.
    QTest::newRow("values/general-numbers-as-excel-shows-them")
        << QByteArray("<table:table-column table:default-cell-style-name=\"gen\"/>"
                      "<table:table-column table:number-columns-repeated=\"2\" table:default-cell-style-name=\"pad\"/>"
                      "<table:table-row>" + textCell("<text:p>1E+020</text:p>", "office:value-type=\"float\" office:value=\"1E+020\"")
                      + textCell("<text:p>0007</text:p>", "office:value-type=\"float\" office:value=\"7\"")
                      + textCell("<text:p>1E+020</text:p>", "table:style-name=\"gen\" office:value-type=\"float\" office:value=\"1E+020\"")
                      + textCell("<text:p>TRUE</text:p>", "table:formula=\"of:=TRUE()\" office:value-type=\"float\" office:value=\"1\"")
                      + "</table:table-row><table:table-row table:default-cell-style-name=\"padChild\">"
                      + textCell("<text:p>0012</text:p>", "office:value-type=\"float\" office:value=\"12\"") + "</table:table-row>")
        << Rows{{"1E+20", "0007", "1E+20", "TRUE"}, {"0012", "", "", ""}};
    // Without shown text, the value attributes are formatted: the date drops its zero time,
    // PT13H45M30S becomes 13:45:30, the boolean is upper case, and string-value gives s.
    QTest::newRow("values/without-shown-text")
        << QByteArray("<table:table-row>" + textCell({}, "office:value-type=\"float\" office:value=\"2.5\"")
                      + textCell({}, "office:value-type=\"date\" office:date-value=\"2024-03-15T00:00:00\"")
                      + textCell({}, "office:value-type=\"time\" office:time-value=\"PT13H45M30S\"")
                      + textCell({}, "office:value-type=\"boolean\" office:boolean-value=\"false\"")
                      + textCell({}, "office:value-type=\"string\" office:string-value=\"s\"") + "</table:table-row>")
        << Rows{{"2.5", "2024-03-15", "13:45:30", "FALSE", "s"}};
    // A repeated cell with text is written out that many times, and the two empty cells before y
    // stay as blanks. The 16378 trailing empty cells add no columns, leaving six.
    QTest::newRow("repeats/columns-with-text-expanded")
        << QByteArray("<table:table-row>" + textCell("<text:p>x</text:p>", "table:number-columns-repeated=\"3\"")
                      + "<table:table-cell table:number-columns-repeated=\"2\"/>" + textCell("<text:p>y</text:p>")
                      + "<table:table-cell table:number-columns-repeated=\"16378\"/></table:table-row>")
        << Rows{{"x", "x", "x", "", "", "y"}};
    // The two empty rows between r and s are kept because a later row has text; the repeated r row
    // appears twice.
    QTest::newRow("repeats/rows-with-text-expanded-empty-ones-kept-between")
        << QByteArray("<table:table-row table:number-rows-repeated=\"2\">" + textCell("<text:p>r</text:p>")
                      + "</table:table-row><table:table-row table:number-rows-repeated=\"2\"><table:table-cell/></table:table-row>"
                      "<table:table-row>" + textCell("<text:p>s</text:p>") + "</table:table-row>")
        << Rows{{"r"}, {"r"}, {""}, {""}, {"s"}};
    // A full-width first row and 1048575 repeated empty rows reduce to the single cell t. Trailing
    // empty repeats, however large, leave no rows or columns.
    QTest::newRow("repeats/a-million-empty-rows-cost-nothing")
        << QByteArray("<table:table-row>" + textCell("<text:p>t</text:p>") + "<table:table-cell table:number-columns-repeated=\"16383\"/></table:table-row>"
                      "<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>")
        << Rows{{"t"}};
    // Header rows and row groups are read as ordinary rows. The cell covered by the merge reads as
    // empty, while a covered cell with its own paragraph gives its text.
    QTest::newRow("layout/covered-cells-and-row-groups")
        << QByteArray("<table:table-header-rows><table:table-row>"
                      + textCell("<text:p>merged</text:p>", "table:number-columns-spanned=\"2\"")
                      + "<table:covered-table-cell/>" + textCell("<text:p>c</text:p>")
                      + "</table:table-row></table:table-header-rows><table:table-row-group><table:table-row>"
                      + textCell("<text:p>a</text:p>") + "<table:covered-table-cell><text:p>hidden</text:p></table:covered-table-cell>"
                      + "</table:table-row></table:table-row-group>")
        << Rows{{"merged", "", "c"}, {"a", "hidden", ""}};
    // A table whose only cell is empty has no columns, so rowsOf returns no rows.
    QTest::newRow("layout/empty") << QByteArray("<table:table-row><table:table-cell/></table:table-row>") << Rows{};
}

void TestOdsReader::cells()
{
    QFETCH(QByteArray, rows);
    QFETCH(Rows, expected);
    // Every row is read with the same cellStyles, so the style names used in the fragments
    // resolve.
    QCOMPARE(rowsOf(readOnlySheet(rows, cellStyles)), expected);
}

// A formula cell without a value type or text, in a table where no formula has a typed result, was
// never computed by its writer.
void TestOdsReader::formulasWithoutResults()
{
    const workbook::Sheet sheet = readOnlySheet(
        "<table:table-row>" + textCell("<text:p>old</text:p>") + textCell("<text:p>new</text:p>") + "</table:table-row>"
            "<table:table-row>" + textCell("<text:p>IMG_1</text:p>")
            + "<table:table-cell table:formula=\"of:=[.A2]&amp;&quot;x&quot;\"/></table:table-row>"
            "<table:table-row>" + textCell("<text:p>IMG_2</text:p>")
            + textCell("<text:p>IMG_2x</text:p>")
            + "</table:table-row>",
        cellStyles);
    // The uncomputed formula reads as an empty cell. IMG_2x, stored as plain text, is read as it
    // stands.
    QCOMPARE(rowsOf(sheet), (Rows{{"old", "new"}, {"IMG_1", ""}, {"IMG_2", "IMG_2x"}}));
    // {1, 1} is the formula cell: the second row and second column, counting from zero.
    QCOMPARE(sheet.formulasWithoutResult(), (std::vector<workbook::CellPosition>{{1, 1}}));
}

void TestOdsReader::sheetNames()
{
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/names.ods";
    writeZip(path, odsMembers(table("名单", "<table:table-row>" + textCell("<text:p>1</text:p>") + "</table:table-row>")
                              + table("Second &amp; last", "<table:table-row>" + textCell("<text:p>2</text:p>") + "</table:table-row>")));
    const auto reader = workbook::openWorkbook(QString::fromUtf8(path));
    // Sheet names come back in document order, with the &amp; entity resolved and non-ASCII text
    // kept.
    QCOMPARE(reader->sheetNames(), (QStringList{"名单", "Second & last"}));
    // Sheet 1 is read before sheet 0, so sheets can be read by index in any order.
    QCOMPARE(rowsOf(reader->readSheet(1)), Rows{{"2"}});
    QCOMPARE(rowsOf(reader->readSheet(0)), Rows{{"1"}});
}

void TestOdsReader::notASpreadsheet_data()
{
    QTest::addColumn<QList<ZipMember>>("members");
    QTest::addColumn<QString>("problem");
    // The first member holds the mimetype; replacing it with the text-document type leaves a zip
    // that otherwise looks like a workbook.
    QList<ZipMember> text = odsMembers({});
    text[0].second = "application/vnd.oasis.opendocument.text";
    QList<ZipMember> encrypted = odsMembers({});
    // The second member becomes 200 bytes that are not XML, and an added manifest lists
    // content.xml with encryption data.
    encrypted[1].second = QByteArray(200, '\x9c');
    encrypted.append(ZipMember{"META-INF/manifest.xml", "<manifest:manifest><manifest:file-entry manifest:full-path=\"content.xml\">"
                                               "<manifest:encryption-data/></manifest:file-entry></manifest:manifest>"});
    // problem is a fragment that the error message must contain.
    QTest::newRow("text-document") << text << QStringLiteral("不是电子表格");
    QTest::newRow("encrypted") << encrypted << QStringLiteral("加密");
    QTest::newRow("plain-zip") << QList<ZipMember>{{"readme.txt", "hello"}} << QStringLiteral("既不是 .xlsx 也不是 .ods");
}

void TestOdsReader::notASpreadsheet()
{
    QFETCH(QList<ZipMember>, members);
    QFETCH(QString, problem);
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/other.ods";
    writeZip(path, members);
    // openWorkbook must throw WorkbookError. Returning normally reaches QFAIL, and any other
    // exception type is not caught here.
    try {
        workbook::openWorkbook(QString::fromUtf8(path));
        QFAIL("opened");
    } catch (const workbook::WorkbookError &error) {
        // The message must name both the problem and the path of the file.
        QVERIFY2(error.message().contains(problem) && error.message().contains(QString::fromUtf8(path)),
                 qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestOdsReader)
#include "tst_odsreader.moc"
