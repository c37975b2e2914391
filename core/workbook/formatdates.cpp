/*
 * Writes a serial day number as the text of a date or time section. dateText rounds the serial
 * once to the precision of the section's fractional seconds and splits it into calendar fields,
 * clock fields and elapsed totals. It then walks the tokens: AM/PM tokens choose a morning or
 * afternoon word, other date parts go through datePartText, SecondDigits print the fractional
 * count, and the rest is copied. Whether an m means minutes is decided per token from its
 * neighbouring date parts, and a single AM/PM token switches every hour in the section to the
 * 12-hour clock.
 */
#include "formatcode.h"

#include <QDate>

#include <cmath>

namespace zorvane::workbook::formatcode {

namespace {

struct DateTimeParts {
    int year = 0, month = 0, day = 0, weekday = 0; // weekday 0 = Sunday
    qint64 hour = 0, minute = 0, second = 0;        // of the day
    // With two second digits, a subsecond of 7 prints as .07.
    qint64 subsecond = 0;                           // in units of 10^-secondDigits
    // Counted from day 0, for the elapsed fields [h], [m] and [s].
    qint64 totalHours = 0, totalMinutes = 0, totalSeconds = 0;
};

// Serial day numbers of the 1900 system as Excel counts them: day 0 is 1900-01-00 and day 60 the
// 29 February 1900 that never was.
void setDate(qint64 days, DateTimeParts &parts)
{
    if (days == 0) {
        // Sets every field, clock fields included, to day 0 as a Saturday; dateTimeParts fills the
        // clock fields afterwards.
        parts = {1900, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0};
        return;
    }
    if (days == 60) {
        parts.year = 1900, parts.month = 2, parts.day = 29, parts.weekday = 3;
        return;
    }
    // Day 1 is 1900-01-01. From day 61 on, one day is taken off to skip the leap day that never
    // was, so day 61 is 1900-03-01. dayOfWeek gives 7 for Sunday, which % 7 turns into 0.
    const QDate date = QDate(1899, 12, 31).addDays(days < 60 ? days : days - 1);
    parts.year = date.year();
    parts.month = date.month();
    parts.day = date.day();
    parts.weekday = date.dayOfWeek() % 7;
}

int secondDigitsOf(const Section &section)
{
    for (const Token &t : section.tokens) {
        if (t.kind == TokenKind::SecondDigits)
            return int(std::min<qsizetype>(t.text.size(), 3));
    }
    return 0;
}

std::optional<DateTimeParts> dateTimeParts(double serial, bool date1904, int secondDigits)
{
    if (date1904)
        serial += 1462;
    // The negated comparison also rejects NaN.
    if (!(serial >= 0 && serial < 2958466))
        return std::nullopt; // before 1900 or after 9999: not a date
    qint64 unitsPerSecond = 1;
    for (int i = 0; i < secondDigits; ++i)
        unitsPerSecond *= 10;
    // Rounding once, to whole units, before splitting lets carries pass into the seconds, minutes
    // and day. For example, with no second digits, 1.5 gives 129600 units: day 1, 43200 seconds,
    // so 12:00:00.
    const qint64 units = qint64(std::llround(serial * 86400.0 * double(unitsPerSecond)));
    const qint64 unitsPerDay = 86400 * unitsPerSecond;
    DateTimeParts parts;
    setDate(units / unitsPerDay, parts);
    const qint64 secondsOfDay = (units % unitsPerDay) / unitsPerSecond;
    parts.subsecond = units % unitsPerSecond;
    parts.hour = secondsOfDay / 3600;
    parts.minute = secondsOfDay / 60 % 60;
    parts.second = secondsOfDay % 60;
    parts.totalSeconds = units / unitsPerSecond;
    parts.totalMinutes = parts.totalSeconds / 60;
    parts.totalHours = parts.totalSeconds / 3600;
    return parts;
}

bool isHourPart(const QString &text)
{
    return text.startsWith(u'h') || text == u"[h]";
}

bool isSecondPart(const QString &text)
{
    return text.startsWith(u's') || text == u"[s]";
}

// m and mm are minutes right after an hour or right before seconds, months elsewhere.
bool isMinute(const std::vector<Token> &tokens, size_t index)
{
    // Walks back to the nearest date part, which gives a minute only if it is an hour, then
    // forward to the nearest one, which gives a minute only if it is seconds. "h:mm" and "mm:ss"
    // give minutes, while "yyyy-mm-dd" gives a month.
    for (size_t j = index; j-- > 0;) {
        if (tokens[j].kind == TokenKind::DatePart) {
            if (isHourPart(tokens[j].text))
                return true;
            break;
        }
    }
    for (size_t j = index + 1; j < tokens.size(); ++j) {
        if (tokens[j].kind == TokenKind::DatePart)
            return isSecondPart(tokens[j].text);
    }
    return false;
}

QString padded(qint64 number, int width)
{
    return QString::number(number).rightJustified(width, u'0');
}

QString datePartText(const QString &part, const DateTimeParts &p, bool minute, bool twelveHour)
{
    static const char *const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    static const char *const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const QString chineseDays = QStringLiteral("日一二三四五六");
    const QChar letter = part.at(0);
    const qsizetype n = part.size();
    if (part == u"[h]")
        return padded(p.totalHours, 1);
    if (part == u"[m]")
        return padded(p.totalMinutes, 1);
    if (part == u"[s]")
        return padded(p.totalSeconds, 1);
    // With e, or with four or more y's, the year has four digits; y and yy give two, so 2024 shows
    // as "24".
    if (letter == u'y' || letter == u'e')
        return n <= 2 && letter == u'y' ? padded(p.year % 100, 2) : padded(p.year, 4);
    if (letter == u'm' && minute)
        return padded(p.minute, n >= 2 ? 2 : 1);
    if (letter == u'm') {
        // (month + 11) % 12 maps months 1 to 12 onto indices 0 to 11. m and mm give the number,
        // mmm the short name, mmmm the full name, and five or more m's the first letter.
        const QString name = QString::fromLatin1(months[(p.month + 11) % 12]);
        return n <= 2 ? padded(p.month, int(n)) : n == 3 ? name.left(3) : n == 4 ? name : name.left(1);
    }
    if (letter == u'd') {
        const QString name = QString::fromLatin1(days[p.weekday]);
        // d and dd give the day of the month, ddd the short weekday name, and dddd or longer the
        // full name.
        return n <= 2 ? padded(p.day, int(n)) : n == 3 ? name.left(3) : name;
    }
    if (letter == u'a')
        return n == 3 ? QString(chineseDays.at(p.weekday)) : QStringLiteral("星期") + chineseDays.at(p.weekday);
    if (letter == u'h') {
        // Under the 12-hour clock, hours 0 and 12 both show as 12, and 13 shows as 1.
        const qint64 hour = twelveHour ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
        return padded(hour, n >= 2 ? 2 : 1);
    }
    if (letter == u's')
        return padded(p.second, n >= 2 ? 2 : 1);
    return part;
}

QString amPmText(const QString &pattern, bool afternoon)
{
    if (pattern == u"上午/下午")
        return afternoon ? QStringLiteral("下午") : QStringLiteral("上午");
    // "A/P" at 13:00 gives "P", in the case the code was written in.
    const QStringList choices = pattern.split(u'/');
    return choices.value(afternoon ? 1 : 0);
}

bool isAmPm(const QString &text)
{
    // Only the AM/PM forms hold a slash; every other date-part text is a letter run or a bracketed
    // field.
    return text.contains(u'/');
}

} // namespace

std::optional<QString> dateText(const Section &section, double value, bool date1904)
{
    // The digit count is found before rounding, so the rounding matches the digits that are
    // printed.
    const int secondDigits = secondDigitsOf(section);
    const auto parts = dateTimeParts(value, date1904, secondDigits);
    if (!parts)
        return std::nullopt;
    const auto &tokens = section.tokens;
    bool twelveHour = false;
    for (const Token &t : tokens)
        twelveHour = twelveHour || (t.kind == TokenKind::DatePart && isAmPm(t.text));
    QString out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        // Morning or afternoon comes from the 24-hour hour, not from the 12-hour one.
        if (t.kind == TokenKind::DatePart && isAmPm(t.text))
            out += amPmText(t.text, parts->hour >= 12);
        else if (t.kind == TokenKind::DatePart)
            out += datePartText(t.text, *parts, isMinute(tokens, i), twelveHour);
        else if (t.kind == TokenKind::SecondDigits)
            out += u'.' + padded(parts->subsecond, secondDigits);
        else
            out += t.text;
    }
    return out;
}

} // namespace zorvane::workbook::formatcode
