// Start-number parsing and the names a numbering run writes into the list.
#include "list/filetable.h"
#include "naming/numbering.h"

#include <QTest>

using namespace zorvane;

// Registers the list type with Qt's meta-type system so that QTest::addColumn can take it as the
// type of the expected names column in numberRows_data.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// A list of count rows, each with a new name of its own, so rows a run skips can be told apart.
FileTable tableOf(int count)
{
    PathList paths;
    for (int i = 0; i < count; ++i)
        paths.append("/photos/IMG_" + QByteArray::number(i) + ".jpg");
    FileTable table;
    table.fillGrid(paths);
    // Each row gets its own placeholder name "oldN" and an Unchanged outcome, so in the expected
    // lists any "oldN" left over marks a row the run did not touch.
    for (int row = 0; row < count; ++row) {
        table.setCell(ColNewName, row, "old" + QByteArray::number(row));
        table.setOutcome(row, RowOutcome::Unchanged);
    }
    return table;
}

// Reads one column from row 0 down to rowCount() - 1, giving a list that can be compared as a
// whole against an expected list.
QList<QByteArray> column(const FileTable &table, int col)
{
    QList<QByteArray> cells;
    for (int row = 0; row < table.rowCount(); ++row)
        cells.append(table.cell(col, row));
    return cells;
}

} // namespace

class TestNumbering : public QObject
{
    Q_OBJECT

private slots:
    void parseStartNumber_data();
    void parseStartNumber();
    void numberRows_data();
    void numberRows();
    void numberRowsKeepsOtherColumns();
    void numberRowsStaysInsideTable();
};

void TestNumbering::parseStartNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("width");

    // In every valid row the width is the length of the trimmed text, with any sign, "$" or "0x"
    // prefix and all leading zeros included: "-05" gives 3, "0x0A" gives 4.
    QTest::newRow("01") << "01" << true << 1 << 2;
    QTest::newRow("1") << "1" << true << 1 << 1;
    QTest::newRow("007") << "007" << true << 7 << 3;
    QTest::newRow("blanks around") << " 7 " << true << 7 << 1;
    QTest::newRow("controls around") << "\t\n7\r\x1f" << true << 7 << 1;
    QTest::newRow("plus sign") << "+5" << true << 5 << 2;
    QTest::newRow("minus sign") << "-05" << true << -5 << 3;
    QTest::newRow("zero") << "0" << true << 0 << 1;
    // The accepted decimal range is exactly that of a 32-bit int; the rows just past either end,
    // further down, must be rejected.
    QTest::newRow("int max") << "2147483647" << true << 2147483647 << 10;
    QTest::newRow("int min") << "-2147483648" << true << int(-2147483648LL) << 11;
    QTest::newRow("leading zeros past ten digits") << "000000000002147483647" << true << 2147483647
                                                   << 21;
    QTest::newRow("hex $") << "$0A" << true << 10 << 3;
    QTest::newRow("hex 0x") << "0x0A" << true << 10 << 4;
    QTest::newRow("hex 0X") << "0X1f" << true << 31 << 4;
    QTest::newRow("hex x") << "xff" << true << 255 << 3;
    QTest::newRow("hex X") << "X10" << true << 16 << 3;
    // Hex text is read as a 32-bit bit pattern, so $80000000 comes out as INT_MIN and 0xFFFFFFFF
    // as -1, while a ninth significant digit is rejected.
    QTest::newRow("hex 8 digits") << "$7FFFFFFF" << true << 2147483647 << 9;
    QTest::newRow("hex 80000000 negative") << "$80000000" << true << int(-2147483648LL) << 9;
    QTest::newRow("hex FFFFFFFF") << "0xFFFFFFFF" << true << -1 << 10;
    QTest::newRow("hex leading zeros not counted") << "$000000001" << true << 1 << 10;

    // For invalid rows the value and width columns are never compared, because parseStartNumber
    // only checks them when valid is true.
    QTest::newRow("empty") << "" << false << 0 << 0;
    QTest::newRow("blanks only") << "   " << false << 0 << 0;
    QTest::newRow("blank inside") << "1 2" << false << 0 << 0;
    QTest::newRow("letter after digits") << "12a" << false << 0 << 0;
    QTest::newRow("lone minus") << "-" << false << 0 << 0;
    QTest::newRow("lone plus") << "+" << false << 0 << 0;
    QTest::newRow("lone $") << "$" << false << 0 << 0;
    QTest::newRow("lone 0x") << "0x" << false << 0 << 0;
    QTest::newRow("int max + 1") << "2147483648" << false << 0 << 0;
    QTest::newRow("int min - 1") << "-2147483649" << false << 0 << 0;
    QTest::newRow("huge decimal") << "99999999999999999999999" << false << 0 << 0;
    QTest::newRow("hex 9 digits") << "$100000000" << false << 0 << 0;
    QTest::newRow("signed hex") << "-$5" << false << 0 << 0;
    QTest::newRow("sign before 0x") << "+0x5" << false << 0 << 0;
    QTest::newRow("bad hex digit") << "$1g" << false << 0 << 0;
    QTest::newRow("sign after digits") << "5-" << false << 0 << 0;
    // Trimming takes off ASCII blanks and control characters only (tab, CR, LF and \x1f in the row
    // above), and only ASCII digits count, so both of these texts fail.
    QTest::newRow("full-width digit") << QStringLiteral("１") << false << 0 << 0;
    QTest::newRow("no-break space is not trimmed") << QStringLiteral("7\u00a0") << false << 0 << 0;
}

