#include "lookupkey.h"

namespace zorvane {

namespace {

constexpr int largestWellColumn = 24; // a 384-well plate: rows A-P, columns 1-24
constexpr qsizetype mostWellDigits = 3; // A001 from a program that pads to three

bool isWellRow(QChar letter)
{
    const char16_t upper = letter.toUpper().unicode();
    return upper >= u'A' && upper <= u'P';
}

bool isPrefixEnd(QChar c)
{
    return c == u'_' || c == u'-' || c == u' ';
}

} // namespace

std::optional<QString> normalisedWellName(QStringView name)
{
    qsizetype digits = 0;
    while (digits < name.size() && name[name.size() - 1 - digits].isDigit()
           && name[name.size() - 1 - digits].unicode() < 0x80)
        ++digits;
    const qsizetype letterAt = name.size() - 1 - digits;
    if (digits == 0 || digits > mostWellDigits || letterAt < 0 || !isWellRow(name[letterAt]))
        return std::nullopt;
    if (letterAt > 0 && !isPrefixEnd(name[letterAt - 1]))
        return std::nullopt; // SEPT1, MARCH1: a word that ends in a letter and a number
    const int column = name.sliced(letterAt + 1).toInt();
    if (column < 1 || column > largestWellColumn)
        return std::nullopt;
    const QChar letter = name[letterAt].toUpper();
    if (digits == 2 && letter == name[letterAt])
        return std::nullopt;
    return name.first(letterAt).toString() + letter + QStringLiteral("%1").arg(column, 2, 10, QLatin1Char('0'));
}

QStringView comparedPart(QStringView key, KeyRule rule, QString &storage)
{
    // QStringView::trimmed() takes every Unicode space, no-break spaces and the ideographic space
    // included.
    if (rule.trimBlanks)
        key = key.trimmed();
    if (rule.wellNames) {
        if (std::optional<QString> well = normalisedWellName(key)) {
            storage = std::move(*well);
            return storage;
        }
    }
    return key;
}

QString comparisonForm(QStringView key, KeyRule rule)
{
    QString storage;
    const QStringView part = comparedPart(key, rule, storage);
    return rule.ignoreCase ? part.toString().toCaseFolded() : part.toString();
}

} // namespace zorvane
