#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// Number format codes (the Excel format-code language) cut into sections of tokens: what the
// texts of number, date, fraction and text cells are made from.
namespace zorvane::workbook::formatcode {

enum class TokenKind {
    Literal,      // text shown as is
    Digit,        // 0 # ?
    Point,        // the decimal point
    Comma,        // thousands separator, or scaling by 1000 after the last digit
    Percent,      // shown as %, multiplies by 100
    Exponent,     // E+ or E- (text holds the sign)
    Slash,        // between digits: a fraction
    General,      // the word General inside a section
    TextHolder,   // @
    DatePart,     // y m d h s (runs), e, aaa, AM/PM, A/P, 上午/下午, [h] [m] [s]
    SecondDigits, // the 0s of fractional seconds after a point that follows seconds
};

struct Token {
    TokenKind kind;
    QString text;
};

enum class SectionKind { General, Number, Date, LiteralOnly };

struct Condition {
    QString op;
    double bound = 0;
    bool holds(double v) const
    {
        if (op == u"<")
            return v < bound;
        if (op == u"<=")
            return v <= bound;
        if (op == u">")
            return v > bound;
        if (op == u">=")
            return v >= bound;
        if (op == u"<>")
            return v != bound;
        return v == bound;
    }
};

struct Section {
    std::vector<Token> tokens;
    SectionKind kind = SectionKind::LiteralOnly;
    std::optional<Condition> condition;
    // [DBNum1] [DBNum2] [DBNum3]: the digits shown as Chinese numerals (0: as digits).
    int chineseNumerals = 0;
};

struct Format {
    std::vector<Section> sections;
};

// The parsed code; parsed codes are kept, since a workbook has few formats and many cells.
std::shared_ptr<const Format> cachedFormat(const QString &code);

// A section that holds the text placeholder @.
bool isTextSection(const Section &section);

// The text of a date or time section for a serial day number; nothing when the number is no date
// (before 1900 or after 9999).
std::optional<QString> dateText(const Section &section, double value, bool date1904);

// The text of a number section that holds a fraction (# ?/?, ?/8), for a magnitude (no sign).
QString fractionText(const Section &section, double magnitude);

// A fraction section: a slash after digit placeholders.
bool isFractionSection(const Section &section);

// text with its runs of ASCII digits written in Chinese numerals of the given [DBNum] kind: 1 in
// lower-case numerals with units (1234 as 一千二百三十四), 2 in the financial upper-case ones
// (壹仟贰佰叁拾肆), 3 as full-width digits (１２３４); digits after a decimal point one by one.
QString withChineseNumerals(const QString &text, int kind);

} // namespace zorvane::workbook::formatcode
