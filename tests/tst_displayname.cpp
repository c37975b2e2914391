// How names, which are bytes, are shown: valid UTF-8 as is with control characters made visible,
// undecodable bytes as \xHH, GBK names by their reading where one exists; different bytes never
// read alike.
#include "list/displayname.h"

#include <QtTest>

using namespace zorvane;

// Every check calls free functions with no shared state, so the test runs without an application
// object.
class TestDisplayName : public QObject
{
    Q_OBJECT

private slots:
    void displayText_data();
    void displayText();
    void differentBytesReadDifferently();
    void gbkReading_data();
    void gbkReading();
    void gbkReadingNote();
    void randomBytesShowOnOneLine();
    void exactName_data();
    void exactName();
    void exactFormsNeverClash();
    void exactFormReadsBack_data();
    void exactFormReadsBack();
    void anyBytesRoundTrip();
    void escapesAreMarked_data();
    void escapesAreMarked();
};

// In displayText a valid UTF-8 stretch is kept even when other bytes in the name are not valid.
// Only bytes that cannot be decoded become \xHH, and overlong or surrogate forms count as
// undecodable.
void TestDisplayName::displayText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ascii") << QByteArray("IMG_0001") << QStringLiteral("IMG_0001");
    QTest::newRow("chinese") << QByteArray("照片") << QStringLiteral("照片");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("line-feed") << QByteArray("a\nb") << QStringLiteral("a\\nb");
    QTest::newRow("tab-cr") << QByteArray("a\tb\r") << QStringLiteral("a\\tb\\r");
    QTest::newRow("escape-del") << QByteArray("\x1b[1m\x7f") << QStringLiteral("\\x1b[1m\\x7f");
    // The second GBK character happens to be a valid UTF-8 sequence (U+01AC).
    QTest::newRow("gbk-bytes") << QByteArray("\xd5\xd5\xc6\xac") << QStringLiteral("\\xd5\\xd5\u01ac");
    QTest::newRow("utf8-then-stray") << QByteArray("照\xff") << QStringLiteral("照\\xff");
    QTest::newRow("truncated-sequence") << QByteArray("a\xe7\x85") << QStringLiteral("a\\xe7\\x85");
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QStringLiteral("\\xc0\\xaf");
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("\\xed\\xa0\\x80");
    // Characters that end or break a line in a text box must not split a failure line.
    QTest::newRow("c1-next-line") << QByteArray("a\xc2\x85z") << QStringLiteral("a\\u0085z");
    QTest::newRow("line-separator") << QByteArray("a\xe2\x80\xa8z") << QStringLiteral("a\\u2028z");
    QTest::newRow("paragraph-separator") << QByteArray("a\xe2\x80\xa9z") << QStringLiteral("a\\u2029z");
}

void TestDisplayName::displayText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(zorvane::displayText(bytes), shown);
}

void TestDisplayName::differentBytesReadDifferently()
{
    // Two GBK names, and a code point beside the lone byte of the same value.
    const QList<QByteArray> names = {"\xd5\xd5\xc6\xac", "\xb1\xb1\xbe\xa9", "\x85", "\xc2\x85",
                                     "\xe2\x80\xa8", "\n"};
    QSet<QString> shown;
    for (const QByteArray &name : names)
        shown.insert(zorvane::displayText(name));
    QCOMPARE(shown.size(), names.size());
}

// A reading exists only for names that are not valid UTF-8 and decode as GBK to the end. A cut or
// invalid pair gives none, and controls in the reading are escaped as in displayText.
void TestDisplayName::gbkReading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("reading");
    QTest::newRow("gbk-photo") << QByteArray("\xd5\xd5\xc6\xac") << true << QStringLiteral("照片");
    QTest::newRow("gbk-beijing-ascii") << QByteArray("\xb1\xb1\xbe\xa9_01") << true
                                       << QStringLiteral("北京_01");
    QTest::newRow("gbk-with-line-feed") << QByteArray("\xb1\xb1\n") << true << QStringLiteral("北\\n");
    QTest::newRow("valid-utf8") << QByteArray("照片") << false << QString();
    QTest::newRow("ascii") << QByteArray("abc") << false << QString();
    QTest::newRow("truncated-at-end") << QByteArray("\xb1\xb1\xbe") << false << QString();
    QTest::newRow("invalid-lead") << QByteArray("\xff\xfe") << false << QString();
    QTest::newRow("invalid-trail") << QByteArray("\xb1\x20") << false << QString();
}

