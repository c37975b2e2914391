// How names, which are bytes, are shown: valid UTF-8 as is with control characters made visible,
// undecodable bytes as \xHH, GBK names by their reading where one exists; different bytes never
// read alike.
#include "list/displayname.h"

#include <QtTest>

using namespace zorvane;

class TestDisplayName : public QObject
{
    Q_OBJECT

private slots:
    void displayText_data();
    void displayText();
    void differentBytesReadDifferently();
    void gbkReading_data();
    void gbkReading();
    void escapedBytes();
    void randomBytesShowOnOneLine();
};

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

void TestDisplayName::escapedBytes()
{
    QCOMPARE(zorvane::escapedBytes("\xd5\xd5 a\n"), QStringLiteral("\\xd5\\xd5 a\\x0a"));
    QCOMPARE(zorvane::gbkReadingNote(), QStringLiteral("名称不是UTF-8编码,按GBK显示"));
}

// Whatever the bytes, what is shown holds no character that ends or breaks a line or is invisible.
void TestDisplayName::randomBytesShowOnOneLine()
{
    const auto oneVisibleLine = [](const QString &text) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
                return false;
        }
        return true;
    };
    QRandomGenerator random(99);
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes(random.bounded(24), Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(256));
        QVERIFY2(oneVisibleLine(zorvane::displayText(bytes)), bytes.toHex().constData());
        if (const std::optional<QString> reading = zorvane::gbkReading(bytes))
            QVERIFY2(oneVisibleLine(*reading), bytes.toHex().constData());
        QVERIFY(oneVisibleLine(zorvane::escapedBytes(bytes)));
    }
}

QTEST_APPLESS_MAIN(TestDisplayName)
#include "tst_displayname.moc"
