// Comma- and tab-separated text read as a one-sheet workbook, through openWorkbook as the program
// opens it: delimiters, quotes, encodings, clear errors, and damaged input.
#include "workbook/workbook.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace zorvane;
using namespace zorvane::workbook;

namespace {

using Rows = QList<QStringList>;

QString pathIn(const QTemporaryDir &dir, const QByteArray &name)
{
    // The byte name is read as UTF-8, so the non-ASCII names of the tests become real file names.
    return dir.filePath(QString::fromUtf8(name));
}

// Creates a file (and its folder) in dir with the given content.
void writeFile(const QTemporaryDir &dir, const QByteArray &name, const QByteArray &content = {})
{
    const QString path = pathIn(dir, name);
    // Creating everything up to the last slash makes nested names work, such as folder.xls/inside,
    // which makes folder.xls a folder.
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    // A failed open or a short write stops the whole run, since every later check would then test
    // the wrong file.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

Sheet readOnly(const QString &path)
{
    // openWorkbook chooses the reader from the file itself. Any text file must read as exactly one
    // sheet, or the run stops.
    const std::unique_ptr<WorkbookReader> reader = openWorkbook(path);
    if (reader->sheetNames().size() != 1)
        qFatal("a text file reads as exactly one sheet");
    return reader->readSheet(0);
}

Rows allRows(const Sheet &sheet)
{
    // The titles become the first row, so every expected table below lists its titles first.
    Rows rows{sheet.titles};
    for (QStringList row : sheet.rows) {
        row.resize(sheet.columnCount); // a row may end at its last cell with text
        rows.append(row);
    }
    return rows;
}

// A sheet in the fixtures' expected form: a line per row, cells joined by tabs, each cell's
// backslash, tab, line feed and carriage return escaped.
QByteArray expectedForm(const Sheet &sheet)
{
    QString text;
    for (const QStringList &row : allRows(sheet)) {
        QStringList cells;
        for (QString cell : row) {
            // Backslashes are escaped first; done later, they would double the backslashes just
            // added for tab, line feed and carriage return.
            cell.replace(u'\\', QStringLiteral("\\\\")).replace(u'\t', QStringLiteral("\\t"));
            cells.append(cell.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r")));
        }
        // Each row ends with a line feed, the last one too, to match the fixture file byte for
        // byte.
        text += cells.join(u'\t') + u'\n';
    }
    return text.toUtf8();
}

// What the message of the error opening path says, or an empty text when it opened.
QString openingError(const QString &path)
{
    try {
        // Reading the sheet as well catches WorkbookErrors thrown while reading, not only those
        // thrown while opening.
        readOnly(path);
    } catch (const WorkbookError &error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestCsvReader : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void sheetIsNamedAfterTheFile();
    void spreadsheetExports_data();
    void spreadsheetExports();
    void webPageTables();
    void webPageSpansAndBlanks();
    void errors_data();
    void errors();
    void damagedInputNeverBreaksTheReader_data();
    void damagedInputNeverBreaksTheReader();
};

void TestCsvReader::reads_data()
{
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Rows>("expected");

    const QString spring = QStringLiteral("春游01");
    // Each row writes content under fileName, then compares every row, titles first and padded to
    // columnCount.
    QTest::newRow("comma/lf") << QByteArray("t.csv") << QByteArray("old,new\nIMG_0001,a\n")
                              << Rows{{"old", "new"}, {"IMG_0001", "a"}};
    QTest::newRow("comma/crlf, no final break")
        << QByteArray("t.csv") << QByteArray("old,new\r\nIMG_0001,a\r\nIMG_0002,b")
        << Rows{{"old", "new"}, {"IMG_0001", "a"}, {"IMG_0002", "b"}};
    // A carriage return alone ends a record, and the final one leaves no empty row.
    QTest::newRow("lone cr ends lines") << QByteArray("t.csv") << QByteArray("old,new\rx,y\r")
                                        << Rows{{"old", "new"}, {"x", "y"}};
    // Quoted fields keep commas and line breaks as written (CR LF inside stays CR LF), and a
    // doubled quote reads as one quote.
    QTest::newRow("quotes: comma, line break, doubled quote")
        << QByteArray("t.csv") << QByteArray("old,new\n\"a,b\",\"line1\r\nline2\"\n\"say \"\"hi\"\"\",x\n")
        << Rows{{"old", "new"}, {"a,b", "line1\r\nline2"}, {"say \"hi\"", "x"}};
    // Text between a closing quote and the next delimiter is appended to the field: "ab"cd reads
    // abcd.
    QTest::newRow("text after a closing quote is kept")
        << QByteArray("t.csv") << QByteArray("old,new\n\"ab\"cd,x\n")
        << Rows{{"old", "new"}, {"abcd", "x"}};
    QTest::newRow("quote inside an unquoted field is text")
        << QByteArray("t.csv") << QByteArray("old,new\n5\"x,y\n") << Rows{{"old", "new"}, {"5\"x", "y"}};
    // An unclosed quote runs to the end of the file, taking in the line feed and the comma after
    // it.
    QTest::newRow("unterminated quote takes the rest")
        << QByteArray("t.csv") << QByteArray("old,new\nx,\"open\nstill,open")
        << Rows{{"old", "new"}, {"x", "open\nstill,open"}};
    // The tab gives both lines two fields while the comma gives one and three, so the tab is used
    // even in a .csv file.
    QTest::newRow("tab by content") << QByteArray("t.csv") << QByteArray("old\tnew\nIMG,1,5\t2\n")
                                    << Rows{{"old", "new"}, {"IMG,1,5", "2"}};
    QTest::newRow("semicolons (a spreadsheet's CSV with decimal commas)")
        << QByteArray("t.csv") << QByteArray("name;value\r\nIMG_1;1,5\r\nIMG_2;2,5\r\n")
        << Rows{{"name", "value"}, {"IMG_1", "1,5"}, {"IMG_2", "2,5"}};
    // Semicolons split every line into two fields, while commas give 2, 2, 2 and then 1, so
    // semicolons are used.
    QTest::newRow("semicolons, commas in every data row")
        << QByteArray("t.csv") << QByteArray("a,b;c\n1,5;2\n3,5;4\n1;2\n")
        << Rows{{"a,b", "c"}, {"1,5", "2"}, {"3,5", "4"}, {"1", "2"}};
    // Commas split every line into two fields, and the semicolon appears in one title only, so
    // commas are used.
    QTest::newRow("commas split evenly, a semicolon in one title")
        << QByteArray("t.csv") << QByteArray("a;x,b\n1,2\n3,4\n")
        << Rows{{"a;x", "b"}, {"1", "2"}, {"3", "4"}};
    // The semicolons stand only inside quotes, so commas are used.
    QTest::newRow("semicolons inside quotes do not count")
        << QByteArray("t.csv") << QByteArray("\"a;b;c\",d\n\"1;2\",3\n")
        << Rows{{"a;b;c", "d"}, {"1;2", "3"}};
    QTest::newRow("commas win a tie with tabs")
        << QByteArray("t.csv") << QByteArray("a\tb,c\n") << Rows{{"a\tb", "c"}};
    // In a .txt file the tabs inside the quoted title are not counted, and the comma is used.
    QTest::newRow("tab in a quoted title does not count")
        << QByteArray("t.txt") << QByteArray("\"a\t\t\",b\n1,2\n") << Rows{{"a\t\t", "b"}, {"1", "2"}};
    // For .tsv the tab is used although the line holds more commas than tabs.
    QTest::newRow(".tsv is tab-separated") << QByteArray("t.tsv") << QByteArray("a,b,c\tx\n")
                                           << Rows{{"a,b,c", "x"}};
    // Cells are neither trimmed nor read as numbers: edge blanks, the no-break space and leading
    // zeros all stay.
    QTest::newRow("blanks, no-break spaces and zeros kept")
        << QByteArray("t.csv") << QByteArray(" old ,new\n0001 \xC2\xA0,x\n")
        << Rows{{" old ", "new"}, {QStringLiteral("0001 \u00A0"), "x"}};
    QTest::newRow("utf-8") << QByteArray("t.csv") << (QStringLiteral("原名,新名\nIMG_1,") + spring).toUtf8()
                           << Rows{{QStringLiteral("原名"), QStringLiteral("新名")}, {"IMG_1", spring}};
    // The UTF-8 byte order mark is dropped and does not become part of the first title.
    QTest::newRow("utf-8 with bom")
        << QByteArray("t.csv") << "\xEF\xBB\xBF" + (QStringLiteral("原名,新名\nIMG_1,") + spring).toUtf8()
        << Rows{{QStringLiteral("原名"), QStringLiteral("新名")}, {"IMG_1", spring}};
    // Bytes that are not UTF-8 are read as GB18030 and give the same rows as the UTF-8 case.
    QTest::newRow("gb18030 (what a Chinese spreadsheet saves)")
        << QByteArray("t.csv") << QByteArray("\xD4\xAD\xC3\xFB,\xD0\xC2\xC3\xFB\nIMG_1,\xB4\xBA\xD3\xCE" "01\n")
        << Rows{{QStringLiteral("原名"), QStringLiteral("新名")}, {"IMG_1", spring}};
    // The content is the UTF-16 code units of the literal after an FF FE mark. Subtracting 2 from
    // sizeof drops the literal's terminating zero unit.
    QTest::newRow("utf-16le with bom, tabs (unicode text)")
        << QByteArray("t.txt")
        << QByteArray("\xFF\xFE", 2)
               + QByteArray(reinterpret_cast<const char *>(u"原名\t新名\r\nIMG_1\t春游01\r\n"),
                            int(sizeof(u"原名\t新名\r\nIMG_1\t春游01\r\n") - 2))
        << Rows{{QStringLiteral("原名"), QStringLiteral("新名")}, {"IMG_1", spring}};
    // Rows are padded to the widest kept column. The two commas after b, the all-empty ,, row and
    // trailing blank lines are dropped, but a blank line between data rows stays as an empty row.
    QTest::newRow("ragged rows padded, empty trailing rows and columns dropped")
        << QByteArray("t.csv") << QByteArray("a,b,,\n1\n\n2,3,4,,\n,,\n\n")
        << Rows{{"a", "b", ""}, {"1", "", ""}, {"", "", ""}, {"2", "3", "4"}};
    QTest::newRow("titles only") << QByteArray("t.csv") << QByteArray("old,new\n")
                                 << Rows{{"old", "new"}};
    // With only blank lines the sheet has zero columns, so the titles row is empty.
    QTest::newRow("blank lines only: no columns") << QByteArray("t.csv") << QByteArray("\n\r\n")
                                                  << Rows{{}};
}

void TestCsvReader::reads()
{
    QFETCH(QByteArray, fileName);
    QFETCH(QByteArray, content);
    QFETCH(Rows, expected);
    const QTemporaryDir tree;
    writeFile(tree, fileName, content);

    const Sheet sheet = readOnly(pathIn(tree, fileName));

    QCOMPARE(allRows(sheet), expected);
    // columnCount must equal the width of the expected title row.
    QCOMPARE(sheet.columnCount, int(expected.front().size()));
}

void TestCsvReader::sheetIsNamedAfterTheFile()
{
    const QTemporaryDir tree;
    writeFile(tree, "对应表.2024.csv", "a,b\n1,2\n");
    const auto reader = openWorkbook(pathIn(tree, "对应表.2024.csv"));
    // Only the last extension is removed, so the dot inside the name stays in the sheet name.
    QCOMPARE(reader->sheetNames(), QStringList{QStringLiteral("对应表.2024")});
    // Index 1 is past the only sheet and throws WorkbookError.
    QVERIFY_THROWS_EXCEPTION(WorkbookError, reader->readSheet(1));
}

void TestCsvReader::spreadsheetExports_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("utf-8") << QStringLiteral("full-utf8.csv");
    QTest::newRow("utf-8 with bom") << QStringLiteral("full-utf8-bom.csv");
    QTest::newRow("gb18030") << QStringLiteral("full-gb18030.csv");
}

// CSV saved by LibreOffice from the fixture workbook, in the encodings a user meets.
void TestCsvReader::spreadsheetExports()
{
    QFETCH(QString, fileName);
    // ZORVANE_TEST_DATA is a string macro set outside this file and joined to the literal.
    const QString data = QStringLiteral(ZORVANE_TEST_DATA "/workbooks/");
    QFile expected(data + QStringLiteral("expected/full-csv.1.tsv"));
    QVERIFY(expected.open(QIODevice::ReadOnly));

    // Each of the three encodings must give the same escaped tab form, compared with the one
    // expected fixture.
    QCOMPARE(expectedForm(readOnly(data + fileName)), expected.readAll());
}

// A laboratory system's "Excel" export: a web page of tables named .xls.
void TestCsvReader::webPageTables()
{
    const QTemporaryDir tree;
    // The page opens with a UTF-8 mark while its meta tag names gb2312; the expected cells below
    // match the text as written in this source.
    writeFile(tree, "export.xls",
              "\xEF\xBB\xBF<!DOCTYPE html>\r\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
              "<style>td { color: red }</style></head><body>\n"
              "<table border=1><caption>样品 列表</caption>\n"
              "<thead><tr><th>原文件名</th><th colspan=\"2\">新文件名</th><th>备注</th></tr></thead>\n"
              "<tbody><tr><td>  IMG_0001\n </td><td>样品&amp;01</td><td>x</td><td>a&nbsp;b<br>two  lines</td></tr>\n"
              "<tr><td>&lt;007&gt;</td><td colspan=bad>&#x6625;游</td><td><table><tr><td>inner</td></tr></table></td></tr>\n"
              "<tr><td><b>bold</b> <i>text</i><script>ignored()</script></td></tr>\n"
              "</tbody></table><table><tr><td>second"); // not closed: read as a browser would
    const std::unique_ptr<WorkbookReader> reader = openWorkbook(pathIn(tree, "export.xls"));
    // Each table, nested ones included, becomes a sheet in document order. A caption names its
    // sheet; the others get a numbered name counting all tables.
    QCOMPARE(reader->sheetNames(), (QStringList{QStringLiteral("样品 列表"), QStringLiteral("表格 2"),
                                                QStringLiteral("表格 3")}));
    // Here colspan=2 adds an empty third column and colspan=bad counts as one. Cells are trimmed
    // with inner runs collapsed, &nbsp; and <br> become a blank and a line feed, and entities are
    // decoded. A nested table's text stays in its cell, script text is dropped, and short rows are
    // padded.
    QCOMPARE(allRows(reader->readSheet(0)),
             (Rows{{QStringLiteral("原文件名"), QStringLiteral("新文件名"), "", QStringLiteral("备注")},
                   {"IMG_0001", QStringLiteral("样品&01"), "x", QStringLiteral("a b\ntwo lines")},
                   {"<007>", QStringLiteral("春游"), "inner", ""},
                   {"bold text", "", "", ""}}));
    QCOMPARE(allRows(reader->readSheet(1)), Rows{{"inner"}});
    // The last table is never closed, yet its text still becomes a sheet.
    QCOMPARE(allRows(reader->readSheet(2)), Rows{{"second"}});
}

// A cell spanning rows keeps the columns it covers in the rows below, and &nbsp; is a blank that
// is not collapsed, dropped at a cell's ends: the rows as LibreOffice shows the page.
void TestCsvReader::webPageSpansAndBlanks()
{
    const QTemporaryDir tree;
    writeFile(tree, "spans.xls",
              "<html><body><table>\n"
              "<tr><td>old</td><td>new</td><td>note</td></tr>\n"
              "<tr><td rowspan=\"2\">grp</td><td>a&nbsp;b</td><td>x</td></tr>\n"
              "<tr><td>c&nbsp;&nbsp;d</td><td>y</td></tr>\n"
              "<tr><td>&nbsp;</td><td>&nbsp;e&nbsp;</td><td>z</td></tr>\n"
              "<tr><td colspan=2 rowspan=0>wide</td><td>1</td></tr>\n"
              "<tr><td>2</td></tr>\n"
              "</table></body></html>\n");
    // rowspan=2 on grp leaves column 0 empty in the next row and pushes its cells right. Runs of
    // &nbsp; stay inside a cell but go at its ends. rowspan=0 reaches the table's end, so 2 lands
    // in the third column.
    QCOMPARE(allRows(openWorkbook(pathIn(tree, "spans.xls"))->readSheet(0)),
             (Rows{{"old", "new", "note"},
                   {"grp", "a b", "x"},
                   {"", "c  d", "y"},
                   {"", "e", "z"},
                   {"wide", "", "1"},
                   {"", "", "2"}}));
}

void TestCsvReader::errors_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("problem");
    QTest::newRow("missing") << QByteArray("missing.csv") << QStringLiteral("不存在");
    QTest::newRow("folder") << QByteArray("folder.xls") << QStringLiteral("是文件夹, 不是工作簿");
    QTest::newRow("empty") << QByteArray("empty.xls") << QStringLiteral("是空的, 不是工作簿");
    QTest::newRow("binary") << QByteArray("binary.csv") << QStringLiteral("不是可读的工作簿");
    QTest::newRow("binary without a NUL, named .xls") << QByteArray("noise.xls") << QStringLiteral("含有二进制数据");
    QTest::newRow("binary behind a UTF-16 mark") << QByteArray("marked.xls") << QStringLiteral("含有二进制数据");
    QTest::newRow("web page without a table") << QByteArray("page.xls") << QStringLiteral("其中没有表格");
}

void TestCsvReader::errors()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, problem);
    const QTemporaryDir tree;
    // The files for every case are written on each run, and name picks the one opened.
    writeFile(tree, "folder.xls/inside", "x");
    writeFile(tree, "empty.xls");
    // The explicit length keeps the NUL bytes, where a C-string constructor would stop at the
    // first one.
    writeFile(tree, "binary.csv", QByteArray("old,new\n\0\x01\x02,x\n", 15));
    QByteArray noise;
    // Each byte is 1 + (i·97) mod 255, so it runs from 1 to 255: noise with no NUL byte.
    for (int i = 0; i < 4096; ++i)
        noise += char(1 + (i * 97) % 255);
    writeFile(tree, "noise.xls", noise);
    // The same noise behind a UTF-16 little-endian mark.
    writeFile(tree, "marked.xls", "\xFF\xFE" + noise);
    writeFile(tree, "page.xls", "<!DOCTYPE html>\n<html><body><p>old,new</p></body></html>\n");