void TestDisplayName::gbkReading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    QFETCH(QString, reading);
    const std::optional<QString> got = zorvane::gbkReading(bytes);
    QCOMPARE(got.has_value(), read);
    if (read)
        QCOMPARE(*got, reading);
}

void TestDisplayName::gbkReadingNote()
{
    // The note is compared as fixed text.
    QCOMPARE(zorvane::gbkReadingNote(), QStringLiteral("名称不是UTF-8编码,按GBK显示"));
}

// Whatever the bytes, what is shown holds no character that ends or breaks a line or is invisible.
void TestDisplayName::randomBytesShowOnOneLine()
{
    // C0 controls, DEL and C1 controls, and the line and paragraph separators: exactly the
    // characters the data rows show escaped.
    const auto oneVisibleLine = [](const QString &text) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
                return false;
        }
        return true;
    };
    // A fixed seed makes a failure repeat, and the hex of the bytes names the failing case.
    QRandomGenerator random(99);
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes(random.bounded(24), Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(256));
        QVERIFY2(oneVisibleLine(zorvane::displayText(bytes)), bytes.toHex().constData());
        if (const std::optional<QString> reading = zorvane::gbkReading(bytes))
            QVERIFY2(oneVisibleLine(*reading), bytes.toHex().constData());
        QVERIFY(oneVisibleLine(zorvane::exactName(bytes)));
    }
}

// The exact form must read back to the same bytes, so a real backslash is doubled. When the name
// as a whole is not valid UTF-8, every byte from 0x80 up is written as \xHH: "照\xff" displays as
// 照\xff, but its exact form escapes all four bytes.
void TestDisplayName::exactName_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("exact");
    QTest::newRow("ascii") << QByteArray("IMG_0001") << QStringLiteral("IMG_0001");
    QTest::newRow("chinese") << QByteArray("照片") << QStringLiteral("照片");
    QTest::newRow("backslash") << QByteArray("a\\xff") << QStringLiteral("a\\\\xff");
    QTest::newRow("line-feed") << QByteArray("a\nb") << QStringLiteral("a\\nb");
    QTest::newRow("backslash-n") << QByteArray("a\\nb") << QStringLiteral("a\\\\nb");
    QTest::newRow("controls") << QByteArray("\t\r\x1b\x7f") << QStringLiteral("\\t\\r\\x1b\\x7f");
    QTest::newRow("byte-ff") << QByteArray("a\xff") << QStringLiteral("a\\xff");
    // Not valid UTF-8 as a whole: every byte from 0x80 up is escaped, also where a few of them
    // happen to form a UTF-8 sequence.
    QTest::newRow("gbk-bytes") << QByteArray("\xd5\xd5\xc6\xac") << QStringLiteral("\\xd5\\xd5\\xc6\\xac");
    QTest::newRow("utf8-then-stray") << QByteArray("照\xff") << QStringLiteral("\\xe7\\x85\\xa7\\xff");
    QTest::newRow("stray-with-backslash") << QByteArray("\xff\\\n") << QStringLiteral("\\xff\\\\\\n");
    QTest::newRow("c1-next-line") << QByteArray("a\xc2\x85z") << QStringLiteral("a\\u0085z");
    QTest::newRow("line-separator") << QByteArray("a\xe2\x80\xa8z") << QStringLiteral("a\\u2028z");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestDisplayName::exactName()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, exact);
    QCOMPARE(zorvane::exactName(bytes), exact);
    // Each row checks the way back too.
    QCOMPARE(nameFromExactForm(exact), std::optional<QByteArray>(bytes));
}

// The pairs that read alike as they are shown read differently in the exact form.
void TestDisplayName::exactFormsNeverClash()
{
    // The names mix real bytes with their escaped spellings typed as text. The set must keep one
    // exact form per name.
    const QList<QByteArray> names = {"\xff", "\\xff", "\n", "\\n", "\xd5\xd5\xc6\xac", "\\xd5\\xd5\xc6\xac",
                                     "\\xd5\\xd5\\xc6\\xac", "\x85", "\xc2\x85", "\\u0085"};
    QSet<QString> exact;
    for (const QByteArray &name : names)
        exact.insert(zorvane::exactName(name));
    QCOMPARE(exact.size(), names.size());
}

