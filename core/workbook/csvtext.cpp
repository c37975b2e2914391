#include "csvtext.h"

#include <QStringList>

#include <algorithm>

namespace zorvane::workbook {

namespace {

// A whole number a spreadsheet shows as typed in General: no leading zero, at most 15 digits.
bool isPlainInteger(QStringView text)
{
    if (text.isEmpty() || text.size() > 15 || (text.size() > 1 && text.front() == u'0'))
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The punctuation of numbers, dates, times, fractions, percentages and currencies.
bool isNumberPunctuation(QChar c)
{
    return QStringView(u" .,:/-+%$()'€£¥￥＄").contains(c);
}

// A run of letters that can be part of a number or a date: a month's name, AM/PM after a number,
// the E of 1e5 between digits, the Chinese units of a date or time.
bool isNumberWord(QStringView text, qsizetype start, qsizetype end, bool digitBefore)
{
    static const QStringList months = {
        u"jan"_qs, u"feb"_qs, u"mar"_qs, u"apr"_qs, u"may"_qs, u"jun"_qs, u"jul"_qs, u"aug"_qs, u"sep"_qs, u"sept"_qs,
        u"oct"_qs, u"nov"_qs, u"dec"_qs, u"january"_qs, u"february"_qs, u"march"_qs, u"april"_qs, u"june"_qs,
        u"july"_qs, u"august"_qs, u"september"_qs, u"october"_qs, u"november"_qs, u"december"_qs};
    static const QStringList chinese = {u"年"_qs, u"月"_qs, u"日"_qs, u"号"_qs, u"时"_qs, u"時"_qs, u"分"_qs,
                                        u"秒"_qs, u"上午"_qs, u"下午"_qs};
    const QString word = text.sliced(start, end - start).toString().toLower();
    if (months.contains(word) || chinese.contains(word))
        return true;
    if (digitBefore && QStringList{u"am"_qs, u"pm"_qs, u"a"_qs, u"p"_qs}.contains(word))
        return true;
    const bool digitAfter = end < text.size() && (text[end].isDigit() || text[end] == u'+' || text[end] == u'-');
    return word == u"e" && start > 0 && text[start - 1].isDigit() && digitAfter;
}

// Whether a spreadsheet may read the text as a number, a date or a time: it holds a digit, and
// besides digits only the punctuation and words of numbers and dates.
bool readsAsNumberOrDate(QStringView text)
{
    bool digit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit()) {
            digit = true;
        } else if (c.isLetter()) {
            qsizetype end = i;
            while (end < text.size() && text[end].isLetter())
                ++end;
            if (!isNumberWord(text, i, end, digit))
                return false;
            i = end - 1;
        } else if (!isNumberPunctuation(c)) {
            return false;
        }
    }
    return digit;
}

bool needsGuard(QStringView text)
{
    if (text.isEmpty() || isPlainInteger(text))
        return false;
    if (QStringView(u"=+-@\t\r").contains(text.front()))
        return true;
    if (text.front() == QChar(csvGuardMark)) // a text that itself starts with the mark
        return needsGuard(text.sliced(1));
    if (text.compare(u"TRUE", Qt::CaseInsensitive) == 0 || text.compare(u"FALSE", Qt::CaseInsensitive) == 0)
        return true;
    return readsAsNumberOrDate(text);
}

// The text of a text formula: ="007" or ="a"&"b", quotes inside doubled.
std::optional<QString> formulaText(QStringView cell)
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

} // namespace

QString csvSafeCell(const QString &text)
{
    return needsGuard(text) ? QChar(csvGuardMark) + text : text;
}

std::optional<QString> csvCellText(QStringView cell)
{
    if (cell.startsWith(QChar(csvGuardMark)) && needsGuard(cell.sliced(1)))
        return cell.sliced(1).toString();
    return formulaText(cell);
}

} // namespace zorvane::workbook