void TestNumbering::parseStartNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    QFETCH(int, width);

    // The zorvane:: qualifier is needed because, inside this member, the unqualified name would
    // find the test slot of the same name and not the library function.
    const std::optional<StartNumber> start = zorvane::parseStartNumber(text);
    QCOMPARE(start.has_value(), valid);
    if (valid) {
        QCOMPARE(start->value, value);
        QCOMPARE(start->width, width);
    }
}

// first and last are row indices, both inclusive. The width only sets a minimum number of digits,
// and a prefix loses only ASCII blanks and controls at its ends.
void TestNumbering::numberRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<QByteArray>>("names");

    QTest::newRow("defaults over 5 rows") << 5 << "B" << "01" << 1 << 0 << 4
                                          << QList<QByteArray>{"B01", "B02", "B03", "B04", "B05"};

    QList<QByteArray> hundredTwenty;
    // Builds B01..B09 and then B10..B120, so numbers longer than the width of 2 are written in
    // full and are not cut.
    for (int n = 1; n <= 120; ++n)
        hundredTwenty.append((n < 10 ? "B0" : "B") + QByteArray::number(n));
    QTest::newRow("width is a minimum") << 120 << "B" << "01" << 1 << 0 << 119 << hundredTwenty;

    QTest::newRow("no padding from 1") << 10 << "B" << "1" << 1 << 0 << 9
                                       << QList<QByteArray>{"B1", "B2", "B3", "B4", "B5", "B6", "B7",
                                                            "B8", "B9", "B10"};
    // Row 2 gets 7, padded to the width of 3 as "007", and row 3 gets 7 + 5 = 12 as "012". Rows 0,
    // 1 and 4 keep their old names.
    QTest::newRow("007 step 5 rows 3..4")
            << 5 << "B" << "007" << 5 << 2 << 3
            << QList<QByteArray>{"old0", "old1", "B007", "B012", "old4"};
    // first = 4 and last = 1 still number rows 1 to 4, counting up from row 1.
    QTest::newRow("first row after last row")
            << 6 << "B" << "01" << 1 << 4 << 1
            << QList<QByteArray>{"old0", "B01", "B02", "B03", "B04", "old5"};
    QTest::newRow("one row") << 3 << "B" << "01" << 1 << 1 << 1
                             << QList<QByteArray>{"old0", "B01", "old2"};
    QTest::newRow("empty prefix") << 3 << "" << "01" << 1 << 0 << 2
                                  << QList<QByteArray>{"01", "02", "03"};
    QTest::newRow("prefix trimmed") << 2 << "  IMG_ " << "01" << 1 << 0 << 1
                                    << QList<QByteArray>{"IMG_01", "IMG_02"};
    // U+3000 is not an ASCII blank, so it stays at the front of the prefix, while the tab, CR and
    // LF are removed.
    QTest::newRow("prefix trimmed of controls only")
            << 1 << QStringLiteral("\t\u3000照片\r\n") << "1" << 1 << 0 << 0
            << QList<QByteArray>{"\u3000照片1"};
    QTest::newRow("non-ASCII prefix") << 2 << QStringLiteral("照片") << "1" << 1 << 0 << 1
                                      << QList<QByteArray>{"照片1", "照片2"};
    QTest::newRow("blank-padded start") << 2 << "B" << " 7 " << 1 << 0 << 1
                                        << QList<QByteArray>{"B7", "B8"};
    // The sign counts in the width, so "+5" gives a width of 2 and the names B05 and B06.
    QTest::newRow("plus sign counts in width") << 2 << "B" << "+5" << 1 << 0 << 1
                                               << QList<QByteArray>{"B05", "B06"};
    QTest::newRow("hex $0A") << 2 << "B" << "$0A" << 1 << 0 << 1
                             << QList<QByteArray>{"B010", "B011"};
    QTest::newRow("hex 0x0A") << 2 << "B" << "0x0A" << 1 << 0 << 1
                              << QList<QByteArray>{"B0010", "B0011"};
    // The whole text, minus sign included, is padded to the width of 3: -5 becomes "0-5" and 0
    // becomes "000".
    QTest::newRow("zeros before the minus sign")
            << 7 << "B" << "-05" << 1 << 0 << 6
            << QList<QByteArray>{"B0-5", "B0-4", "B0-3", "B0-2", "B0-1", "B000", "B001"};
    // Counting goes on past INT_MAX without wrapping, so the next numbers are worked out in a type
    // wider than int.
    QTest::newRow("counts up past 2147483647")
            << 3 << "B" << "2147483646" << 1 << 0 << 2
            << QList<QByteArray>{"B2147483646", "B2147483647", "B2147483648"};
    // $7FFFFFFF is 2147483647 with a width of 9, which is fewer than its 10 digits, so there is no
    // padding. Each further row adds 10000.
    QTest::newRow("large step past 2147483647")
            << 3 << "" << "$7FFFFFFF" << 10000 << 0 << 2
            << QList<QByteArray>{"2147483647", "2147493647", "2147503647"};
}

