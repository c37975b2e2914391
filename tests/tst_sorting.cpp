// Sorting the list by a column: the order of each class of cell, mixed columns, ties broken by the
// columns to the right, and the sort state of header clicks.
#include "list/displayname.h"
#include "list/filetablemodel.h"
#include "list/sorting.h"
#include "testhelpers.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QtTest>

#include <algorithm>

using namespace zorvane;
using zorvane::test::columnOf;
using zorvane::test::pathsOf;

namespace {

// US English reads "1,000" as a thousand and "2/1/98" month first; rows that need another locale
// pass it explicitly.
const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);


// A list whose rows are named r0, r1, ... and whose given column holds the texts.
FileTable tableWithColumn(int column, const QByteArrayList &texts)
{
    // Texts are indexed by table row, so this relies on fillGrid giving one row per name; with
    // ColOldName the texts replace the r-names.
    QByteArrayList names;
    for (qsizetype i = 0; i < texts.size(); ++i)
        names.append("r" + QByteArray::number(i));
    FileTable table;
    table.fillGrid(pathsOf(names));
    for (int row = 0; row < table.rowCount(); ++row)
        table.setCell(column, row, texts[row]);
    return table;
}

} // namespace

// Covers sortedOrder, which returns a row permutation that FileTable::reorder applies, and
// sortByHeaderClick, which sorts a model and updates a SortState.
class TestSorting : public QObject
{
    Q_OBJECT

private slots:
    void columnOrder_data();
    void columnOrder();
    void numberColumnClickedTwice();
    void indicatorColumnFirstClickReverses();
    void folderTiesBrokenByResultOnly();
    void mixedColumnIsConsistent();
    void typedNamesTravelWithRows();
    void descendingWithTies();
    void textsInGb18030Order();
    void oneRowDoesNothing();
};

