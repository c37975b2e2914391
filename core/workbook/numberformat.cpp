#include "numberformat.h"

#include "formatcode.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zorvane::workbook {

namespace {

using namespace formatcode;

// --- Decimal digits -------------------------------------------------------------------------------

// A non-negative number as the decimal digits a spreadsheet works with: 15 significant digits, so
// that 1.005 shown with two decimals gives 1.01 as it does in Excel, not the 1.00 of its binary value.
struct Decimal {
    QByteArray digits; // significant digits, no leading zeros; empty for zero
    int pointPos = 0;  // the decimal point sits after this many digits (may be <= 0 or > size)
};

Decimal decimalOf(double magnitude)
{
    Decimal d;
    if (magnitude == 0 || !std::isfinite(magnitude))
        return d;
    // The shortest text that reads back as the same double is exact when it has at most 15
    // significant digits; otherwise the value is rounded to 15.
    char buffer[40];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const char *e = std::find(buffer, result.ptr, 'e');
    if (std::count_if(static_cast<const char *>(buffer), e, [](char c) { return c >= '0' && c <= '9'; }) > 15) {
        result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
        e = std::find(buffer, result.ptr, 'e');
    }
    for (const char *p = buffer; p < e; ++p) {
        if (*p >= '0' && *p <= '9')
            d.digits.append(*p);
    }
    int exponent = 0;
    if (e < result.ptr)
        std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), result.ptr, exponent);
    d.pointPos = exponent + 1;
    while (d.digits.endsWith('0'))
        d.digits.chop(1);
    return d;
}

// Rounds half away from zero to `decimals` digits after the point; returns the integer digits
// (no leading zeros, empty for zero) and exactly `decimals` fraction digits.
std::pair<QByteArray, QByteArray> roundedParts(const Decimal &d, int decimals)
{
    const int keep = d.pointPos + decimals; // digits of d.digits kept
    QByteArray all;
    if (keep > 0) {
        all = d.digits.left(keep);
        all.append(QByteArray(keep - all.size(), '0'));
        if (keep < d.digits.size() && d.digits.at(keep) >= '5') {
            int i = all.size() - 1;
            for (; i >= 0 && all[i] == '9'; --i)
                all[i] = '0';
            if (i >= 0)
                all[i] = char(all[i] + 1);
            else
                all.prepend('1');
        }
    } else if (keep == 0 && !d.digits.isEmpty() && d.digits.at(0) >= '5') {
        all = "1";
    }
    // `all` holds the digits of round(value * 10^decimals).
    if (all.size() < decimals)
        all.prepend(QByteArray(decimals - all.size(), '0'));
    QByteArray integer = all.left(all.size() - decimals);
    QByteArray fraction = all.right(decimals);
    int lead = 0;
    while (lead < integer.size() && integer[lead] == '0')
        ++lead;
    integer.remove(0, lead);
    return {integer, fraction};
}

bool allZero(const QByteArray &digits)
{
    for (char c : digits) {
        if (c != '0')
            return false;
    }
    return true;
}

// --- General --------------------------------------------------------------------------------------

QString scientificText(const Decimal &d, int exponent, int minExponentDigits)
{
    QString text = QString::fromLatin1(d.digits.left(1));
    if (d.digits.size() > 1)
        text += u'.' + QString::fromLatin1(d.digits.mid(1));
    text += exponent < 0 ? u"E-" : u"E+";
    return text + QString::number(std::abs(exponent)).rightJustified(minExponentDigits, u'0');
}

