// The correspondence lookup on the file table: which rows match which sheet row under which options,
// what the status line says, and how the sheet's columns are named in the lists.
#include "naming/correspondence.h"
#include "naming/lookupkey.h"
#include "testhelpers.h"

#include <QTest>

using namespace zorvane;
using namespace zorvane::workbook;

namespace {

using Pairs = QList<QStringList>; // sheet rows: old name, new name

// A sheet with the titles old and new above the given rows.
Sheet sheetOf(const Pairs &rows)
{
    // The title row holds only the two titles and columnCount is fixed at 2; the rows are copied
    // as given, so the tests always pass key column 0 and value column 1.
    Sheet sheet;
    sheet.columnCount = 2;
    sheet.titles = {QStringLiteral("old"), QStringLiteral("new")};
    for (const QStringList &row : rows)
        sheet.rows.push_back(row);
    return sheet;
}

// A list of files in /photos/ whose new names all read "keep".
FileTable tableOf(const QByteArrayList &fileNames)
{
    FileTable table;
    PathList paths;
    for (const QByteArray &name : fileNames)
        paths.append("/photos/" + name);
    table.fillGrid(paths);
    // fillGrid makes one row per path, and every new name is then set to keep, so in the expected
    // lists keep marks a row that the lookup left alone.
    for (int row = 0; row < table.rowCount(); ++row)
        table.setCell(ColNewName, row, "keep");
    return table;
}

} // namespace

// Each name_data slot supplies the rows for the slot of the same name without _data, and QTest
// runs that slot once per row.
class TestCorrespondence : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void firstSheetRowFromTheTopWins();
    void gbkNameMatchesItsChineseReading();
    void formulaWithoutResultNamesNothing();
    void emptyListMatchesNothing();
    void summary_data();
    void summary();
    void wellNames_data();
    void wellNames();
    void columnLetter_data();
    void columnLetter();
    void columnLabels_data();
    void columnLabels();
    void unusableSheets_data();
    void unusableSheets();
};