void TestSorting::columnOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QByteArrayList>("texts");
    QTest::addColumn<QByteArrayList>("expected");

    // German swaps the separators: "1.000" reads as a thousand and "1,5" as 1.5.
    const QLocale german(QLocale::German, QLocale::Germany);
    // Numeric order, not bytes, which would give 10, 100, 9.
    QTest::newRow("numbers/10,9,100") << int(ColOldName) << false << usEnglish
                                      << QByteArrayList{"10", "9", "100"}
                                      << QByteArrayList{"9", "10", "100"};
    QTest::newRow("numbers/descending") << int(ColOldName) << true << usEnglish
                                        << QByteArrayList{"10", "9", "100"}
                                        << QByteArrayList{"100", "10", "9"};
    QTest::newRow("numbers/separators") << int(ColOldName) << false << usEnglish
                                        << QByteArrayList{"1,000", "999", "1.5", "-2", "0.25"}
                                        << QByteArrayList{"-2", "0.25", "1.5", "999", "1,000"};
    QTest::newRow("numbers/negatives") << int(ColOldName) << false << usEnglish
                                       << QByteArrayList{"-2", "-10", "3", "-2.5", "0"}
                                       << QByteArrayList{"-10", "-2.5", "-2", "0", "3"};
    QTest::newRow("numbers/german-separators") << int(ColOldName) << false << german
                                               << QByteArrayList{"1.000", "999", "1,5"}
                                               << QByteArrayList{"1,5", "999", "1.000"};
    // Equal numbers keep their order; numeric-looking texts that don't read count as 0.
    QTest::newRow("numbers/equal-and-unreadable") << int(ColOldName) << false << usEnglish
                                                  << QByteArrayList{"007", "1-2", "7", "-1", "-"}
                                                  << QByteArrayList{"-1", "1-2", "-", "007", "7"};
    // 400 nines exceed the largest double, about 1.8e308, yet must still sort after 5 rather than
    // fail to read.
    QTest::newRow("numbers/too-long-for-double") << int(ColOldName) << false << usEnglish
                                                 << QByteArrayList{QByteArray(400, '9'), "5"}
                                                 << QByteArrayList{"5", QByteArray(400, '9')};
    // Texts compare by bytes, so upper-case B (0x42) precedes a (0x61).
    QTest::newRow("text/b,B,a") << int(ColOldName) << false << usEnglish
                                << QByteArrayList{"b", "B", "a"} << QByteArrayList{"B", "a", "b"};
    // A prefix sorts before its extensions, and the upper-case IMG names before every lower-case
    // one.
    QTest::newRow("text/prefix-first") << int(ColOldName) << false << usEnglish
                                       << QByteArrayList{"ab", "abc", "a", "IMG_2024_0002",
                                                         "IMG_2024_0001b", "IMG_2024_0001"}
                                       << QByteArrayList{"IMG_2024_0001", "IMG_2024_0001b",
                                                         "IMG_2024_0002", "a", "ab", "abc"};
    // Names that agree on their first 16 bytes and differ only after them.
    QTest::newRow("text/long-common-start") << int(ColOldName) << false << usEnglish
                                            << QByteArrayList{"holiday-photo-2024-b",
                                                              "holiday-photo-2024-a",
                                                              "holiday-photo-2024", "holiday-photo-20",
                                                              "holiday-photo-2024-a0"}
                                            << QByteArrayList{"holiday-photo-20", "holiday-photo-2024",
                                                              "holiday-photo-2024-a",
                                                              "holiday-photo-2024-a0",
                                                              "holiday-photo-2024-b"};
    // The stray bytes are not UTF-8 and compare as raw bytes against the GB18030 bytes of valid
    // texts, which places them after ASCII and before 张三.
    QTest::newRow("text/multibyte-after-ascii") << int(ColOldName) << false << usEnglish
                                                << QByteArrayList{"张三", "z", "\xb1\xa6", "A"}
                                                << QByteArrayList{"A", "z", "\xb1\xa6", "张三"};
    // Chinese texts in the code page's order, GBK names among them by their own bytes.
    QTest::newRow("text/gb18030-pinyin") << int(ColOldName) << false << usEnglish
                                         << QByteArrayList{"上海", "北京", "春游"}
                                         << QByteArrayList{"北京", "春游", "上海"};
    // Descending reverses the same order.
    QTest::newRow("text/gb18030-descending") << int(ColOldName) << true << usEnglish
                                             << QByteArrayList{"北京", "上海", "春游"}
                                             << QByteArrayList{"上海", "春游", "北京"};
    // The non-UTF-8 name sorts by its own bytes, whose lead byte 0xB4 falls between those of 北 and
    // 上 in GB18030.
    QTest::newRow("text/gbk-bytes-among-utf8") << int(ColOldName) << false << usEnglish
                                               << QByteArrayList{"上海", "\xb4\xba\xd3\xce", "北京"}
                                               << QByteArrayList{"北京", "\xb4\xba\xd3\xce", "上海"};
    // Ten characters take 20 GB18030 bytes, past 16, so the comparison must go beyond them: the
    // prefix first, then chun before shang.
    QTest::newRow("text/gb18030-long-common-start")
            << int(ColOldName) << false << usEnglish
            << QByteArrayList{"北京北京北京北京北京上海", "北京北京北京北京北京春游", "北京北京北京北京北京"}
            << QByteArrayList{"北京北京北京北京北京", "北京北京北京北京北京春游", "北京北京北京北京北京上海"};
    // Beyond the Basic Multilingual Plane GB18030 has four-byte codes from 0x90 on.
    QTest::newRow("text/gb18030-four-byte") << int(ColOldName) << false << usEnglish
                                            << QByteArrayList{"北京", "\xf0\x9f\x98\x80", "\xf0\xa0\x80\x80", "a"}
                                            << QByteArrayList{"a", "\xf0\x9f\x98\x80", "\xf0\xa0\x80\x80", "北京"};
    // Empty cells sort before every text.
    QTest::newRow("text/empty-first") << int(ColNewName) << false << usEnglish
                                      << QByteArrayList{"b", "", "a", ""}
                                      << QByteArrayList{"", "", "a", "b"};
    // Read as dates: by bytes "10/1/98" would come first.
    QTest::newRow("dates/by-date-not-bytes") << int(ColNewName) << false << usEnglish
                                             << QByteArrayList{"10/1/98", "2/1/98", "12/31/97"}
                                             << QByteArrayList{"12/31/97", "2/1/98", "10/1/98"};
    // A date that does not read sorts before the readable ones.
    QTest::newRow("dates/unreadable-first") << int(ColNewName) << false << usEnglish
                                            << QByteArrayList{"2/1/98", "1/99/98"}
                                            << QByteArrayList{"1/99/98", "2/1/98"};
    // Classes rank empty, then numbers, then dates, then texts, each ordered within its class: -5,
    // 9, 10, and A before b.
    QTest::newRow("mixed/classes") << int(ColNewName) << false << usEnglish
                                   << QByteArrayList{"b", "10", "", "2/1/98", "9", "-5", "A"}
                                   << QByteArrayList{"", "-5", "9", "10", "2/1/98", "A", "b"};
    // Descending reverses the class order too, leaving the empty cell last.
    QTest::newRow("mixed/descending") << int(ColNewName) << true << usEnglish
                                      << QByteArrayList{"b", "10", "", "9"}
                                      << QByteArrayList{"b", "10", "9", ""};
}