void TestNumbering::numberRows()
{
    QFETCH(int, rows);
    QFETCH(QString, prefix);
    QFETCH(QString, start);
    QFETCH(int, step);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<QByteArray>, names);

    FileTable table = tableOf(rows);
    const std::optional<StartNumber> startNumber = zorvane::parseStartNumber(start);
    QVERIFY(startNumber);
    zorvane::numberRows(table, prefix, *startNumber, step, first, last);
    QCOMPARE(column(table, ColNewName), names);
}

void TestNumbering::numberRowsKeepsOtherColumns()
{
    FileTable table = tableOf(4);
    QList<QList<QByteArray>> before;
    for (int col = 0; col < ColumnCount; ++col)
        before.append(column(table, col));

    // {1, 2} is a start value of 1 with a width of 2, as the B02..B04 results in
    // numberRowsStaysInsideTable show.
    zorvane::numberRows(table, QStringLiteral("B"), {1, 2}, 1, 0, 3);

    for (int col = 0; col < ColumnCount; ++col) {
        if (col != ColNewName)
            QCOMPARE(column(table, col), before[col]);
    }
}

void TestNumbering::numberRowsStaysInsideTable()
{
    // An empty list: the dialog's range is 1..1, which is no row at all.
    FileTable empty = tableOf(0);
    // On a table with no rows the run must neither write anything nor add rows.
    zorvane::numberRows(empty, QStringLiteral("B"), {1, 2}, 1, 0, 0);
    QCOMPARE(empty.rowCount(), 0);

    // Rows beyond the table are skipped; the rows inside keep the numbers they would get.
    FileTable table = tableOf(3);
    // Numbers count from first = -1 even though that row does not exist: row -1 would get 01, so
    // row 0 gets 02. Rows 3 to 5 lie past the end of the table and are skipped.
    zorvane::numberRows(table, QStringLiteral("B"), {1, 2}, 1, -1, 5);
    QCOMPARE(column(table, ColNewName), (QList<QByteArray>{"B02", "B03", "B04"}));
}

QTEST_GUILESS_MAIN(TestNumbering)
#include "tst_numbering.moc"
