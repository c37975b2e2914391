#include "csvtext.h"

#include <algorithm>

namespace zorvane::workbook {

namespace {

// Excel takes no string literal of more than 255 characters in a formula.
constexpr qsizetype literalLimit = 255;

// A whole number a spreadsheet shows as typed in General: no leading zero, at most 15 digits.
bool isPlainInteger(const QString &text)
{
    if (text.isEmpty() || text.size() > 15 || (text.size() > 1 && text.front() == u'0'))
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool keptAsText(const QString &text)
{
    if (text.isEmpty() || isPlainInteger(text))
        return true;
    if (QStringView(u"=+-@\t\r").contains(text.front()))
        return false;
    if (text.compare(u"TRUE", Qt::CaseInsensitive) == 0 || text.compare(u"FALSE", Qt::CaseInsensitive) == 0)
        return false;
    // Numbers, dates, times, fractions and percentages all hold a digit; a text with one is only
    // safe as a formula.
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

} // namespace

QString csvSafeCell(const QString &text)
{
    if (keptAsText(text))
        return text;
    QString formula = QStringLiteral("=");
    qsizetype at = 0;
    do {
        qsizetype length = std::min(literalLimit, text.size() - at);
        if (at + length < text.size() && text[at + length - 1].isHighSurrogate())
            --length; // a character is never cut in two
        if (at > 0)
            formula += u'&';
        formula += u'"' + text.mid(at, length).replace(u'"', u"\"\""_qs) + u'"';
        at += length;
    } while (at < text.size());
    return formula;
}

std::optional<QString> csvFormulaText(QStringView cell)
{
    if (!cell.startsWith(u"=\""))
        return std::nullopt;
    QString text;
    qsizetype i = 1;
    for (;;) {
        if (i >= cell.size() || cell[i] != u'"')
            return std::nullopt;
        for (++i;; ++i) { // inside a literal
            if (i >= cell.size())
                return std::nullopt;
            if (cell[i] == u'"') {
                if (i + 1 < cell.size() && cell[i + 1] == u'"') {
                    text += u'"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            text += cell[i];
        }
        if (i == cell.size())
            return text;
        if (cell[i] != u'&')
            return std::nullopt;
        ++i;
    }
}

} // namespace zorvane::workbook