void TestCorrespondence::lookup_data()
{
    QTest::addColumn<Pairs>("sheetRows");
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<int>("optionBits"); // 1 ignore case, 2 trim blanks, 4 key with extension
    QTest::addColumn<QByteArrayList>("newNames");
    QTest::addColumn<QList<int>>("counts"); // matched, more ignoring case, trimming, with extension

    // Non-ASCII new names check that the values reach the table as UTF-8 bytes.
    const QString spring1 = QStringLiteral("春游01"), spring2 = QStringLiteral("春游02");
    const QByteArray spring1Bytes = spring1.toUtf8(), spring2Bytes = spring2.toUtf8();
    const Pairs plain{{"IMG_0001", spring1}, {"IMG_0002", spring2}};
    // IMG_0003 has no sheet row, so it keeps its name. With option 4 off, each key is compared
    // with the file name without its .jpg.
    QTest::newRow("two of three match")
        << plain << QByteArrayList{"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg"} << 0
        << QByteArrayList{spring1Bytes, spring2Bytes, "keep"} << QList<int>{2, 0, 0, 0};
    // Matching looks only at the file name, so a/IMG_0001.png, in a subfolder and with another
    // extension, still meets the key IMG_0001. One sheet row can rename several files.
    QTest::newRow("same old name in two folders: both")
        << plain << QByteArrayList{"IMG_0001.jpg", "a/IMG_0001.png"} << 0
        << QByteArrayList{spring1Bytes, spring1Bytes} << QList<int>{2, 0, 0, 0};
    // An empty value is still a match: the new name becomes empty and matched counts it.
    QTest::newRow("empty new name empties the row and counts")
        << Pairs{{"IMG_0001", ""}} << QByteArrayList{"IMG_0001.jpg"} << 0 << QByteArrayList{""}
        << QList<int>{1, 0, 0, 0};
    // Option 2 trims the second key down to empty as well. Neither empty key meets .profile, and
    // no hint counts it.
    QTest::newRow("empty key never matches a dot-file")
        << Pairs{{"", "x"}, {" ", "y"}} << QByteArrayList{".profile"} << 2 << QByteArrayList{"keep"}
        << QList<int>{0, 0, 0, 0};
    // Keys match whole names only: IMG_000 is a prefix of IMG_0001 and IMG_00012 is longer, so
    // both miss.
    QTest::newRow("whole value only")
        << Pairs{{"IMG_000", "x"}, {"IMG_00012", "y"}} << QByteArrayList{"IMG_0001.jpg"} << 0
        << QByteArrayList{"keep"} << QList<int>{0, 0, 0, 0};
    // With an option off, a row that would match with that option alone is counted in its hint
    // instead of being renamed. Here that is moreIgnoringCase = 1.
    QTest::newRow("case: off tells, on matches")
        << Pairs{{"img_0001", "x"}} << QByteArrayList{"IMG_0001.jpg"} << 0 << QByteArrayList{"keep"}
        << QList<int>{0, 1, 0, 0};
    QTest::newRow("case on") << Pairs{{"img_0001", "x"}} << QByteArrayList{"IMG_0001.jpg"} << 1
                             << QByteArrayList{"x"} << QList<int>{1, 0, 0, 0};
    // é against É shows that case folding is not limited to ASCII letters.
    QTest::newRow("case folds beyond ascii")
        << Pairs{{QStringLiteral("été"), "x"}} << QByteArrayList{"ÉTÉ.jpg"} << 1
        << QByteArrayList{"x"} << QList<int>{1, 0, 0, 0};
    // The key has a trailing space and a no-break space; with trimming off, this counts 1 in
    // moreTrimmingBlanks.
    QTest::newRow("blanks: off tells, sheet side")
        << Pairs{{QStringLiteral("IMG_0001 \u00A0"), "x"}} << QByteArrayList{"IMG_0001.jpg"} << 0
        << QByteArrayList{"keep"} << QList<int>{0, 0, 1, 0};
    // Both sides are trimmed: the key's leading ideographic space and trailing space, and the file
    // name's leading space and the no-break space before its extension.
    QTest::newRow("blanks on, both sides, ideographic space too")
        << Pairs{{QStringLiteral("\u3000IMG_0001 "), "x"}} << QByteArrayList{" IMG_0001\xC2\xA0.jpg"}
        << 2 << QByteArrayList{"x"} << QList<int>{1, 0, 0, 0};
    // Trimming touches only the ends: one inner blank in the key against two in the file name
    // stays a miss.
    QTest::newRow("blanks inside always count")
        << Pairs{{"IMG 0001", "x"}} << QByteArrayList{"IMG  0001.jpg"} << 2 << QByteArrayList{"keep"}
        << QList<int>{0, 0, 0, 0};
    // With option 4 off, the key IMG_0009.jpg is compared with the stem IMG_0009, so it misses and
    // counts in moreWithExtension.
    QTest::newRow("key with extension: off tells")
        << Pairs{{"IMG_0009.jpg", "x"}} << QByteArrayList{"IMG_0009.jpg"} << 0
        << QByteArrayList{"keep"} << QList<int>{0, 0, 0, 1};
    // With option 4 on, IMG_0009.jpg matches its full name and IMG_0010 still matches by stem.
    // IMG_0009.png meets neither key and stays keep.
    QTest::newRow("key with extension on")
        << Pairs{{"IMG_0009.jpg", "x"}, {"IMG_0010", "y"}}
        << QByteArrayList{"IMG_0009.jpg", "IMG_0010.jpg", "IMG_0009.png"} << 4
        << QByteArrayList{"x", "y", "keep"} << QList<int>{2, 0, 0, 0};
    // Both rows match IMG_0009.jpg, one by full name and one by stem; the row higher in the sheet
    // gives the name.
    QTest::newRow("key with extension: the higher sheet row wins")
        << Pairs{{"IMG_0009.jpg", "first"}, {"IMG_0009", "second"}}
        << QByteArrayList{"IMG_0009.jpg"} << 4 << QByteArrayList{"first"} << QList<int>{1, 0, 0, 0};
    // Only case is on. Adding trimming alone still leaves the extension in the way, and adding the
    // extension alone still leaves the leading blank, so every hint stays 0.
    QTest::newRow("options combine, each hint counted on its own")
        << Pairs{{" img_0001.JPG", "x"}} << QByteArrayList{"IMG_0001.JPG"} << 1 << QByteArrayList{"keep"}
        << QList<int>{0, 0, 0, 0};
    // 7 = 1 + 2 + 4: only ignoring case, trimming and keying with the extension together make this
    // match.
    QTest::newRow("all options on") << Pairs{{" img_0001.JPG", "x"}} << QByteArrayList{"IMG_0001.JPG"}
                                    << 7 << QByteArrayList{"x"} << QList<int>{1, 0, 0, 0};
    // a.jpg needs both case and trimming against "A ", so it counts in neither hint. A.jpg needs
    // trimming alone, and B.jpg needs case alone against b, giving 1 and 1.
    QTest::newRow("hints with two options off")
        << Pairs{{"A ", "x"}, {"b", "y"}} << QByteArrayList{"a.jpg", "A.jpg", "B.jpg"} << 0
        << QByteArrayList{"keep", "keep", "keep"} << QList<int>{0, 1, 1, 0};
    // Keys are exact forms: names that look alike on screen are told apart.
    QTest::newRow("exact: byte ff and the text \\xff")
        << Pairs{{"a\\xff", "byte"}, {"a\\\\xff", "text"}} << QByteArrayList{"a\xff.jpg", "a\\xff.jpg"} << 0
        << QByteArrayList{"byte", "text"} << QList<int>{2, 0, 0, 0};
    // The escaped key b\n stands for a real line feed, so it matches the first file. The file
    // whose name holds a backslash and n would need a doubled backslash in the key.
    QTest::newRow("exact: a line feed and the text \\n")
        << Pairs{{"b\\n", "feed"}} << QByteArrayList{"b\n.jpg", "b\\n.jpg"} << 0
        << QByteArrayList{"feed", "keep"} << QList<int>{1, 0, 0, 0};
    // A name that is not UTF-8 as a whole is still met by its escaped exact form, extension
    // included, because option 4 is on.
    QTest::newRow("exact: with extension, not utf-8 as a whole")
        << Pairs{{"\\xff\\xe7\\x85\\xa7.\\xe7\\x85\\xa7", "x"}} << QByteArrayList{"\xff照.照"} << 4
        << QByteArrayList{"x"} << QList<int>{1, 0, 0, 0};
    // A name without a dot has no extension, so with option 4 on the key is the whole name README.
    QTest::newRow("no extension: key is the whole name")
        << Pairs{{"README", "x"}} << QByteArrayList{"README"} << 4 << QByteArrayList{"x"}
        << QList<int>{1, 0, 0, 0};
    // Bit 8 is the well option in these rows. With it off, A1 and A01 differ, and both files count
    // in the fifth hint, moreWithWellNames.
    QTest::newRow("wells: off tells")
        << Pairs{{"A1", "x"}, {"B02", "y"}} << QByteArrayList{"A01.ab1", "B2.ab1"} << 0
        << QByteArrayList{"keep", "keep"} << QList<int>{0, 0, 0, 0, 2};
    // With bit 8 on, keys and file names are both brought to a row letter and two digits, so a1
    // meets A01. H12 and P24 are already in that form, and the .seq extension plays no part.
    QTest::newRow("wells on: A1 keys, A01 files, the row letter in either case")
        << Pairs{{"a1", "x"}, {"H12", "y"}, {"P24", "z"}} << QByteArrayList{"A01.ab1", "H12.ab1", "P24.seq"} << 8
        << QByteArrayList{"x", "y", "z"} << QList<int>{3, 0, 0, 0};
    // Keys are normalised too: A001 and A01 both become A01, so A1.seq gets x from the higher row
    // rather than z.
    QTest::newRow("wells on: A01 keys, A1 files")
        << Pairs{{"A01", "x"}, {"h09", "y"}, {"A001", "z"}} << QByteArrayList{"A1.ab1", "H9.ab1", "A1.seq"} << 8
        << QByteArrayList{"x", "y", "x"} << QList<int>{3, 0, 0, 0};
    // Only the trailing well is normalised; the prefix must match as written. So P01_A01 meets
    // neither p1_A1 (prefix differs in case and padding) nor P1_A1.
    QTest::newRow("wells on: a plate prefix stays as it is")
        << Pairs{{"P1_A1", "x"}, {"plate7-B2", "y"}, {"p1_A1", "z"}}
        << QByteArrayList{"P1_A01.ab1", "plate7-B02.ab1", "P01_A01.ab1"} << 8 << QByteArrayList{"x", "y", "keep"}
        << QList<int>{2, 0, 0, 0};
    // Word-like names, wells out of range, row Q and text after the well are all left as they are,
    // so nothing matches and no hint counts.
    QTest::newRow("wells on: names that are no well")
        << Pairs{{"SEPT1", "a"}, {"A25", "b"}, {"Q1", "c"}, {"A0", "d"}, {"A1x", "e"}}
        << QByteArrayList{"SEPT01.ab1", "A025.ab1", "Q01.ab1", "A00.ab1", "A01x.ab1"} << 8
        << QByteArrayList{"keep", "keep", "keep", "keep", "keep"} << QList<int>{0, 0, 0, 0};
    // 10 = 2 + 8: trimming removes the blank and the no-break space, and the well rule then turns
    // A1 into A01.
    QTest::newRow("wells and blanks on")
        << Pairs{{QStringLiteral(" A1\u00A0"), "x"}} << QByteArrayList{"A01.ab1"} << 10 << QByteArrayList{"x"}
        << QList<int>{1, 0, 0, 0};
}

