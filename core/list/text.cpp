/*
 * Shared text helpers: strip blanks and control characters from both ends, read one hexadecimal
 * digit, and write lines ended by CR LF as UTF-8.
 */
#include "text.h"

#include <QStringList>

namespace zorvane {

QString trimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray toCrLfLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    // For example, "a\nb\n" splits into a, b and an empty last piece, which is dropped, so it
    // gives the same "a\r\nb\r\n" as "a\nb".
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast(); // the text already ended its last line
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace zorvane