// sortedOrder only computes a permutation; reorder moves the rows, and columnOf reads the column
// back in its new order.
void TestSorting::columnOrder()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QLocale, locale);
    QFETCH(QByteArrayList, texts);
    QFETCH(QByteArrayList, expected);

    FileTable table = tableWithColumn(column, texts);
    table.reorder(sortedOrder(table, column, descending ? Qt::DescendingOrder : Qt::AscendingOrder,
                              locale));
    QCOMPARE(columnOf(table, column), expected);
}

// The model tester checks the model's signals while rows move. An ascending click on the number
// column keeps the fill order c, a, b; a second click on it reverses that order.
void TestSorting::numberColumnClickedTwice()
{
    FileTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.fillGrid(pathsOf({"c", "a", "b"}));
    SortState state;

    QVERIFY(sortByHeaderClick(model, state, ColNumber));
    QCOMPARE(state.column(), int(ColNumber));
    QCOMPARE(state.direction(), Qt::AscendingOrder);
    QCOMPARE(columnOf(model.table(), ColOldName), (QByteArrayList{"c", "a", "b"}));

    QVERIFY(sortByHeaderClick(model, state, ColNumber));
    QCOMPARE(state.direction(), Qt::DescendingOrder);
    QCOMPARE(columnOf(model.table(), ColOldName), (QByteArrayList{"b", "a", "c"}));

    QVERIFY(sortByHeaderClick(model, state, ColOldName)); // another column starts ascending
    QCOMPARE(state.direction(), Qt::AscendingOrder);
    QCOMPARE(columnOf(model.table(), ColOldName), (QByteArrayList{"a", "b", "c"}));
}

// The indicator column's first click already sorts descending, reversing the fill order c, a, b.
void TestSorting::indicatorColumnFirstClickReverses()
{
    FileTableModel model;
    model.fillGrid(pathsOf({"c", "a", "b"}));
    SortState state;
    QVERIFY(sortByHeaderClick(model, state, ColIndicator));
    QCOMPARE(state.direction(), Qt::DescendingOrder);
    QCOMPARE(columnOf(model.table(), ColOldName), (QByteArrayList{"b", "a", "c"}));
}

void TestSorting::folderTiesBrokenByResultOnly()
{
    FileTable table;
    table.fillGrid(pathsOf({"x", "y"}, "/b/") + pathsOf({"a", "b", "c", "d"}, "/a/"));
    // Outcomes follow fill order: x and y in /b/ get None; in /a/, a gets Success, b None, c
    // Unchanged and d Success.
    const RowOutcome outcomes[] = {RowOutcome::None, RowOutcome::None, RowOutcome::Success,
                                   RowOutcome::None, RowOutcome::Unchanged, RowOutcome::Success};
    for (int row = 0; row < table.rowCount(); ++row)
        table.setOutcome(row, outcomes[row]);

    // Sorting by folder puts /a/ first; ties within it fall to the result column, and a keeps its
    // place before d.
    table.reorder(sortedOrder(table, ColFolder, Qt::AscendingOrder, usEnglish));
    // Within /a/: the empty result first, then "保持不变" before "成功" by bytes; names play no part.
    QCOMPARE(columnOf(table, ColOldName), (QByteArrayList{"b", "c", "a", "d", "x", "y"}));
}

