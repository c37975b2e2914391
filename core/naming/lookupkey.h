#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// How the correspondence lookup reads a key before it compares it: with its letter case, the blanks
// at its ends, and the well of a microplate it names written either way (A1 or A01). Keys are
// compared as UTF-8, the form both the list's names and the sheet's cells are kept in.
namespace zorvane {

struct KeyRule {
    bool ignoreCase = false;
    // Blanks and no-break spaces at both ends are left out.
    bool trimBlanks = false;
    // A well at the end of the key is read in one form.
    bool wellNames = false;
};

// The code point of UTF-8 text at i, moving i past it. A stray byte stands for a code point of its
// own, and nothing is read past the text.
char32_t nextPoint(QByteArrayView utf8, qsizetype &i);

// The key without blanks at its ends: every Unicode space, no-break spaces and the ideographic space
// included, as QStringView::trimmed() takes them.
QByteArrayView trimmedKey(QByteArrayView utf8);

// A name that ends in the well of a 96- or 384-well plate, a row letter A-P and a column number
// 1-24 with or without leading zeros, alone or after a plate prefix that ends in "_", "-" or a blank
// (A1, h12, P24, P1_A1, plate7-A01), with that well written as the instruments write it: the letter
// in upper case, the number in two digits (A01, H12, P1_A01). Nothing when the name ends in no well,
// or already in that form. The rest of the name stays as it is.
std::optional<QByteArray> normalisedWellName(QByteArrayView utf8);

// The part of key that rule compares, letter case aside. It is a view into key, or into storage
// where the well had to be rewritten.
QByteArrayView comparedPart(QByteArrayView key, KeyRule rule, QByteArray &storage);

// The form of key that equals another key's form exactly when the rule matches the two: the
// compared part, case-folded when letter case is ignored. Empty for a key that never matches.
QString comparisonForm(QStringView key, KeyRule rule);

} // namespace zorvane