    const QString path = pathIn(tree, name);
    const QString message = openingError(path);
    // Each message must hold the full path as well as the problem text.
    QVERIFY2(message.contains(path), qPrintable(message));
    QVERIFY2(message.contains(problem), qPrintable(message));
}

void TestCsvReader::damagedInputNeverBreaksTheReader_data()
{
    QTest::addColumn<QByteArray>("content");
    // The fixed seed makes the random rows the same on every run.
    QRandomGenerator random(10);
    for (int size : {1, 2, 3, 17, 1000, 65536}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        // Each size first gets fully random bytes, then the same buffer is overwritten with
        // text-like noise.
        QTest::addRow("random %d bytes", size) << bytes;
        // Text-like noise, without the NUL that marks a binary file.
        for (char &c : bytes)
            c = "\",\t\r\n a\xC3\xA9\xB4\xBA\xFF"[random.bounded(13)];
        QTest::addRow("quotes and breaks %d bytes", size) << bytes;
    }
    const QByteArray valid = QStringLiteral("原名,新名\n\"IMG,1\",\"春\n游\"\r\nIMG_2,x\n").toUtf8();
    // Every prefix of a valid file, so some cuts fall inside quotes and inside multi-byte
    // characters.
    for (int cut = 1; cut < valid.size(); ++cut)
        QTest::addRow("truncated at %d", cut) << valid.left(cut);
    // 8 << 20 gives an 8 MiB line before the one comma.
    QTest::newRow("huge line") << QByteArray(8 << 20, 'x') + ",y\n";
    QTest::newRow("huge quoted field") << "\"" + QByteArray(8 << 20, ',');
    // 1 MiB of line feeds before one final field.
    QTest::newRow("many empty records") << QByteArray(1 << 20, '\n') + "a";
    QTest::newRow("lone utf-16 bom") << QByteArray("\xFF\xFE");
    QTest::newRow("odd utf-16") << QByteArray("\xFF\xFE" "a\0b", 5);
    QTest::newRow("bom then bad utf-8") << QByteArray("\xEF\xBB\xBF\xFF,a\n");
    // 100000 unclosed div tags nested inside one cell.
    QTest::newRow("html/deep nesting") << "<html><table><tr><td>" + QByteArray("<div>").repeated(100000) + "x";
    QTest::newRow("html/cut tags") << QByteArray("<table><tr><td colspan=99999999>a<td colspan=-5>b</tr><tr><t");
    QTest::newRow("html/wide") << "<table><tr>" + QByteArray("<td colspan=1000>x").repeated(20);
    // 2000 rows, each with a cell spanning to the table's end and 1000 columns wide, and another
    // spanning 70000 rows.
    QTest::newRow("html/rows spanned to the end")
        << "<table>" + QByteArray("<tr><td rowspan=0 colspan=1000>x<td rowspan=70000>y").repeated(2000);
    // Negative, oversized and non-numeric row spans.
    QTest::newRow("html/bad row spans") << QByteArray("<table><tr><td rowspan=-3>a<td rowspan=99999999999>b<tr><td rowspan=x>c");
    QTest::newRow("html/bad entities") << QByteArray("<html><table><tr><td>&#xFFFFFFFF;&#0;&bogus;&#55296;</td></tr>");
}

void TestCsvReader::damagedInputNeverBreaksTheReader()
{
    QFETCH(QByteArray, content);
    const QTemporaryDir tree;
    writeFile(tree, "damaged.csv", content);
    // Either outcome passes: a WorkbookError with a non-empty message, or sheets whose titles
    // match columnCount and whose rows are no wider. Other exceptions are not caught here.
    try {
        const std::unique_ptr<WorkbookReader> reader = openWorkbook(pathIn(tree, "damaged.csv"));
        for (int index = 0; index < reader->sheetNames().size(); ++index) {
            const Sheet sheet = reader->readSheet(index);
            QCOMPARE(sheet.titles.size(), qsizetype(sheet.columnCount));
            for (const QStringList &row : sheet.rows)
                QVERIFY(row.size() <= qsizetype(sheet.columnCount));
        }
    } catch (const WorkbookError &error) {
        QVERIFY(!error.message().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_csvreader.moc"
