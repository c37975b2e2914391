// Numbers in Chinese numerals, as a spreadsheet shows them under [DBNum1] and [DBNum2]: the integer
// part read out with units (一千二百三十四, 壹仟贰佰叁拾肆; the 一 before 十 kept, a skipped place
// read 〇 or 零), the point as ． or 点, the decimals digit by digit; [DBNum3] as full-width digits.
// Thousands separators go: the integer is read out whole, by myriads (捌仟肆佰伍拾壹万...), except
// under [DBNum3], where they become full-width commas.
#include "formatcode.h"

namespace zorvane::workbook::formatcode {

namespace {

struct Numerals {
    QStringView digits; // 0 to 9; the first one also stands for skipped places
    QStringView units;  // 十 百 千
    QChar point;
};

const Numerals lowerNumerals{u"〇一二三四五六七八九", u"十百千", u'．'};
const Numerals upperNumerals{u"零壹贰叁肆伍陆柒捌玖", u"拾佰仟", u'点'};

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// One group of up to four digits (no leading zeros) read with its units; a zero between non-zero
// places is read once.
QString groupReading(QStringView group, const Numerals &numerals)
{
    QString out;
    bool zeroPending = false;
    for (qsizetype i = 0; i < group.size(); ++i) {
        const int digit = group[i].unicode() - u'0';
        const qsizetype place = group.size() - 1 - i;
        if (digit == 0) {
            zeroPending = !out.isEmpty();
            continue;
        }
        if (zeroPending)
            out += numerals.digits[0];
        zeroPending = false;
        out += numerals.digits[digit];
        if (place > 0)
            out += numerals.units[place - 1];
    }
    return out;
}

// A run of integer digits read with units: groups of four digits under 万, 亿, 兆; a group that is
// all zeros is left out, and a zero read where a group starts with zeros after a higher one.
QString integerReading(QStringView digits, const Numerals &numerals)
{
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.sliced(1);
    if (digits == u"0")
        return QString(numerals.digits[0]);
    if (digits.size() > 16) // past 兆 the spreadsheet reads digit by digit too
        return {};
    static const QStringView groupUnits[] = {u"", u"万", u"亿", u"兆"};
    QString out;
    bool zeroPending = false;
    const qsizetype groups = (digits.size() + 3) / 4;
    for (qsizetype g = groups; g-- > 0;) {
        const qsizetype end = digits.size() - 4 * g;
        const qsizetype start = std::max<qsizetype>(0, end - 4);
        QStringView group = digits.sliced(start, end - start);
        const bool leadingZero = group.size() == 4 && group.front() == u'0';
        while (!group.isEmpty() && group.front() == u'0')
            group = group.sliced(1);
        if (group.isEmpty()) {
            zeroPending = !out.isEmpty();
            continue;
        }
        if (!out.isEmpty() && (zeroPending || leadingZero))
            out += numerals.digits[0];
        zeroPending = false;
        out += groupReading(group, numerals);
        out += groupUnits[g];
    }
    return out;
}

// A comma at text[at] that groups thousands: three digits follow it, and no fourth.
bool isThousandsSeparator(const QString &text, qsizetype at)
{
    if (at + 3 >= text.size() || text[at] != u',')
        return false;
    for (qsizetype k = at + 1; k <= at + 3; ++k) {
        if (!isAsciiDigit(text[k]))
            return false;
    }
    return at + 4 >= text.size() || !isAsciiDigit(text[at + 4]);
}

QString digitByDigit(QStringView digits, int kind)
{
    QString out;
    for (const QChar c : digits) {
        if (c == u',') { // a thousands separator kept (full-width digits only)
            out += u'，';
            continue;
        }
        const int digit = c.unicode() - u'0';
        if (kind == 3)
            out += QChar(u'０' + digit);
        else
            out += (kind == 2 ? upperNumerals : lowerNumerals).digits[digit];
    }
    return out;
}

} // namespace

QString withChineseNumerals(const QString &text, int kind)
{
    if (kind < 1 || kind > 3)
        return text;
    const Numerals &numerals = kind == 2 ? upperNumerals : lowerNumerals;
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u'.' && i > 0 && isAsciiDigit(text[i - 1]) && i + 1 < text.size() && isAsciiDigit(text[i + 1])) {
            out += numerals.point;
            ++i;
            continue;
        }
        if (!isAsciiDigit(text[i])) {
            out += text[i++];
            continue;
        }
        const bool decimals = i >= 2 && text[i - 1] == u'.' && isAsciiDigit(text[i - 2]);
        qsizetype end = i;
        QString digits;
        for (;;) {
            while (end < text.size() && isAsciiDigit(text[end]))
                digits += text[end++];
            if (decimals || !isThousandsSeparator(text, end))
                break;
            // Read out as one number, grouped by myriads; full-width digits keep their groups.
            if (kind == 3)
                digits += u',';
            ++end;
        }
        QString reading;
        if (kind != 3 && !decimals)
            reading = integerReading(digits, numerals);
        out += reading.isEmpty() ? digitByDigit(digits, kind) : reading;
        i = end;
    }
    return out;
}

} // namespace zorvane::workbook::formatcode