// The shortest decimal text of value when it has at most 15 significant digits and needs no
// exponent: then it is exactly what General shows. Nothing otherwise.
std::optional<QString> shortGeneralText(double value)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-9 && magnitude < 1e15))
        return std::nullopt;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return std::nullopt;
    int significant = 0;
    bool leading = true;
    for (const char *p = buffer; p < result.ptr; ++p) {
        if (*p < '0' || *p > '9' || (leading && *p == '0'))
            continue;
        leading = false;
        ++significant;
    }
    if (significant > 15)
        return std::nullopt;
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString generalText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, qint64(value));
        return QString::fromLatin1(buffer, result.ptr - buffer);
    }
    if (auto text = shortGeneralText(value))
        return *text;
    const Decimal d = decimalOf(std::fabs(value));
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    const int exponent = d.pointPos - 1;
    if (exponent >= 15 || exponent < -9)
        return sign + scientificText(d, exponent, 2);
    QString text;
    if (d.pointPos <= 0) {
        text = QStringLiteral("0.") + QString(-d.pointPos, u'0') + QString::fromLatin1(d.digits);
    } else {
        QByteArray digits = d.digits;
        if (digits.size() < d.pointPos)
            digits.append(QByteArray(d.pointPos - digits.size(), '0'));
        text = QString::fromLatin1(digits.left(d.pointPos));
        if (digits.size() > d.pointPos)
            text += u'.' + QString::fromLatin1(digits.mid(d.pointPos));
    }
    return sign + text;
}

// --- Choosing the section -------------------------------------------------------------------------

struct Choice {
    const Section *section;
    bool showSign; // the section itself shows no minus sign: the text gets one
};

Choice chooseSection(const Format &format, double value)
{
    std::vector<const Section *> numeric;
    for (const Section &s : format.sections) {
        if (!isTextSection(s) || s.kind != SectionKind::LiteralOnly)
            numeric.push_back(&s);
    }
    if (numeric.empty())
        return {&format.sections.front(), true};
    bool conditional = false;
    for (const Section *s : numeric)
        conditional = conditional || s->condition.has_value();
    if (conditional) {
        for (const Section *s : numeric) {
            if (!s->condition || s->condition->holds(value))
                return {s, !s->condition || value < 0};
        }
        return {numeric.back(), true};
    }
    if (value < 0 && numeric.size() >= 2)
        return {numeric[1], false};
    if (value == 0 && numeric.size() >= 3)
        return {numeric[2], false};
    return {numeric[0], true};
}

// --- Numbers --------------------------------------------------------------------------------------

struct NumberLayout {
    int integerDigits = 0;
    int fractionDigits = 0;
    int exponentDigits = 0;
    int percents = 0;
    int scaleCommas = 0;
    bool grouping = false;
    bool exponent = false;
    bool integerHasHash = false;
};

NumberLayout layoutOf(const std::vector<Token> &tokens)
{
    NumberLayout layout;
    enum { Integer, Fraction, Exp } part = Integer;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        switch (t.kind) {
        case TokenKind::Digit:
            if (part == Integer) {
                ++layout.integerDigits;
                layout.integerHasHash = layout.integerHasHash || t.text == u"#";
            } else if (part == Fraction) {
                ++layout.fractionDigits;
            } else {
                ++layout.exponentDigits;
            }
            break;
        case TokenKind::Point:
            if (part == Integer)
                part = Fraction;
            break;
        case TokenKind::Exponent:
            layout.exponent = true;
            part = Exp;
            break;
        case TokenKind::Percent:
            ++layout.percents;
            break;
        case TokenKind::Comma: {
            bool digitAfter = false, digitBefore = false;
            for (size_t j = i + 1; j < tokens.size() && tokens[j].kind != TokenKind::Point; ++j)
                digitAfter = digitAfter || tokens[j].kind == TokenKind::Digit;
            for (size_t j = 0; j < i; ++j)
                digitBefore = digitBefore || tokens[j].kind == TokenKind::Digit;
            if (part == Integer && digitAfter && digitBefore)
                layout.grouping = true;
            else if (part != Exp && digitBefore)
                ++layout.scaleCommas;
            break;
        }
        default:
            break;
        }
    }
    return layout;
}

QByteArray grouped(const QByteArray &digits)
{
    QByteArray out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.append(',');
        out.append(digits.at(i));
    }
    return out;
}