void TestCorrespondence::lookup()
{
    QFETCH(Pairs, sheetRows);
    QFETCH(QByteArrayList, files);
    QFETCH(int, optionBits);
    QFETCH(QByteArrayList, newNames);
    QFETCH(QList<int>, counts);
    FileTable table = tableOf(files);
    // The bits map in order to ignore case (1), trim blanks (2), key with extension (4), and the
    // fourth option (8) used by the well rows.
    const LookupOptions options{bool(optionBits & 1), bool(optionBits & 2), bool(optionBits & 4),
                                bool(optionBits & 8)};

    // Key column 0 and value column 1 follow the column order of sheetOf.
    const LookupCounts result = applyCorrespondence(table, sheetOf(sheetRows), 0, 1, options);

    // columnOf yields the new-name cell of each row in table order, which is the order of the
    // files list.
    QCOMPARE(test::columnOf(table, ColNewName), newNames);
    QList<int> expected = counts;
    expected.resize(5); // the hint of well names is 0 unless given
    QCOMPARE((QList<int>{result.matched, result.moreIgnoringCase, result.moreTrimmingBlanks,
                         result.moreWithExtension, result.moreWithWellNames}),
             expected);
    // The lookup writes only new names: each path stays /photos/ plus the name it was built from.
    for (int row = 0; row < table.rowCount(); ++row)
        QCOMPARE(table.path(row), "/photos/" + files[row]); // nothing else changes
}

