/*
 * Checks the .xls reader cell by cell: on fixture workbooks compared with expected text files, and
 * on workbooks built record by record with BiffBook, which written() stores in an OLE2 container
 * under a chosen stream name. Each built case exercises one rule (strings split across CONTINUE
 * records, each kind of cell record, 1904 dates, which sheets are listed, an older BIFF version, a
 * far cell, text formats, formulas without results). Most compare the Sheet from readSheet through
 * sheetText, which, as the expected strings show, joins cells with tabs and ends each row with a
 * newline. errors_data builds unreadable files, and errors checks that the WorkbookError message
 * names both the path and the cause.
 */
#include "biffwriter.h"
#include "workbook/readers.h"
#include "workbookdata.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zorvane::workbook;
using namespace zorvane::test;

class TestXlsReader : public QObject
{
    Q_OBJECT

private slots:
    void fixtures_data();
    void fixtures();
    void continuedStrings();
    void cellRecords();
    void date1904();
    void sheetsListed();
    void biff5();
    void farCell();
    void textFormats();
    void formulasWithoutResults();
    void errors_data();
    void errors();

private:
    // The stream name defaults to "Workbook"; other names let tests build a container the reader
    // must reject or treat as an older format.
    QString written(const BiffBook &book, const char *streamName = "Workbook");
    QTemporaryDir m_dir;
    // Counts written books so each one gets its own file (book1.xls, book2.xls, …) and an earlier
    // book is never overwritten.
    int m_files = 0;
};

QString TestXlsReader::written(const BiffBook &book, const char *streamName)
{
    const QString path = m_dir.filePath(QStringLiteral("book%1.xls").arg(++m_files));
    if (!writeOle2(path, book.stream(), streamName))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestXlsReader::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("LibreOffice") << u"full.xls"_qs << u"full"_qs;
    QTest::newRow("xlwt") << u"xlwt.xls"_qs << u"xlwt"_qs;
}

void TestXlsReader::fixtures()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const auto book = openXlsWorkbook(workbookFixture(file));
    const QStringList names = expectedSheetNames(expected);
    QCOMPARE(book->sheetNames(), names);
    // Expected text files are numbered from 1, hence i + 1.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(sheetText(book->readSheet(i)), expectedSheetText(expected, i + 1));
}

// Strings of the shared string table and of formula results split across CONTINUE records, where
// each piece chooses one or two bytes per character anew.
void TestXlsReader::continuedStrings()
{
    BiffBook book;
    // Pieces of 40 bytes split every text below across records, and the mixed texts make a piece
    // change between one and two bytes per character part way through a string.
    book.setSstPieceSize(40);
    book.addSheet(u"S"_qs);
    const QStringList texts = {
        u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ"_qs,
        u"中文字符跨越记录边界的长文本测试中文字符跨越记录边界"_qs,
        u"中文then a long latin tail that fits one byte per char"_qs,
        u"latin head then 中文尾巴中文尾巴中文尾巴"_qs,
        QString(),
        u"x"_qs,
    };
    for (int i = 0; i < texts.size(); ++i)
        book.text(i, 0, texts[i]);
    const QStringList rich = {u"有格式的文字跨记录"_qs, u"ふりがな付きの名前"_qs};
    book.richText(0, 2, rich[0], 5, 0);
    book.richText(1, 2, rich[1], 2, 70);
    const QString longResult = u"结果"_qs.repeated(30) + u"tail"_qs;
    book.formulaText(0, 1, longResult, 25);
    const Sheet sheet = openXlsWorkbook(written(book))->readSheet(0);
    // Row 0 becomes the titles: texts[0], the long formula result and the first rich text, so
    // three columns.
    QCOMPARE(sheet.columnCount, 3);
    QCOMPARE(sheet.titles, QStringList({texts[0], longResult, rich[0]}));
    QCOMPARE(sheet.cell(0, 2), rich[1]);
    // The empty QString still occupies its row, so the five texts after the title give five rows.
    QCOMPARE(int(sheet.rows.size()), texts.size() - 1);
    for (int i = 1; i < texts.size(); ++i)
        QCOMPARE(sheet.cell(size_t(i - 1), 0), texts[i]);
}

