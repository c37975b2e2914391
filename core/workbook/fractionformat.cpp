// Fractions as a spreadsheet shows them: "# ?/?" gives 1.5 as 1 1/2, "?/8" gives 1.5 as 12/8,
// "# ??/??" finds the closest fraction with a denominator of up to two digits. The numerator is
// aligned to the right of its placeholders, the denominator to the left.
#include "formatcode.h"

#include <cmath>

namespace zorvane::workbook::formatcode {

namespace {

bool isDigitChar(const Token &t)
{
    return t.kind == TokenKind::Literal && t.text.size() == 1 && t.text.at(0) >= u'0' && t.text.at(0) <= u'9';
}

// Where the parts of a fraction section sit among its tokens.
struct FractionLayout {
    size_t slash = 0;
    size_t numeratorBegin = 0;     // the placeholders right before the slash
    size_t denominatorEnd = 0;     // one past the denominator's placeholders or digits
    std::vector<size_t> integerPlaces; // placeholders before the numerator: the whole part
    qint64 fixedDenominator = 0;   // "?/8": the denominator written in the code; 0 when it is found
    int denominatorPlaces = 0;
};

FractionLayout layoutOfFraction(const std::vector<Token> &tokens)
{
    FractionLayout layout;
    for (; layout.slash < tokens.size() && tokens[layout.slash].kind != TokenKind::Slash; ++layout.slash) {
    }
    layout.numeratorBegin = layout.slash;
    while (layout.numeratorBegin > 0 && tokens[layout.numeratorBegin - 1].kind == TokenKind::Digit)
        --layout.numeratorBegin;
    for (size_t i = 0; i < layout.numeratorBegin; ++i) {
        if (tokens[i].kind == TokenKind::Digit)
            layout.integerPlaces.push_back(i);
    }
    size_t i = layout.slash + 1;
    if (i < tokens.size() && isDigitChar(tokens[i]) && tokens[i].text != u"0") {
        QString digits;
        for (; i < tokens.size() && (isDigitChar(tokens[i]) || (tokens[i].kind == TokenKind::Digit && tokens[i].text == u"0"));
             ++i)
            digits += tokens[i].text;
        layout.fixedDenominator = digits.left(9).toLongLong();
    } else {
        for (; i < tokens.size() && tokens[i].kind == TokenKind::Digit; ++i)
            ++layout.denominatorPlaces;
    }
    layout.denominatorEnd = i;
    return layout;
}

struct Fraction {
    qint64 numerator = 0;
    qint64 denominator = 1;
};

// The closest fraction to value (0 <= value < 1 in practice) with a denominator up to maxDenominator;
// the smallest denominator wins a tie.
Fraction closestFraction(double value, qint64 maxDenominator)
{
    Fraction best{qint64(std::llround(value)), 1};
    double bestError = std::fabs(value - double(best.numerator));
    for (qint64 d = 2; d <= maxDenominator && bestError > 0; ++d) {
        const qint64 n = std::llround(value * double(d));
        const double error = std::fabs(value - double(n) / double(d));
        if (error < bestError - 1e-12) {
            best = {n, d};
            bestError = error;
        }
    }
    return best;
}

// The digits of number in the placeholders: aligned right (numerator, whole part) or left
// (denominator); ? pads with a blank, 0 with a zero, # with nothing.
QString placed(qint64 number, const std::vector<Token> &tokens, size_t begin, size_t end, bool alignLeft,
               bool showZero)
{
    QString digits = number == 0 && !showZero ? QString() : QString::number(number);
    const qsizetype places = qsizetype(end - begin);
    QString padding;
    for (qsizetype k = digits.size(); k < places; ++k) {
        const QString &holder = tokens[alignLeft ? end - 1 - size_t(k - digits.size()) : begin + size_t(places - 1 - k)].text;
        padding += holder == u"0" ? u"0"_qs : holder == u"?" ? u" "_qs : QString();
    }
    return alignLeft ? digits + padding : padding + digits;
}

QString blanks(const QString &text)
{
    return QString(text.size(), u' ');
}

} // namespace

bool isFractionSection(const Section &section)
{
    bool digitBefore = false;
    for (const Token &t : section.tokens) {
        if (t.kind == TokenKind::Slash && digitBefore)
            return true;
        digitBefore = digitBefore || t.kind == TokenKind::Digit;
    }
    return false;
}

QString fractionText(const Section &section, double magnitude)
{
    const std::vector<Token> &tokens = section.tokens;
    const FractionLayout layout = layoutOfFraction(tokens);
    const bool hasWhole = !layout.integerPlaces.empty();
    double whole = hasWhole ? std::floor(magnitude) : 0;
    const double part = magnitude - whole;
    Fraction fraction;
    if (layout.fixedDenominator > 0) {
        fraction = {qint64(std::llround(part * double(layout.fixedDenominator))), layout.fixedDenominator};
    } else {
        qint64 maxDenominator = 1;
        for (int k = 0; k < std::min(layout.denominatorPlaces, 3); ++k)
            maxDenominator *= 10;
        fraction = closestFraction(part, std::max<qint64>(maxDenominator - 1, 1));
    }
    if (hasWhole && fraction.numerator >= fraction.denominator) { // 0.99 in ?/? rounds to a whole one
        whole += 1;
        fraction.numerator = 0;
    }
    const bool showFraction = fraction.numerator != 0 || !hasWhole;

    const QString numerator = placed(fraction.numerator, tokens, layout.numeratorBegin, layout.slash, false, true);
    const QString denominator = layout.fixedDenominator > 0
                                    ? QString::number(layout.fixedDenominator)
                                    : placed(fraction.denominator, tokens, layout.slash + 1, layout.denominatorEnd,
                                             true, true);
    const QString fractionPart = numerator + u'/' + denominator;

    QString out;
    bool wholeWritten = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (hasWhole && i == layout.integerPlaces.front()) {
            // A whole part of 0 shows only when the fraction does not.
            out += placed(qint64(whole), tokens, i, layout.integerPlaces.back() + 1, false, !showFraction);
            wholeWritten = true;
            i = layout.integerPlaces.back();
        } else if (i == layout.numeratorBegin) {
            out += showFraction ? fractionPart : blanks(fractionPart);
            i = layout.denominatorEnd - 1;
        } else if (tokens[i].kind == TokenKind::Literal && wholeWritten && !showFraction && i > layout.integerPlaces.back()
                   && i < layout.numeratorBegin) {
            out += blanks(tokens[i].text); // the blank between the whole part and an absent fraction
        } else if (tokens[i].kind != TokenKind::Comma && tokens[i].kind != TokenKind::General) {
            out += tokens[i].kind == TokenKind::Digit ? QString() : tokens[i].text;
        }
    }
    return out;
}

} // namespace zorvane::workbook::formatcode
