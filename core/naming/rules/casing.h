#pragma once

#include <QString>

// Letter case through ICU: full case mapping (straße → STRASSE, a Greek final sigma), ICU's word
// breaks. Caseless text (Chinese) comes back as it was.
namespace zorvane::rules {

QString upperCase(const QString &text);
QString lowerCase(const QString &text);
// Each word's first letter in capitals and the rest in small letters. Blanks, '_', '-' and '.'
// separate words, and so do ICU's word breaks (but not an apostrophe inside a word: Won't).
// keepCapitals leaves words all in capitals (NASA, IV) as they are.
QString titleCase(const QString &text, bool keepCapitals);
// Small letters, with a capital at the start and after ". ", "! " or "? ".
QString sentenceCase(const QString &text, bool keepCapitals);
// The first character in title case (\u) or in small letters (\l); the rest as it is.
QString titleFirst(const QString &text);
QString lowerFirst(const QString &text);

} // namespace zorvane::rules