// The texts each integer placeholder shows: digits fill the placeholders from the right, the
// leftmost one takes whatever is left over.
std::vector<QString> integerFill(const std::vector<Token> &tokens, size_t end, QByteArray digits,
                                 bool grouping)
{
    std::vector<size_t> places;
    for (size_t i = 0; i < end; ++i) {
        if (tokens[i].kind == TokenKind::Digit)
            places.push_back(i);
    }
    std::vector<QString> fill(tokens.size());
    if (places.empty())
        return fill;
    int zeros = 0;
    for (size_t p : places)
        zeros += tokens[p].text == u"0" ? 1 : 0;
    if (grouping) {
        // Grouped digits run together: everything goes to the first placeholder.
        if (digits.size() < zeros)
            digits.prepend(QByteArray(zeros - digits.size(), '0'));
        fill[places.front()] = QString::fromLatin1(grouped(digits));
        return fill;
    }
    qsizetype next = digits.size() - 1;
    for (size_t k = places.size(); k-- > 0;) {
        const size_t p = places[k];
        if (k == 0 && next >= 0) {
            fill[p] = QString::fromLatin1(digits.left(next + 1));
        } else if (next >= 0) {
            fill[p] = QChar::fromLatin1(digits.at(next--));
        } else if (tokens[p].text == u"0") {
            fill[p] = QStringLiteral("0");
        } else if (tokens[p].text == u"?") {
            fill[p] = QStringLiteral(" ");
        }
    }
    return fill;
}

// The texts of the fraction placeholders: trailing zeros vanish under # and turn to blanks under ?.
std::vector<QString> fractionFill(const std::vector<Token> &tokens, size_t begin, size_t end,
                                  const QByteArray &digits)
{
    std::vector<size_t> places;
    for (size_t i = begin; i < end; ++i) {
        if (tokens[i].kind == TokenKind::Digit)
            places.push_back(i);
    }
    std::vector<QString> fill(tokens.size());
    bool trailing = true;
    for (size_t k = places.size(); k-- > 0;) {
        const size_t p = places[k];
        const char digit = k < size_t(digits.size()) ? digits.at(qsizetype(k)) : '0';
        if (trailing && digit == '0' && tokens[p].text != u"0") {
            fill[p] = tokens[p].text == u"?" ? QStringLiteral(" ") : QString();
            continue;
        }
        trailing = false;
        fill[p] = QChar::fromLatin1(digit);
    }
    return fill;
}

size_t indexOfKind(const std::vector<Token> &tokens, TokenKind kind, size_t from = 0)
{
    for (size_t i = from; i < tokens.size(); ++i) {
        if (tokens[i].kind == kind)
            return i;
    }
    return tokens.size();
}

