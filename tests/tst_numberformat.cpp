#include "workbook/numberformat.h"

#include <QTest>

using namespace zorvane::workbook;

class TestNumberFormat : public QObject
{
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
    void builtinCodes();
    void textCells_data();
    void textCells();
};

void TestNumberFormat::formats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("shown");

    auto row = [](const char *name, double value, const QString &code, const QString &shown, bool date1904 = false) {
        QTest::newRow(name) << value << code << date1904 << shown;
    };
    const QString general = u"General"_qs;
    row("general/integer", 1001, general, u"1001"_qs);
    row("general/half", 2.5, general, u"2.5"_qs);
    row("general/negative", -2.5, general, u"-2.5"_qs);
    row("general/zero", 0, general, u"0"_qs);
    row("general/15 digits", 123456789012345, general, u"123456789012345"_qs);
    row("general/third", 1.0 / 3, general, u"0.333333333333333"_qs);
    row("general/binary noise", 0.1 + 0.2, general, u"0.3"_qs);
    row("general/decimals", 1234567.891, general, u"1234567.891"_qs);
    row("general/16 digits", 1e15, general, u"1E+15"_qs);
    row("general/huge", 1e20, general, u"1E+20"_qs);
    row("general/small", 0.000001, general, u"0.000001"_qs);
    row("general/tiny", 1.5e-10, general, u"1.5E-10"_qs);
    row("general/empty code", 7, QString(), u"7"_qs);
    row("general/with text", 2.5, u"General\" kg\""_qs, u"2.5 kg"_qs);
    row("text format/number", 42, u"@"_qs, u"42"_qs);

    row("0000/padded", 7, u"0000"_qs, u"0007"_qs);
    row("0000/longer", 12345, u"0000"_qs, u"12345"_qs);
    row("0000/zero", 0, u"0000"_qs, u"0000"_qs);
    row("0000/negative", -7, u"0000"_qs, u"-0007"_qs);
    row("0000/rounded", 7.6, u"0000"_qs, u"0008"_qs);
    row("0.00/fixed", 3.5, u"0.00"_qs, u"3.50"_qs);
    row("0.00/decimal rounding", 1.005, u"0.00"_qs, u"1.01"_qs);
    row("0.00/negative", -1.5, u"0.00"_qs, u"-1.50"_qs);
    row("0.00/negative rounds to zero", -0.001, u"0.00"_qs, u"0.00"_qs);
    row("#.##/trailing zeros", 1.5, u"#.##"_qs, u"1.5"_qs);
    row("0.0?/blank", 1.5, u"0.0?"_qs, u"1.5 "_qs);
    row("grouped", 1234567.891, u"#,##0.00"_qs, u"1,234,567.89"_qs);
    row("thousands scaled", 1234567, u"0.0,"_qs, u"1234.6"_qs);
    row("percent", 0.25, u"0%"_qs, u"25%"_qs);
    row("percent/decimal", 0.0005, u"0.0%"_qs, u"0.1%"_qs);
    row("percent/negative", -0.125, u"0.0%"_qs, u"-12.5%"_qs);
    row("scientific", 12345, u"0.00E+00"_qs, u"1.23E+04"_qs);
    row("scientific/small", 0.00012, u"0.00E+00"_qs, u"1.20E-04"_qs);
    row("scientific/carry", 9.999, u"0.00E+00"_qs, u"1.00E+01"_qs);
    row("literal digits", 1234567, u"000-0000"_qs, u"123-4567"_qs);
    row("quoted text", 5, u"0\" pcs\""_qs, u"5 pcs"_qs);
    row("escaped", 5, u"\\#0"_qs, u"#5"_qs);
    row("currency bracket", 5, u"[$¥-804]0.00"_qs, u"¥5.00"_qs);
    row("colour ignored", 5, u"[Red]0"_qs, u"5"_qs);
    row("sections/negative", -1.5, u"0.00;(0.00)"_qs, u"(1.50)"_qs);
    row("sections/zero", 0, u"0;-0;\"zero\""_qs, u"zero"_qs);
    row("sections/condition", 150, u"[<100]\"small\";\"big\""_qs, u"big"_qs);
    row("accounting", 1234.5, u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"_qs, u" 1,234.50 "_qs);
    row("accounting/zero", 0, u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"_qs, u" -   "_qs);

    row("date/iso", 45366, u"yyyy-mm-dd"_qs, u"2024-03-15"_qs);
    row("date/escaped by LibreOffice", 45366, u"yyyy\\-mm\\-dd"_qs, u"2024-03-15"_qs);
    row("date/upper case", 45366, u"YYYY-MM-DD"_qs, u"2024-03-15"_qs);
    row("date/1900-03-01", 61, u"yyyy-mm-dd"_qs, u"1900-03-01"_qs);
    row("date/29 Feb 1900", 60, u"yyyy-mm-dd"_qs, u"1900-02-29"_qs);
    row("date/first day", 1, u"yyyy-mm-dd"_qs, u"1900-01-01"_qs);
    row("date/1904 system", 0, u"yyyy-mm-dd"_qs, u"1904-01-01"_qs, true);
    row("date/1904 system later", 43904, u"yyyy-mm-dd"_qs, u"2024-03-15"_qs, true);
    row("date/negative is no date", -1, u"yyyy-mm-dd"_qs, u"-1"_qs);
    row("date/Chinese", 45366, u"yyyy\"年\"m\"月\"d\"日\""_qs, u"2024年3月15日"_qs);
    row("date/month names", 45366, u"d-mmm-yy"_qs, u"15-Mar-24"_qs);
    row("date/weekday", 45366, u"dddd"_qs, u"Friday"_qs);
    row("date/Chinese weekday", 45366, u"aaaa"_qs, u"星期五"_qs);
    row("date and time", 45366.5, u"yyyy-mm-dd hh:mm:ss"_qs, u"2024-03-15 12:00:00"_qs);
    row("time", 0.5732638888888889, u"hh:mm:ss"_qs, u"13:45:30"_qs);
    row("time/last second", 0.999988425925926, u"hh:mm:ss"_qs, u"23:59:59"_qs);
    row("time/rounds to next day", 45366.999999999, u"yyyy-mm-dd hh:mm:ss"_qs, u"2024-03-16 00:00:00"_qs);
    row("time/12 hours", 0.5732638888888889, u"h:mm AM/PM"_qs, u"1:45 PM"_qs);
    row("time/Chinese 12 hours", 0.5732638888888889, u"上午/下午h\"时\"mm\"分\""_qs, u"下午1时45分"_qs);
    row("time/elapsed hours", 1.5, u"[h]:mm:ss"_qs, u"36:00:00"_qs);
    row("time/tenths", 0.5732638888888889 + 0.25 / 86400, u"mm:ss.0"_qs, u"45:30.3"_qs);
    row("time/minutes before seconds", 0.5732638888888889, u"m:s"_qs, u"45:30"_qs);

    row("fraction/mixed", 1.5, u"# ?/?"_qs, u"1 1/2"_qs);
    row("fraction/below one", 0.75, u"# ?/?"_qs, u" 3/4"_qs);
    row("fraction/closest one digit", 0.3333333333, u"# ?/?"_qs, u" 1/3"_qs);
    row("fraction/whole number", 2, u"# ?/?"_qs, u"2    "_qs);
    row("fraction/zero", 0, u"# ?/?"_qs, u"0    "_qs);
    row("fraction/negative", -1.25, u"# ?/?"_qs, u"-1 1/4"_qs);
    row("fraction/rounds up to whole", 2.99, u"# ?/?"_qs, u"3    "_qs);
    row("fraction/two digits", 3.14159, u"# ??/??"_qs, u"3 14/99"_qs);
    row("fraction/two digits aligned", 0.5, u"# ??/??"_qs, u"  1/2 "_qs);
    row("fraction/eighths", 1.5, u"?/8"_qs, u"12/8"_qs);
    row("fraction/eighths rounded", 0.3, u"# ?/8"_qs, u" 2/8"_qs);
    row("fraction/hundredths", 0.25, u"# ??/100"_qs, u" 25/100"_qs);
    row("fraction/built-in 12", 0.5, u"# ?/?"_qs, u" 1/2"_qs);

    const QString lower = u"[DBNum1][$-804]General"_qs;
    const QString upper = u"[DBNum2][$-804]General"_qs;
    row("DBNum1/thousands", 1234, lower, u"一千二百三十四"_qs);
    row("DBNum1/zero inside", 1004, lower, u"一千〇四"_qs);
    row("DBNum1/zero then ten", 1040, lower, u"一千〇四十"_qs);
    row("DBNum1/ten keeps one", 12, lower, u"一十二"_qs);
    row("DBNum1/wan", 10001, lower, u"一万〇一"_qs);
    row("DBNum1/wan without zero", 102000, lower, u"一十万二千"_qs);
    row("DBNum1/yi", 100000001, lower, u"一亿〇一"_qs);
    row("DBNum1/zero", 0, lower, u"〇"_qs);
    row("DBNum1/zhao", 1e12, lower, u"一兆"_qs);
    row("DBNum1/tens", 20, lower, u"二十"_qs);
    row("DBNum1/skipped group", 100100, lower, u"一十万〇一百"_qs);
    row("DBNum1/decimals", 12.5, lower, u"一十二．五"_qs);
    row("DBNum1/negative", -3, lower, u"-三"_qs);
    row("DBNum1/fixed decimals", 7, u"[DBNum1]0.00"_qs, u"七．〇〇"_qs);
    row("DBNum2/thousands", 1234, upper, u"壹仟贰佰叁拾肆"_qs);
    row("DBNum2/zero inside", 20305, upper, u"贰万零叁佰零伍"_qs);
    row("DBNum2/ten", 10, upper, u"壹拾"_qs);
    row("DBNum2/point", 12.5, upper, u"壹拾贰点伍"_qs);
    row("DBNum2/decimals", 0.25, upper, u"零点贰伍"_qs);
    row("DBNum2/with literal", 5, u"[DBNum2]General\"元\""_qs, u"伍元"_qs);
    row("DBNum3/full width", 1234, u"[DBNum3][$-804]General"_qs, u"１２３４"_qs);
    row("DBNum3/decimals", 12.5, u"[DBNum3]0.0"_qs, u"１２．５"_qs);
    // As LibreOffice shows them: grouped numbers read out by myriads, its own minus signs.
    const QString grouped2 = u"[DBNum2][$-804]#,##0"_qs, grouped1 = u"[DBNum1][$-804]#,##0"_qs;
    row("DBNum2/grouped by myriads", 84512345, grouped2, u"捌仟肆佰伍拾壹万贰仟叁佰肆拾伍"_qs);
    row("DBNum2/grouped negative", -1234.5, grouped2, u"负壹仟贰佰叁拾伍"_qs);
    row("DBNum2/grouped yi", 100010001, grouped2, u"壹亿零壹万零壹"_qs);
    row("DBNum2/negative decimals", -0.5, u"[DBNum2][$-804]0.0"_qs, u"负零点伍"_qs);
    row("DBNum2/negative section of its own", -5, u"[DBNum2][$-804]#,##0;(#,##0)"_qs, u"(5)"_qs);
    row("DBNum2/negative fraction", -5, u"[DBNum2][$-804]# ?/?"_qs, u"-伍    "_qs);
    row("DBNum1/grouped negative", -84512345, grouped1, u"－八千四百五十一万二千三百四十五"_qs);
    row("DBNum1/negative decimals", -1234.5, u"[DBNum1][$-804]0.00"_qs, u"－一千二百三十四．五〇"_qs);
    row("DBNum3/grouped negative", -1234.5, u"[DBNum3][$-804]#,##0"_qs, u"－１，２３５"_qs);
}

void TestNumberFormat::formats()
{
    QFETCH(double, value);
    QFETCH(QString, code);
    QFETCH(bool, date1904);
    QFETCH(QString, shown);
    QCOMPARE(formatNumber(value, code, date1904), shown);
}

void TestNumberFormat::builtinCodes()
{
    QCOMPARE(builtinFormatCode(0), u"General"_qs);
    QCOMPARE(formatNumber(7, builtinFormatCode(1)), u"7"_qs);
    QCOMPARE(formatNumber(0.5, builtinFormatCode(10)), u"50.00%"_qs);
    QCOMPARE(formatNumber(45366, builtinFormatCode(14)), u"2024-03-15"_qs);
    QCOMPARE(formatNumber(0.5732638888888889, builtinFormatCode(21)), u"13:45:30"_qs);
    QCOMPARE(formatNumber(45366, builtinFormatCode(31)), u"2024年3月15日"_qs);
    QCOMPARE(builtinFormatCode(49), u"@"_qs);
    QCOMPARE(builtinFormatCode(163), u"General"_qs);
}

void TestNumberFormat::textCells_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("general") << u"General"_qs << u"abc"_qs;
    QTest::newRow("text") << u"@"_qs << u"abc"_qs;
    QTest::newRow("prefix") << u"\"text\"@"_qs << u"textabc"_qs;
    QTest::newRow("prefix and suffix") << u"\"No. \"@\"号\""_qs << u"No. abc号"_qs;
    QTest::newRow("twice") << u"@\"-\"@"_qs << u"abc-abc"_qs;
    QTest::newRow("hidden") << u";;;"_qs << QString();
    QTest::newRow("fourth section") << u"0;-0;0;\"[\"@\"]\""_qs << u"[abc]"_qs;
    QTest::newRow("fourth without @") << u"0;-0;0;\"none\""_qs << u"none"_qs;
    QTest::newRow("number code") << u"0.00"_qs << u"abc"_qs;
    QTest::newRow("number sections") << u"0;-0;\"zero\""_qs << u"abc"_qs;
    QTest::newRow("accounting") << u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"_qs << u" abc "_qs;
}

void TestNumberFormat::textCells()
{
    QFETCH(QString, code);
    QFETCH(QString, shown);
    QCOMPARE(formatText(u"abc"_qs, code), shown);
}

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
