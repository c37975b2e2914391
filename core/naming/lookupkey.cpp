/*
 * Prepares correspondence-lookup keys for comparison as UTF-8 bytes. comparedPart applies the
 * rule's steps in a fixed order: blanks are trimmed first, then a trailing microplate well is
 * rewritten to one letter plus two digits. comparisonForm converts the result to a QString and
 * case-folds it when the rule ignores case, so two keys match exactly when their forms are equal.
 */
#include "lookupkey.h"

#include <QChar>

namespace zorvane {

namespace {

constexpr int largestWellColumn = 24;   // a 384-well plate: rows A-P, columns 1-24
constexpr qsizetype mostWellDigits = 3; // A001 from a program that pads to three

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c;
}

bool isWellRow(char letter)
{
    const char upper = upperAscii(letter);
    return upper >= 'A' && upper <= 'P';
}

bool isPrefixEnd(char c)
{
    return c == '_' || c == '-' || c == ' ';
}

} // namespace

// The mask 0x3F >> following keeps 5, 4 or 3 payload bits of a 2-, 3- or 4-byte lead. For "é" (C3
// A9) the lead gives 0x03 and the next byte makes (3 << 6) | 0x29 = 0xE9. Reading stops at the
// first byte that is not a continuation byte, so a cut sequence yields a partial value.
char32_t nextPoint(QByteArrayView utf8, qsizetype &i)
{
    const auto lead = static_cast<unsigned char>(utf8[i++]);
    if (lead < 0x80)
        return lead;
    int following = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t point = lead & (0x3F >> following);
    for (; following > 0 && i < utf8.size() && (utf8[i] & 0xC0) == 0x80; --following)
        point = (point << 6) | (utf8[i++] & 0x3F);
    return point;
}

QByteArrayView trimmedKey(QByteArrayView key)
{
    // When both end bytes are printable non-space ASCII there is nothing to trim, so the decoding
    // is skipped.
    const auto isPlainEnd = [](char c) { return c > ' ' && c < 0x7F; }; // most keys, at a glance
    if (key.isEmpty() || (isPlainEnd(key.front()) && isPlainEnd(key.back())))
        return key;
    qsizetype start = 0;
    for (qsizetype next = 0; start < key.size() && QChar::isSpace(nextPoint(key, next)); start = next) {
    }
    qsizetype end = key.size();
    // From the end, the loop steps back over continuation bytes to the lead of the last code
    // point, decodes it, and stops at the first one that is not a space.
    while (end > start) {
        qsizetype last = end - 1;
        while (last > start && (key[last] & 0xC0) == 0x80)
            --last;
        qsizetype at = last;
        if (!QChar::isSpace(nextPoint(key, at)))
            break;
        end = last;
    }
    return key.sliced(start, end - start);
}

// Worked cases: "A1" and "a01" give "A01", "A001" gives "A01", "h12" gives "H12", while "A00",
// "Q1", "A25" and the already-normal "A01" give nothing. A name made only of digits fails the
// letterAt check.
std::optional<QByteArray> normalisedWellName(QByteArrayView name)
{
    qsizetype digits = 0;
    while (digits < name.size() && isAsciiDigit(name[name.size() - 1 - digits]))
        ++digits;
    const qsizetype letterAt = name.size() - 1 - digits;
    if (digits == 0 || digits > mostWellDigits || letterAt < 0 || !isWellRow(name[letterAt]))
        return std::nullopt;
    if (letterAt > 0 && !isPrefixEnd(name[letterAt - 1]))
        return std::nullopt; // SEPT1, MARCH1: a word that ends in a letter and a number
    const int column = name.sliced(letterAt + 1).toByteArray().toInt();
    if (column < 1 || column > largestWellColumn)
        return std::nullopt;
    const char letter = upperAscii(name[letterAt]);
    // Two digits after an upper-case letter is already the normal form, so nothing is returned for
    // it.
    if (digits == 2 && letter == name[letterAt])
        return std::nullopt;
    QByteArray well = name.first(letterAt).toByteArray();
    well += letter;
    well += QByteArray::number(column).rightJustified(2, '0');
    return well;
}

QByteArrayView comparedPart(QByteArrayView key, KeyRule rule, QByteArray &storage)
{
    if (rule.trimBlanks)
        key = trimmedKey(key);
    if (rule.wellNames) {
        if (std::optional<QByteArray> well = normalisedWellName(key)) {
            storage = std::move(*well);
            return storage;
        }
    }
    return key;
}

QString comparisonForm(QStringView key, KeyRule rule)
{
    const QByteArray utf8 = key.toUtf8();
    QByteArray storage;
    const QString part = QString::fromUtf8(comparedPart(utf8, rule, storage));
    return rule.ignoreCase ? part.toCaseFolded() : part;
}

} // namespace zorvane