// Sorts every pair from a pool of mixed texts to build the order relation, checks it is transitive
// over all 19683 triples of its 27 texts, then checks a large random column sorts along it and
// stays put when sorted again.
void TestSorting::mixedColumnIsConsistent()
{
    const QByteArrayList pool = {"", "0", "7", "007", "-3", "2.5", "1,000", "1-2", "-", ".",
                                 "12/31/99", "1/2/03", "9/9/zz", "a", "B", "abc", "IMG_0001",
                                 "IMG_0001.", "张", "\xff", "10", "9", "100", "-0",
                                 "holiday-photo-2024", "holiday-photo-2024-a", "holiday-photo-20"};
    // notAfter[i][j]: pool[i] sorts no later than pool[j], that is a list [i, j] stays as it is.
    const int n = int(pool.size());
    std::vector<std::vector<bool>> notAfter(pool.size(), std::vector<bool>(pool.size()));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const FileTable pair = tableWithColumn(ColNewName, {pool[i], pool[j]});
            const std::vector<int> order = sortedOrder(pair, ColNewName, Qt::AscendingOrder, usEnglish);
            // A pair sorts stably, so equal texts, such as an entry with itself or "7" against
            // "007", count as not after each other both ways.
            notAfter[size_t(i)][size_t(j)] = order == std::vector<int>{0, 1};
        }
    }
    const auto text = [&pool](size_t i) { return QString::fromUtf8(pool[qsizetype(i)]); };
    for (size_t a = 0; a < notAfter.size(); ++a)
        for (size_t b = 0; b < notAfter.size(); ++b)
            for (size_t c = 0; c < notAfter.size(); ++c)
                if (notAfter[a][b] && notAfter[b][c] && !notAfter[a][c])
                    QFAIL(qPrintable(QStringLiteral("not transitive: %1 %2 %3").arg(text(a), text(b), text(c))));

    // A large column of the same texts comes out ordered, and sorting it again changes nothing.
    QRandomGenerator random(20240601);
    QByteArrayList texts;
    for (int i = 0; i < 20000; ++i)
        texts.append(pool[random.bounded(int(n))]);
    FileTable table = tableWithColumn(ColNewName, texts);
    table.reorder(sortedOrder(table, ColNewName, Qt::AscendingOrder, usEnglish));
    const QByteArrayList sorted = columnOf(table, ColNewName);
    // Every adjacent pair of the sorted column must respect the pairwise relation; pool entries
    // are distinct, so indexOf finds each one.
    for (qsizetype row = 1; row < sorted.size(); ++row)
        QVERIFY(notAfter[size_t(pool.indexOf(sorted[row - 1]))][size_t(pool.indexOf(sorted[row]))]);
    // An already sorted column must yield the identity permutation, which with equal texts present
    // needs a stable sort.
    const std::vector<int> again = sortedOrder(table, ColNewName, Qt::AscendingOrder, usEnglish);
    QVERIFY(std::is_sorted(again.begin(), again.end()));

    // Class borders: -3 is the smallest number, directly after the empty cells; numbers precede
    // dates, dates precede texts, and "\xff" is last because no GB18030 byte reaches 0xFF.
    QCOMPARE(sorted.indexOf("-3"), sorted.lastIndexOf("") + 1);
    QVERIFY(sorted.lastIndexOf("100") < sorted.indexOf("1/2/03"));
    QVERIFY(sorted.lastIndexOf("1/2/03") < sorted.indexOf("12/31/99"));
    QVERIFY(sorted.lastIndexOf("12/31/99") < sorted.indexOf("B"));
    QCOMPARE(sorted.last(), QByteArray("\xff"));
}

// Descending reverses the whole comparison, the columns that break ties included; rows equal on
// every compared column keep their order.
void TestSorting::descendingWithTies()
{
    FileTable table;
    // Old names x, x, y, x, x with new names 1, 2, 0, 1, 2: the four x rows tie on the sorted
    // column, and rows 1 and 4 tie on everything.
    table.fillGrid(pathsOf({"x", "x", "y", "x", "x"}));
    const QByteArrayList newNames = {"1", "2", "0", "1", "2"};
    for (int row = 0; row < table.rowCount(); ++row)
        table.setCell(ColNewName, row, newNames[row]);
    table.setOutcome(3, RowOutcome::Success); // breaks the tie of rows 0 and 3 on the result

    // Descending puts y first, then the x rows by new name descending; rows 1 and 4 keep their
    // order, and the Success row 3 moves ahead of row 0 because the result tie-break is reversed
    // as well.
    table.reorder(sortedOrder(table, ColOldName, Qt::DescendingOrder, usEnglish));
    QCOMPARE(columnOf(table, ColOldName), (QByteArrayList{"y", "x", "x", "x", "x"}));
    QCOMPARE(columnOf(table, ColNewName), (QByteArrayList{"0", "2", "2", "1", "1"}));
    QCOMPARE(table.outcome(3), RowOutcome::Success);
    QCOMPARE(table.outcome(4), RowOutcome::None);
}