void TestDisplayName::exactFormReadsBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << QStringLiteral("照片") << true << QByteArray("照片");
    QTest::newRow("mixed-form") << QStringLiteral("\\xd5\\xd5\u01ac") << true << QByteArray("\xd5\xd5\xc6\xac");
    QTest::newRow("upper-hex") << QStringLiteral("\\xD5") << true << QByteArray("\xd5");
    QTest::newRow("code-point") << QStringLiteral("\\u00e9") << true << QByteArray("\xc3\xa9");
    QTest::newRow("lone-backslash") << QStringLiteral("a\\") << false << QByteArray();
    QTest::newRow("unknown-escape") << QStringLiteral("a\\b") << false << QByteArray();
    QTest::newRow("cut-hex") << QStringLiteral("\\x4") << false << QByteArray();
    QTest::newRow("surrogate") << QStringLiteral("\\ud800") << false << QByteArray();
}

void TestDisplayName::exactFormReadsBack()
{
    QFETCH(QString, text);
    QFETCH(bool, read);
    QFETCH(QByteArray, bytes);
    const std::optional<QByteArray> got = nameFromExactForm(text);
    QCOMPARE(got.has_value(), read);
    if (read)
        QCOMPARE(*got, bytes);
}

void TestDisplayName::anyBytesRoundTrip()
{
    QRandomGenerator random(17);
    // Half the bytes come from pieces: backslash, escape letters and hex digits, and the lead and
    // tail bytes of U+0085 and U+2028. Random names therefore often hold text that looks like an
    // escape.
    const char pieces[] = {'\\', 'x', 'n', 'u', '0', 'a', '\n', '\xc2', '\x85', '\xff', '\xe2', '\x80', '\xa8'};
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes(random.bounded(12), Qt::Uninitialized);
        for (char &b : bytes)
            b = random.bounded(2) ? char(random.bounded(256)) : pieces[random.bounded(int(sizeof pieces))];
        const QString exact = zorvane::exactName(bytes);
        QVERIFY2(nameFromExactForm(exact) == std::optional<QByteArray>(bytes), bytes.toHex().constData());
    }
}

void TestDisplayName::escapesAreMarked_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // Start and length pairs in QString units. In "照\xff\x01" the first escape starts at 1, after
    // the one-unit 照, and runs 4; the next starts at 5.
    QTest::addColumn<QList<int>>("spans"); // start, length, ...
    // A typed backslash and n shows the same text as a line feed but gets no span.
    QTest::newRow("typed-backslash") << QByteArray("a\\nb") << QStringLiteral("a\\nb") << QList<int>{};
    QTest::newRow("line-feed") << QByteArray("a\nb") << QStringLiteral("a\\nb") << QList<int>{1, 2};
    QTest::newRow("stray-bytes") << QByteArray("照\xff\x01") << QStringLiteral("照\\xff\\x01")
                                 << QList<int>{1, 4, 5, 4};
    QTest::newRow("next-line") << QByteArray("\xc2\x85") << QStringLiteral("\\u0085") << QList<int>{0, 6};
}

// The grid shows names as they are and marks each escape, so an escape never looks like typed text.
void TestDisplayName::escapesAreMarked()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QList<int>, spans);
    EscapeSpans escapes;
    QCOMPARE(zorvane::displayText(bytes, &escapes), shown);
    QList<int> flat;
    for (const EscapeSpan &span : escapes)
        flat << int(span.start) << int(span.length);
    QCOMPARE(flat, spans);
    EscapeSpans gbkEscapes;
    // gbkReading marks its escapes the same way: the line feed after 北 becomes a span at 1 of
    // length 2.
    QCOMPARE(zorvane::gbkReading("\xb1\xb1\n", &gbkEscapes), std::optional<QString>(QStringLiteral("北\\n")));
    QCOMPARE(gbkEscapes, EscapeSpans({{1, 2}}));
}

QTEST_APPLESS_MAIN(TestDisplayName)
#include "tst_displayname.moc"