// Fixed-decimal, zero-padded, grouped, percent and scientific numbers.
QString numberText(const Section &section, double magnitude, bool &anyDigit)
{
    const std::vector<Token> &tokens = section.tokens;
    const NumberLayout layout = layoutOf(tokens);
    double scaled = magnitude * std::pow(100.0, layout.percents) / std::pow(1000.0, layout.scaleCommas);
    int exponentValue = 0;
    if (layout.exponent && scaled != 0) {
        const int magnitudeExp = int(std::floor(std::log10(scaled)));
        const int width = std::max(layout.integerDigits, 1);
        if (layout.integerHasHash && width > 1)
            exponentValue = int(std::floor(double(magnitudeExp) / width)) * width;
        else
            exponentValue = magnitudeExp - (width - 1);
        scaled /= std::pow(10.0, exponentValue);
    }
    auto [integer, fraction] = roundedParts(decimalOf(scaled), layout.fractionDigits);
    if (layout.exponent && integer.size() > std::max(layout.integerDigits, 1) && !layout.integerHasHash) {
        // Rounding carried into a new digit (9.99 -> 10.0): one place more in the exponent.
        ++exponentValue;
        std::tie(integer, fraction) = roundedParts(decimalOf(scaled / 10), layout.fractionDigits);
    }
    anyDigit = !allZero(integer) || !allZero(fraction);

    const size_t point = indexOfKind(tokens, TokenKind::Point);
    const size_t exp = indexOfKind(tokens, TokenKind::Exponent);
    const size_t integerEnd = std::min(point, exp);
    const std::vector<QString> intFill = integerFill(tokens, integerEnd, integer, layout.grouping);
    const std::vector<QString> fracFill = fractionFill(tokens, point, exp, fraction);
    const QByteArray expDigits = QByteArray::number(std::abs(exponentValue));

    QString out;
    bool expDigitsWritten = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        switch (t.kind) {
        case TokenKind::Digit:
            if (i < integerEnd)
                out += intFill[i];
            else if (i < exp)
                out += fracFill[i];
            else if (!expDigitsWritten) {
                out += QString::fromLatin1(expDigits).rightJustified(layout.exponentDigits, u'0');
                expDigitsWritten = true;
            }
            break;
        case TokenKind::Point:
            out += i == point ? u'.' : t.text.at(0);
            break;
        case TokenKind::Exponent:
            out += u'E';
            if (exponentValue < 0)
                out += u'-';
            else if (t.text == u"+")
                out += u'+';
            break;
        case TokenKind::Comma:
        case TokenKind::General:
        case TokenKind::TextHolder:
            break;
        case TokenKind::Percent:
            out += u'%';
            break;
        default:
            out += t.text;
            break;
        }
    }
    return out;
}

// A literal-only section or one holding General: its literals around the General text.
QString sectionWithGeneral(const Section &section, double magnitude)
{
    QString out;
    for (const Token &t : section.tokens) {
        if (t.kind == TokenKind::General)
            out += generalText(magnitude);
        else if (t.kind == TokenKind::Percent)
            out += u'%';
        else if (t.kind == TokenKind::Literal || t.kind == TokenKind::Point || t.kind == TokenKind::Slash)
            out += t.text;
    }
    return out;
}

} // namespace