// Random texts from every range of Unicode, and stray bytes, sort as their GB18030 bytes do (a
// text that is not UTF-8 by its own bytes), also where they agree on more than the key holds.
void TestSorting::textsInGb18030Order()
{
    QRandomGenerator random(1815);
    // Five ranges drawn evenly; none includes the surrogates, so every point converts to valid
    // UTF-8.
    const auto randomPoint = [&random]() -> char32_t {
        switch (random.bounded(5)) {
        case 0:
            return char32_t(0x30 + random.bounded(0x4F)); // ASCII letters and digits
        case 1:
            return char32_t(0x4E00 + random.bounded(0x5200)); // CJK
        case 2:
            return char32_t(0x80 + random.bounded(0xD800 - 0x80)); // the rest below the surrogates
        case 3:
            return char32_t(0xE000 + random.bounded(0x2000)); // above them
        default:
            return char32_t(0x10000 + random.bounded(0x100000)); // beyond the plane
        }
    };
    QByteArrayList texts;
    for (int i = 0; i < 3000; ++i) {
        // Every third text starts with xx and eight characters, 18 GB18030 bytes, so many texts
        // agree past 16 bytes; up to seven random points follow.
        QByteArray text = i % 3 ? QByteArray("xx") : QStringLiteral("xx北京北京北京北京").toUtf8();
        for (int length = random.bounded(8); length > 0; --length) {
            const char32_t point = randomPoint();
            text += QString::fromUcs4(&point, 1).toUtf8();
        }
        if (i % 7 == 0)
            text += char(0x80 + random.bounded(0x80)); // no longer UTF-8
        texts.append(text);
    }
    FileTable table = tableWithColumn(ColNewName, texts);
    table.reorder(sortedOrder(table, ColNewName, Qt::AscendingOrder, usEnglish));

    // The test fails here if this Qt build cannot encode GB18030.
    QStringEncoder gb18030("GB18030");
    QVERIFY(gb18030.isValid());
    QByteArray previous;
    for (const QByteArray &text : columnOf(table, ColNewName)) {
        // The expected key: valid UTF-8 compared as its GB18030 bytes, anything else as its own
        // bytes; consecutive keys must never decrease, and a failure prints the text in hex.
        const QByteArray compared = isValidUtf8(text) ? QByteArray(gb18030.encode(QString::fromUtf8(text))) : text;
        QVERIFY2(previous <= compared, text.toHex().constData());
        previous = compared;
    }
}

void TestSorting::typedNamesTravelWithRows()
{
    FileTable table;
    table.fillGrid(pathsOf({"b", "c", "a"}));
    // New names are typed on rows b and a only; after the sort they must sit beside their old
    // names, and c keeps an empty one.
    table.setCell(ColNewName, 0, "new-b");
    table.setCell(ColNewName, 2, "new-a");

    table.reorder(sortedOrder(table, ColOldName, Qt::AscendingOrder, usEnglish));
    QCOMPARE(columnOf(table, ColOldName), (QByteArrayList{"a", "b", "c"}));
    QCOMPARE(columnOf(table, ColNewName), (QByteArrayList{"new-a", "new-b", ""}));
    // The path moves with its row too, so row 0 now holds a's file.
    QCOMPARE(table.path(0), QByteArray("/photos/a.jpg"));
}

// With a single row there is nothing to sort: the click returns false, leaves SortState at its
// default of the indicator column ascending, and emits no layoutChanged.
void TestSorting::oneRowDoesNothing()
{
    FileTableModel model;
    model.fillGrid(pathsOf({"only"}));
    SortState state;
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    QVERIFY(!sortByHeaderClick(model, state, ColOldName));
    QCOMPARE(state.column(), int(ColIndicator));
    QCOMPARE(state.direction(), Qt::AscendingOrder);
    QCOMPARE(layouts.count(), 0);
}

QTEST_MAIN(TestSorting)
#include "tst_sorting.moc"