void TestCorrespondence::firstSheetRowFromTheTopWins()
{
    // Columns chosen out of order and apart: the key column right of the value column.
    Sheet sheet;
    sheet.columnCount = 3;
    sheet.titles = {"new", "note", "old"};
    // The middle note column is empty and is never named as key or value column.
    for (const QStringList &row : {QStringList{"first", "", "DSC1"}, {"second", "", "DSC1"}, {"third", "", "DSC2"}})
        sheet.rows.push_back(row);
    FileTable table = tableOf({"DSC1.jpg", "DSC2.jpg"});
    // Key column 2, value column 0: both DSC1 rows match, the upper one (first) wins, DSC2 gets
    // third, and two files count.
    QCOMPARE(applyCorrespondence(table, sheet, 2, 0, {}).matched, 2);
    QCOMPARE(test::columnOf(table, ColNewName), (QByteArrayList{"first", "third"}));
}

// A new-name cell holding a formula its writer never computed gives no name (it reads as empty, or
// as a placeholder 0): the row keeps its name, is not counted, and the warning names the cell.
void TestCorrespondence::formulaWithoutResultNamesNothing()
{
    Sheet sheet = sheetOf({{"IMG_1", ""}, {"IMG_2", "B"}, {"IMG_3", ""}});
    // With no cell marked, the warning is an empty string.
    QCOMPARE(formulaWarning(sheet), QString());
    // The two marked cells are the empty new names of IMG_1 and IMG_3, the only rows that keep
    // their names below. The warning shows row 2 column B even though that cell was given second.
    sheet.setFormulasWithoutResult({{3, 1}, {1, 1}});
    FileTable table = tableOf({"IMG_1.jpg", "IMG_2.jpg", "IMG_3.jpg"});
    // Only IMG_2 counts: a cell without a result is skipped, unlike the plain empty value that
    // empties a name in lookup_data.
    QCOMPARE(applyCorrespondence(table, sheet, 0, 1, {}).matched, 1);
    QCOMPARE(test::columnOf(table, ColNewName), (QByteArrayList{"keep", "B", "keep"}));
    QCOMPARE(formulaWarning(sheet),
             QStringLiteral("第 2 行 B 列是公式,文件中没有保存计算结果: 请用电子表格打开并保存一次"));
}