QString builtinFormatCode(int id)
{
    // Excel's built-in formats; the dates that depend on the system's locale are given as ISO dates
    // (a "/" cannot stand in a file name), the East Asian ones as a Chinese system shows them.
    static const QHash<int, QString> codes = {
        {0, u"General"_qs},
        {1, u"0"_qs},
        {2, u"0.00"_qs},
        {3, u"#,##0"_qs},
        {4, u"#,##0.00"_qs},
        {5, u"\"¥\"#,##0;\"¥\"-#,##0"_qs},
        {6, u"\"¥\"#,##0;[Red]\"¥\"-#,##0"_qs},
        {7, u"\"¥\"#,##0.00;\"¥\"-#,##0.00"_qs},
        {8, u"\"¥\"#,##0.00;[Red]\"¥\"-#,##0.00"_qs},
        {9, u"0%"_qs},
        {10, u"0.00%"_qs},
        {11, u"0.00E+00"_qs},
        {12, u"# ?/?"_qs},
        {13, u"# ?" "?/??"_qs}, // split: "??/" would be a trigraph
        {14, u"yyyy-mm-dd"_qs},
        {15, u"d-mmm-yy"_qs},
        {16, u"d-mmm"_qs},
        {17, u"mmm-yy"_qs},
        {18, u"h:mm AM/PM"_qs},
        {19, u"h:mm:ss AM/PM"_qs},
        {20, u"h:mm"_qs},
        {21, u"h:mm:ss"_qs},
        {22, u"yyyy-mm-dd h:mm"_qs},
        {27, u"yyyy\"年\"m\"月\""_qs},
        {28, u"m\"月\"d\"日\""_qs},
        {29, u"m\"月\"d\"日\""_qs},
        {30, u"m-d-yy"_qs},
        {31, u"yyyy\"年\"m\"月\"d\"日\""_qs},
        {32, u"h\"时\"mm\"分\""_qs},
        {33, u"h\"时\"mm\"分\"ss\"秒\""_qs},
        {34, u"上午/下午h\"时\"mm\"分\""_qs},
        {35, u"上午/下午h\"时\"mm\"分\"ss\"秒\""_qs},
        {36, u"yyyy\"年\"m\"月\""_qs},
        {37, u"#,##0_);(#,##0)"_qs},
        {38, u"#,##0_);[Red](#,##0)"_qs},
        {39, u"#,##0.00_);(#,##0.00)"_qs},
        {40, u"#,##0.00_);[Red](#,##0.00)"_qs},
        {41, u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"_qs},
        {42, u"_(\"¥\"* #,##0_);_(\"¥\"* \\(#,##0\\);_(\"¥\"* \"-\"_);_(@_)"_qs},
        {43, u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"_qs},
        {44, u"_(\"¥\"* #,##0.00_);_(\"¥\"* \\(#,##0.00\\);_(\"¥\"* \"-\"??_);_(@_)"_qs},
        {45, u"mm:ss"_qs},
        {46, u"[h]:mm:ss"_qs},
        {47, u"mm:ss.0"_qs},
        {48, u"##0.0E+0"_qs},
        {49, u"@"_qs},
        {50, u"yyyy\"年\"m\"月\""_qs},
        {51, u"m\"月\"d\"日\""_qs},
        {52, u"yyyy\"年\"m\"月\""_qs},
        {53, u"m\"月\"d\"日\""_qs},
        {54, u"m\"月\"d\"日\""_qs},
        {55, u"上午/下午h\"时\"mm\"分\""_qs},
        {56, u"上午/下午h\"时\"mm\"分\"ss\"秒\""_qs},
        {57, u"yyyy\"年\"m\"月\""_qs},
        {58, u"m\"月\"d\"日\""_qs},
    };
    return codes.value(id, u"General"_qs);
}

namespace {

QString sectionText(const Choice &choice, double value, bool date1904)
{
    const Section &section = *choice.section;
    if (section.kind == SectionKind::LiteralOnly && isTextSection(section))
        return generalText(value); // a number in a cell formatted as text shows plainly
    const double magnitude = std::fabs(value);
    const QString sign = choice.showSign && value < 0 ? QStringLiteral("-") : QString();
    switch (section.kind) {
    case SectionKind::Date:
        if (auto text = dateText(section, value, date1904))
            return *text;
        return generalText(value);
    case SectionKind::General:
        return sign + sectionWithGeneral(section, magnitude);
    case SectionKind::LiteralOnly:
        return sectionWithGeneral(section, magnitude);
    case SectionKind::Number:
        break;
    }
    if (isFractionSection(section))
        return sign + fractionText(section, magnitude);
    bool anyDigit = false;
    const QString text = numberText(section, magnitude, anyDigit);
    return (anyDigit ? sign : QString()) + text;
}

} // namespace

QString formatNumber(double value, const QString &formatCode, bool date1904)
{
    if (formatCode.isEmpty() || formatCode.compare(u"General", Qt::CaseInsensitive) == 0)
        return generalText(value);
    if (!std::isfinite(value))
        return generalText(value);
    const auto format = cachedFormat(formatCode);
    const Choice choice = chooseSection(*format, value);
    const QString text = sectionText(choice, value, date1904);
    // Dates keep their digits: a Chinese date is written with a date format of its own.
    const Section &section = *choice.section;
    if (section.chineseNumerals == 0 || section.kind == SectionKind::Date)
        return text;
    QString chinese = withChineseNumerals(text, section.chineseNumerals);
    // The minus a number section adds is a Chinese one there (负, or the full-width －); General and
    // fractions keep the plain one, as the spreadsheet shows them.
    const bool addedMinus = choice.showSign && value < 0 && section.kind == SectionKind::Number
                            && !isFractionSection(section) && chinese.startsWith(u'-');
    if (addedMinus)
        chinese.replace(0, 1, section.chineseNumerals == 2 ? QStringLiteral("负") : QStringLiteral("－"));
    return chinese;
}

} // namespace zorvane::workbook
