/*
 * Parses the start number the user typed and writes numbered names into the new-name column.
 * parseStartNumber reads hexadecimal when the text has a prefix and decimal otherwise, and keeps
 * the trimmed length as the padding width. numberRows clamps the row range to the table and
 * advances a 64-bit counter once per numbered row. Rows that share a group reuse the name given to
 * that group's first row.
 */
#include "numbering.h"

#include "apply/companions.h"
#include "list/text.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace zorvane {

namespace {

bool isDecimalDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The shared routine reads ASCII; any other character is no digit.
int hexDigitValue(QChar c)
{
    // The shared routine takes a char, and a QChar of 128 or above would be cut down to one, so
    // such characters are turned away first.
    return c.unicode() < 128 ? zorvane::hexDigitValue(char(c.unicode())) : -1;
}

// The length of a hexadecimal prefix at the start of text, or 0 when there is none.
qsizetype hexPrefixLength(QStringView text)
{
    if (text.startsWith(u"0x") || text.startsWith(u"0X"))
        return 2;
    // A prefix with no digits after it, such as "$" or "0x", reaches parseHexDigits as empty text
    // and gives nothing.
    if (text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X'))
        return 1;
    return 0;
}

std::optional<qint32> parseHexDigits(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    int significant = 0;
    for (QChar c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // Leading zeros do not count as significant: "0x000000FF" has two significant digits, so
        // up to eight digits always fit the 64-bit accumulator.
        if (value != 0 || digit != 0)
            ++significant;
        if (significant > 8)
            return std::nullopt;
        value = value * 16 + quint64(digit);
    }
    return qint32(quint32(value)); // 80000000 and above wrap to the negative numbers
}

std::optional<qint32> parseDecimal(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    qint64 magnitude = 0;
    for (QChar c : text) {
        if (!isDecimalDigit(c))
            return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        // The limit lets 2147483648 through so that "-2147483648" can be read; the check below
        // rejects it when there is no minus sign.
        if (magnitude > 2147483648LL)
            return std::nullopt; // out of range already; stopping here keeps long texts from overflowing
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > 2147483647LL)
        return std::nullopt;
    return qint32(value);
}

QByteArray numberText(qint64 value, int width)
{
    // rightJustified pads but never cuts, so -5 at width 4 becomes "00-5" and 1000 at width 2
    // stays "1000".
    return QByteArray::number(value).rightJustified(width, '0');
}

} // namespace

std::optional<StartNumber> parseStartNumber(const QString &text)
{
    const QString trimmed = trimControls(text);
    const qsizetype prefixLength = hexPrefixLength(trimmed);
    const std::optional<qint32> value = prefixLength > 0
                                            ? parseHexDigits(QStringView(trimmed).mid(prefixLength))
                                            : parseDecimal(trimmed);
    if (!value)
        return std::nullopt;
    return StartNumber{*value, int(trimmed.size())};
}

void numberRows(FileTable &table, const QString &prefix, StartNumber start, int step, int first,
                int last, const std::vector<int> *groups)
{
    if (first > last)
        std::swap(first, last);
    const int firstInTable = std::max(first, 0);
    last = std::min(last, table.rowCount() - 1);
    const QByteArray prefixBytes = trimControls(prefix).toUtf8();
    // When the range starts above row 0, the value skips the rows that lie outside the table. With
    // first -2, step 3 and start 10, row 0 gets 16.
    qint64 value = start.value + (qint64(firstInTable) - first) * step;
    QHash<int, QByteArray> nameOfGroup;
    for (int row = firstInTable; row <= last; ++row) {
        // Rows with no groups, or past the end of the groups list, get -1 and are numbered on
        // their own.
        const int group = groups && size_t(row) < groups->size() ? (*groups)[size_t(row)] : -1;
        // A later row of a group reuses its stored name and does not advance the value, so the
        // next group takes the following number.
        if (const auto named = nameOfGroup.constFind(group); group >= 0 && named != nameOfGroup.cend()) {
            table.setCell(ColNewName, row, *named + groupTail(table, *groups, row));
            continue;
        }
        const QByteArray name = prefixBytes + numberText(value, start.width);
        // With groups given, the group's tail is appended to the first row's name too; only the
        // bare name is stored for the rest of the group.
        table.setCell(ColNewName, row, groups ? name + groupTail(table, *groups, row) : name);
        if (group >= 0)
            nameOfGroup.insert(group, name);
        value += step;
    }
}

} // namespace zorvane