void TestCorrespondence::gbkNameMatchesItsChineseReading()
{
    // 春游 in GBK bytes, as archives made on Windows leave names: the list shows 春游.
    FileTable table = tableOf({"\xB4\xBA\xD3\xCE.jpg"});
    const Sheet sheet = sheetOf({{QStringLiteral("春游"), QStringLiteral("spring")}});
    // The key is the readable text, while the file name holds GBK bytes; it still matches, as the
    // list shows that reading.
    QCOMPARE(applyCorrespondence(table, sheet, 0, 1, {}).matched, 1);
    QCOMPARE(table.cell(ColNewName, 0), QByteArray("spring"));
    // The exact form, as the failure list and the batch mode print it, matches too, also with
    // the extension; another form of the same bytes does not.
    FileTable exact = tableOf({"\xB4\xBA\xD3\xCE.jpg", "\xB4\xBA\xD3\xCF.jpg"});
    const Sheet exactSheet = sheetOf({{QStringLiteral("\\xb4\\xba\\xd3\\xce"), QStringLiteral("one")},
                                      {QStringLiteral("\\xb4\\xba\\xd3\\xcf.jpg"), QStringLiteral("two")}});
    // The third field turns on keying with the extension. The first escaped key still matches by
    // stem, as in lookup_data, and the second matches by its full name.
    QCOMPARE(applyCorrespondence(exact, exactSheet, 0, 1, {false, false, true}).matched, 2);
    QCOMPARE(test::columnOf(exact, ColNewName), (QByteArrayList{"one", "two"}));
}

void TestCorrespondence::emptyListMatchesNothing()
{
    FileTable table;
    // fillGrid with no paths leaves a table of zero rows, so the lookup loops over nothing.
    table.fillGrid({});
    const LookupCounts counts = applyCorrespondence(table, sheetOf({{"a", "b"}}), 0, 1, {});
    QCOMPARE(counts.matched, 0);
    // The summary for zero matches is only the count clause, with no hints.
    QCOMPARE(correspondenceSummary(counts), QStringLiteral("使用对应表对应 0 个文件"));
}

void TestCorrespondence::summary_data()
{
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QString>("text");
    QTest::newRow("count only") << QList<int>{12, 0, 0, 0} << QStringLiteral("使用对应表对应 12 个文件");
    // Zero hints are left out of the text. Each non-zero one adds its own clause after "; ", in
    // the order case, trimming, extension, wells.
    QTest::newRow("trim hint") << QList<int>{12, 0, 10, 0}
                               << QStringLiteral("使用对应表对应 12 个文件; 另有 10 个在忽略首尾空格后可对应");
    QTest::newRow("all hints")
        << QList<int>{0, 1, 2, 3, 4}
        << QStringLiteral("使用对应表对应 0 个文件; 另有 1 个在忽略大小写后可对应; "
                          "另有 2 个在忽略首尾空格后可对应; 另有 3 个在原文件名含后缀时可对应; "
                          "另有 4 个在孔位号补零后可对应");
}

void TestCorrespondence::summary()
{
    QFETCH(QList<int>, counts);
    QFETCH(QString, text);
    // Rows with four counts are padded with a zero well hint, and the sixth field of LookupCounts
    // stays default-constructed.
    counts.resize(5);
    QCOMPARE(correspondenceSummary({counts[0], counts[1], counts[2], counts[3], counts[4], {}}), text);
}

void TestCorrespondence::wellNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("normalised"); // empty: left as it is
    // The normal form is one capital row letter and two digits, as in A1 → A01, a01 → A01 and A001
    // → A01.
    QTest::newRow("A1") << "A1" << "A01";
    QTest::newRow("lower case, padded") << "a01" << "A01";
    QTest::newRow("three digits") << "A001" << "A01";
    // Names already in normal form give an empty expectation, like names that are no well.
    QTest::newRow("H12 already so") << "H12" << "";
    QTest::newRow("384: P24 already so") << "P24" << "";
    QTest::newRow("384: p7") << "p7" << "P07";
    QTest::newRow("prefix with _") << "P1_A1" << "P1_A01";
    QTest::newRow("prefix with -, only the well") << "plate7-b2" << "plate7-B02";
    // Only the trailing well changes; a prefix joined by _, - or a blank stays exactly as written.
    QTest::newRow("prefix with a blank") << QStringLiteral("板 3 C4") << QStringLiteral("板 3 C04");
    // Letters right before the digits make a word, not a well.
    QTest::newRow("a word: SEPT1") << "SEPT1" << "";
    QTest::newRow("a word: MARCH1") << "MARCH1" << "";
    // Columns run from 1 to 24 and rows from A to P, so A25, A00 and Q1 are rejected, and four
    // digits are too many.
    QTest::newRow("column 25") << "A25" << "";
    QTest::newRow("column 0") << "A00" << "";
    QTest::newRow("row Q") << "Q1" << "";
    QTest::newRow("four digits") << "A0001" << "";
    QTest::newRow("well not at the end") << "A1_x" << "";
    QTest::newRow("letter alone") << "A" << "";
    QTest::newRow("number alone") << "12" << "";
    QTest::newRow("empty") << "" << "";
    // A full-width letter or an Arabic-Indic digit is not read as part of a well.
    QTest::newRow("full-width letter") << QStringLiteral("\uFF211") << "";
    QTest::newRow("arabic-indic digit") << QStringLiteral("A\u0661") << "";
}

