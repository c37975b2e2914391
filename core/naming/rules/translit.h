#pragma once

#include "compiledrule.h"
#include "rule.h"

#include <QString>

#include <memory>

// Transliteration behind one small interface, with ICU's transliterators behind it: Chinese to pinyin
// (Han-Latin, run by run of Chinese characters so phrase readings apply), Cyrillic and Greek to Latin,
// and diacritics removed (Latin-ASCII).
namespace zorvane::rules {

class Transliteration
{
public:
    virtual ~Transliteration() = default;
    // The text transliterated; Chinese characters with more than one reading are added to findings.
    virtual QString apply(const QString &text, Findings &findings) const = 0;
};

struct TransliterationMade {
    std::shared_ptr<const Transliteration> transliteration; // null when there are diagnostics
    QList<Diagnostic> diagnostics; // an override line that is not "text=reading" (field "overrides")
};

TransliterationMade makeTransliteration(const TranslitRule &rule);

// The readings of a Chinese character with more than one (Unihan: kXHC1983, kTGHZ2013), with tone
// marks; empty for a character with one reading or none known.
QStringList readingsOf(char32_t character);

} // namespace zorvane::rules