void TestXlsReader::cellRecords()
{
    BiffBook book;
    const int date = book.formatXf(u"yyyy-mm-dd"_qs);
    const int padded = book.formatXf(u"0000"_qs);
    book.addSheet(u"S"_qs);
    book.text(0, 0, u"title"_qs);
    book.label(0, 2, u"inline"_qs);
    book.rk(1, 0, 1001);
    book.number(1, 1, 2.5);
    book.number(1, 2, 45366, date);
    book.rk(1, 3, 7, padded);
    book.mulRk(2, 0, {1, 2, 3});
    book.boolean(3, 0, true);
    book.boolean(3, 1, false);
    book.error(3, 2, 0x07);
    book.formulaNumber(4, 0, 1.0 / 3);
    book.formulaBoolean(4, 1, true);
    book.formulaText(4, 2, u"公式"_qs);
    book.formulaNumber(4, 3, 45366, date);
    book.blank(7, 9); // formatted but empty: not part of the sheet
    const Sheet sheet = openXlsWorkbook(written(book))->readSheet(0);
    // The expected text shows the derived values: the padded rk 7 as 0007, 45366 with the date
    // format as 2024-03-15, error 0x07 as #DIV/0!, 1/3 to 15 significant digits, and four columns
    // from the widest row, since the blank at row 7 adds neither rows nor columns.
    QCOMPARE(sheetText(sheet), u"title\t\tinline\t\n"
                               "1001\t2.5\t2024-03-15\t0007\n"
                               "1\t2\t3\t\n"
                               "TRUE\tFALSE\t#DIV/0!\t\n"
                               "0.333333333333333\tTRUE\t公式\t2024-03-15\n"_qs);
}

void TestXlsReader::date1904()
{
    BiffBook book;
    const int date = book.formatXf(u"yyyy-mm-dd"_qs);
    book.setDate1904(true);
    book.addSheet(u"S"_qs);
    book.number(0, 0, 0, date);
    // Under the 1904 system 0 is 1904-01-01 and 43904 is the same day that 45366 gives in
    // cellRecords, 1462 days apart.
    book.number(0, 1, 43904, date);
    QCOMPARE(openXlsWorkbook(written(book))->readSheet(0).titles, QStringList({u"1904-01-01"_qs, u"2024-03-15"_qs}));
}

// Worksheets are listed, hidden ones too; chart sheets are not. A sheet is found by its own offset.
void TestXlsReader::sheetsListed()
{
    BiffBook book;
    book.addSheet(u"图表"_qs, 2);
    book.addSheet(u"一"_qs);
    book.text(0, 0, u"one"_qs);
    book.addSheet(u"hidden"_qs, 0, 1);
    book.text(0, 0, u"two"_qs);
    const auto reader = openXlsWorkbook(written(book));
    QCOMPARE(reader->sheetNames(), QStringList({u"一"_qs, u"hidden"_qs}));
    // Sheet 1 is read before sheet 0, so each sheet must be found through its own offset rather
    // than by reading on from the previous one.
    QCOMPARE(reader->readSheet(1).titles, QStringList{u"two"_qs});
    QCOMPARE(reader->readSheet(0).titles, QStringList{u"one"_qs});
}

void TestXlsReader::biff5()
{
    BiffBook book(true, 936);
    const int date = book.formatXf(u"yyyy-mm-dd"_qs);
    book.addSheet(u"对应表"_qs);
    book.text(0, 0, u"原文件名"_qs);
    book.text(0, 1, u"新文件名"_qs);
    book.text(1, 0, u"IMG_0001"_qs);
    book.text(1, 1, u"春游01"_qs);
    book.number(2, 0, 45366, date);
    book.formulaText(2, 1, u"结果"_qs);
    // Written under the stream name "Book" instead of "Workbook"; the names and text must come out
    // as from the newer format.
    const auto reader = openXlsWorkbook(written(book, "Book"));
    QCOMPARE(reader->sheetNames(), QStringList{u"对应表"_qs});
    QCOMPARE(sheetText(reader->readSheet(0)), u"原文件名\t新文件名\nIMG_0001\t春游01\n2024-03-15\t结果\n"_qs);
}

// One cell in the last row and column of an .xls: the sheet has all the rows and columns, and the
// empty rows between share their storage.
void TestXlsReader::farCell()
{
    BiffBook book;
    book.addSheet(u"S"_qs);
    book.text(65535, 255, u"far"_qs);
    const Sheet sheet = openXlsWorkbook(written(book))->readSheet(0);
    QCOMPARE(sheet.columnCount, 256);
    // Row 0 is the titles, so rows 1 to 65535 give 65535 data rows, and column 255 gives 256
    // columns.
    QCOMPARE(int(sheet.rows.size()), 65535);
    QCOMPARE(sheet.cell(sheet.rows.size() - 1, 255), u"far"_qs);
    // Every title before the far cell is empty, and the first row is the title row.
    QCOMPARE(sheet.titles.at(0), QString());
}