void TestCorrespondence::wellNames()
{
    QFETCH(QString, name);
    QFETCH(QString, normalised);
    // value_or maps an absent result to an empty byte array, so "already normal" and "no well"
    // both compare with the empty expectation.
    QCOMPARE(normalisedWellName(name.toUtf8()).value_or(QByteArray()), normalised.toUtf8());
}

void TestCorrespondence::columnLetter_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("letters");
    // Letters count in base 26 without a zero digit, from 0: 26 → AA, 51 = 26 + 25 → AZ, 701 = 26
    // + 26·26 − 1 → ZZ, 702 → AAA, and 16383 → XFD, the last column of an xlsx sheet.
    QTest::newRow("first") << 0 << "A";
    QTest::newRow("last single") << 25 << "Z";
    QTest::newRow("first double") << 26 << "AA";
    QTest::newRow("AZ") << 51 << "AZ";
    QTest::newRow("ZZ") << 701 << "ZZ";
    QTest::newRow("AAA") << 702 << "AAA";
    QTest::newRow("xlsx last") << 16383 << "XFD";
}

void TestCorrespondence::columnLetter()
{
    QFETCH(int, column);
    QFETCH(QString, letters);
    QCOMPARE(zorvane::columnLetter(column), letters);
}

void TestCorrespondence::columnLabels_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("plain") << QStringList{"原文件名", "新文件名"} << QStringList{"原文件名", "新文件名"};
    // An empty title is labelled by its column letter, here B for the second column.
    QTest::newRow("empty title by its letter") << QStringList{"old", "", "new"}
                                               << QStringList{"old", "B", "new"};
    // Every copy of a repeated title gets its own column letter in parentheses, the first copy
    // included.
    QTest::newRow("duplicates told apart")
        << QStringList{"x", "名称", "y", "名称"} << QStringList{"x", "名称 (B)", "y", "名称 (D)"};
    // A title that equals an empty column's letter label is told apart in the same way: B at
    // column A becomes "B (A)".
    QTest::newRow("a title equal to an empty column's letter")
        << QStringList{"B", ""} << QStringList{"B (A)", "B"};
    QTest::newRow("nothing") << QStringList{} << QStringList{};
}

void TestCorrespondence::columnLabels()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, labels);
    QCOMPARE(zorvane::columnLabels(titles), labels);
}

void TestCorrespondence::unusableSheets_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("problem");
    // Zero columns and zero rows is reported as empty, titles without data rows as only a title
    // row, and one column with one row passes.
    QTest::newRow("empty sheet") << 0 << 0 << QStringLiteral("是空的");
    QTest::newRow("titles only") << 2 << 0 << QStringLiteral("只有标题行");
    QTest::newRow("usable") << 1 << 1 << QString();
}

void TestCorrespondence::unusableSheets()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QString, problem);
    Sheet sheet;
    sheet.columnCount = columns;
    // Titles and cells are filled to the column count, so only the two counts vary between rows.
    sheet.titles = QStringList(columns, QStringLiteral("t"));
    for (int row = 0; row < rows; ++row)
        sheet.rows.push_back(QStringList(columns, QStringLiteral("v")));
    QString message;
    // checkLookupSheet reports a problem by throwing WorkbookError; if it returns, message stays
    // empty.
    try {
        checkLookupSheet(sheet, QStringLiteral("/data/表.xls"), QStringLiteral("Sheet1"));
    } catch (const WorkbookError &error) {
        message = error.message();
    }
    if (problem.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        return;
    }
    // Besides the problem, the message must name both the file path and the sheet name.
    QVERIFY(message.contains(QStringLiteral("/data/表.xls")));
    QVERIFY(message.contains(QStringLiteral("Sheet1")));
    QVERIFY2(message.contains(problem), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestCorrespondence)
#include "tst_correspondence.moc"
