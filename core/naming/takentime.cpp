/*
 * Turns Exif and XMP date texts into TakenTime readings and converts between wall-clock readings
 * and instants. The helpers read digits at fixed positions, strip end padding, and read a date and
 * a time at set offsets. Both parsers chain these helpers and reject any text with a failed field
 * or leftover characters. TakenTime keeps a wall clock as if it were UTC, so Qt's UTC arithmetic
 * counts plain seconds with no daylight-saving jumps.
 */
#include "takentime.h"


namespace zorvane {

namespace {

// The number written by count digits at text[at], or -1 when one of them is no digit.
int digitsAt(QByteArrayView text, qsizetype at, int count)
{
    // The bounds check comes first, so a short text or a negative offset gives -1 and nothing past
    // the end is read.
    if (at < 0 || at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return -1;
        // For "2023" the value runs 2, 20, 202, 2023.
        value = value * 10 + (c - '0');
    }
    return value;
}

QByteArrayView withoutTrailingPadding(QByteArrayView text)
{
    // Only the end is stripped, so leading blanks or NULs still make the date fail.
    while (!text.isEmpty() && (text.back() == '\0' || text.back() == ' '))
        text.chop(1);
    return text;
}

// A date "YYYYsMMsDD" at the start of text, with either separator given.
QDate dateAtStart(QByteArrayView text, char separator, char otherSeparator)
{
    if (text.size() < 10)
        return {};
    for (qsizetype at : {4, 7}) {
        if (text[at] != separator && text[at] != otherSeparator)
            return {};
    }
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    // Year 0 is refused here, so "0000:00:00" gives nothing. Month or day 0 passes here but makes
    // the QDate invalid.
    if (year < 1 || month < 0 || day < 0)
        return {};
    return QDate(year, month, day); // invalid for month 13 or day 0
}

// A time "HH:MM" or "HH:MM:SS" at text[at]; where it ends goes to end.
QTime timeAt(QByteArrayView text, qsizetype at, bool secondsRequired, qsizetype *end)
{
    const int hour = digitsAt(text, at, 2), minute = digitsAt(text, at + 3, 2);
    if (hour < 0 || minute < 0 || text.size() < at + 5 || text[at + 2] != ':')
        return {};
    int second = 0;
    *end = at + 5;
    // Seconds are read only after a colon, so "12:30:4" fails because two digits are needed.
    if (text.size() > at + 5 && text[at + 5] == ':') {
        second = digitsAt(text, at + 6, 2);
        *end = at + 8;
    } else if (secondsRequired) {
        return {};
    }
    if (second < 0)
        return {};
    return QTime(hour, minute, second); // invalid past 23:59:59
}

} // namespace

QDateTime TakenTime::wallClock() const
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

TakenTime TakenTime::fromWallClock(const QDate &date, const QTime &time)
{
    // Writing and reading both in UTC makes the seconds a plain count of the wall clock.
    return {QDateTime(date, time, Qt::UTC).toSecsSinceEpoch(), 0};
}

TakenTime TakenTime::fromUtcSeconds(qint64 utcSeconds, qint32 nanoseconds)
{
    // The local offset of that instant is baked into the stored reading.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(utcSeconds).toLocalTime();
    TakenTime taken = fromWallClock(local.date(), local.time());
    taken.nanoseconds = nanoseconds;
    return taken;
}

std::optional<TakenTime> parseExifDateTime(QByteArrayView text)
{
    text = withoutTrailingPadding(text);
    const QDate date = dateAtStart(text, ':', '-');
    if (!date.isValid() || text.size() < 19 || (text[10] != ' ' && text[10] != 'T'))
        return std::nullopt;
    qsizetype end = 0;
    const QTime time = timeAt(text, 11, true, &end);
    // The time must end the text exactly, so "…03:04:05.6" is refused.
    if (!time.isValid() || end != text.size())
        return std::nullopt;
    return TakenTime::fromWallClock(date, time);
}

qint32 parseSubSeconds(QByteArrayView text)
{
    qint32 nanoseconds = 0;
    // The first digit is worth 0.1 s. For "050" this gives 50,000,000 ns, and digits after the
    // ninth are dropped once scale reaches 0.
    qint32 scale = 100000000;
    for (char c : text) {
        if (c < '0' || c > '9' || scale == 0)
            break;
        nanoseconds += (c - '0') * scale;
        scale /= 10;
    }
    return nanoseconds;
}

std::optional<TakenTime> parseXmpDateTime(QByteArrayView text)
{
    text = withoutTrailingPadding(text.trimmed());
    const QDate date = dateAtStart(text, '-', '-');
    if (!date.isValid() || text.size() < 16 || text[10] != 'T')
        return std::nullopt;
    qsizetype end = 0;
    const QTime time = timeAt(text, 11, false, &end);
    if (!time.isValid())
        return std::nullopt;
    TakenTime taken = TakenTime::fromWallClock(date, time);
    if (end < text.size() && text[end] == '.') {
        const QByteArrayView fraction = text.sliced(end + 1);
        taken.nanoseconds = parseSubSeconds(fraction);
        // This skips every fraction digit, so the zone starts after them. An empty fraction still
        // passes with 0 ns.
        ++end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
    }
    const QByteArrayView zone = text.sliced(end);
    // "Z" and "+08:00" give the same reading, since the offset is checked but never applied.
    const bool zoneReads = zone.isEmpty() || zone == "Z"
                           || (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':'
                               && digitsAt(zone, 1, 2) >= 0 && digitsAt(zone, 4, 2) >= 0);
    if (!zoneReads)
        return std::nullopt;
    return taken;
}

} // namespace zorvane