void TestXlsReader::textFormats()
{
    BiffBook book;
    const int prefixed = book.formatXf(u"\"text\"@"_qs);
    const int hidden = book.formatXf(u";;;"_qs);
    book.addSheet(u"S"_qs);
    book.text(0, 0, u"abc"_qs, prefixed);
    book.label(0, 1, u"gone"_qs, hidden);
    book.text(0, 2, u"plain"_qs);
    book.number(0, 3, 5, prefixed);
    const Sheet sheet = openXlsWorkbook(written(book))->readSheet(0);
    // The "text"@ format prefixes its text, ";;;" hides the label entirely, and the number 5 under
    // the text format stays 5, as that format changes only text.
    QCOMPARE(sheetText(sheet), u"textabc\t\tplain\t5\n"_qs);
}

// xlwt stores the empty text as every formula's result: in a sheet where no formula has another
// result, those are taken for results never computed; beside real results, an empty one is real.
void TestXlsReader::formulasWithoutResults()
{
    BiffBook book;
    book.addSheet(u"xlwt"_qs);
    book.text(0, 0, u"old"_qs);
    book.text(0, 1, u"new"_qs);
    book.text(1, 0, u"IMG_1"_qs);
    book.formulaEmptyText(1, 1);
    book.formulaEmptyText(2, 1);
    book.addSheet(u"computed"_qs);
    book.text(0, 0, u"old"_qs);
    book.formulaEmptyText(1, 1);
    book.formulaNumber(1, 0, 2);
    const auto reader = openXlsWorkbook(written(book));
    const Sheet uncomputed = reader->readSheet(0);
    // The second formula's row holds nothing else, so it does not appear in the text at all.
    QCOMPARE(sheetText(uncomputed), u"old\tnew\nIMG_1\t\n"_qs);
    QCOMPARE(uncomputed.formulasWithoutResult(), (std::vector<CellPosition>{{1, 1}, {2, 1}}));
    // The second sheet has a formula with a number result, so its empty text result counts as real
    // and nothing is marked.
    QVERIFY(reader->readSheet(1).formulasWithoutResult().empty());
    for (const QString &fixture : {u"full.xls"_qs, u"xlwt.xls"_qs}) // LibreOffice computed, xlwt wrote no formula
        QVERIFY(openXlsWorkbook(workbookFixture(fixture))->readSheet(0).formulasWithoutResult().empty());
}

void TestXlsReader::errors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("says");

    QTest::newRow("missing") << m_dir.filePath(u"nothing-here.xls"_qs) << u"无法打开文件"_qs;
    const QString text = m_dir.filePath(u"text.xls"_qs);
    {
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old,new\nIMG_0001,a\n");
    }
    QTest::newRow("not OLE2") << text << u"不是可读的 Excel 工作簿"_qs;

    BiffBook plain;
    plain.addSheet(u"S"_qs);
    plain.text(0, 0, u"x"_qs);
    QTest::newRow("OLE2 without workbook") << written(plain, "WordDocument") << u"不是 Excel 工作簿"_qs;

    BiffBook encrypted;
    // An extra global record for the row named password; the message must report the book as
    // encrypted.
    encrypted.addGlobalRecord(0x002F, BiffBytes().u16(1).u16(1).u16(1).raw(QByteArray(48, '\x11')).bytes());
    encrypted.addSheet(u"S"_qs);
    QTest::newRow("password") << written(encrypted) << u"已加密"_qs;
    // An OLE2 file whose only stream is named EncryptedPackage must be reported as encrypted
    // rather than as a missing workbook.
    QTest::newRow("encrypted xlsx") << written(plain, "EncryptedPackage") << u"已加密"_qs;

    const QString biff4 = m_dir.filePath(u"biff4.xls"_qs);
    // A container holding just two records, for the row named BIFF4, to be rejected as older than
    // Excel 5.0.
    QVERIFY(writeOle2(biff4, biffRecord(0x0409, BiffBytes().u16(0).u16(0x0100).u16(0).bytes()) + biffRecord(0x000A, {})));
    QTest::newRow("BIFF4") << biff4 << u"Excel 5.0 以前"_qs;
}

void TestXlsReader::errors()
{
    QFETCH(QString, path);
    QFETCH(QString, says);
    try {
        // readSheet(0) is included so that a failure found only when reading a sheet counts as
        // well.
        openXlsWorkbook(path)->readSheet(0);
        QFAIL("no error");
    } catch (const WorkbookError &error) {
        // Every message must name the file it is about, besides the phrase for the cause.
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
        QVERIFY2(error.message().contains(says), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestXlsReader)
#include "tst_xlsreader.moc"
