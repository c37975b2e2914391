/*
 * Changes the letter case of names through ICU in the root locale, so the result does not depend
 * on the user's language. Text is passed between QString and icu::UnicodeString as the same UTF-16
 * code units. Title and sentence case go through WordCaser, which walks ICU word boundaries with a
 * word iterator kept per thread. Spans that are not words are copied (lowered in sentence case)
 * and scanned for sentence ends; words are title-cased or lowered, and words in all capitals are
 * kept when the caller asks.
 */
#include "casing.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ucasemap.h>
#include <unicode/unistr.h>

#include <memory>

namespace zorvane::rules {

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// One word iterator per thread: ICU's iterators keep the text they walk.
icu::BreakIterator *wordIterator()
{
    // A failed creation leaves a null iterator, and run then returns the text unchanged.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

bool isSeparator(UChar32 c)
{
    return c == u'_' || c == u'-' || c == u'.' || u_isUWhiteSpace(c);
}

icu::UnicodeString titled(const icu::UnicodeString &word)
{
    icu::UnicodeString result(word);
    // U_TITLECASE_WHOLE_STRING treats the whole piece as one word: its first letter is titled and
    // the rest lowered, so "mcDONALD" becomes "Mcdonald".
    return result.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_WHOLE_STRING);
}

icu::UnicodeString lowered(const icu::UnicodeString &text)
{
    icu::UnicodeString result(text);
    return result.toLower(icu::Locale::getRoot());
}

bool isAllCapitals(const icu::UnicodeString &word)
{
    icu::UnicodeString upper(word);
    // The second test rules out pieces with no cased letters: "123" equals its own upper case but
    // also its lower case. "NASA" passes; "Nasa" does not.
    return upper.toUpper(icu::Locale::getRoot()) == word && lowered(word) != word;
}

// What happens to each word: it starts a sentence, or it is any other word.
enum class Style { Title, Sentence };

// Walks the text's words (ICU's word breaks, cut further by separators for Title) and cases each.
class WordCaser
{
public:
    WordCaser(const icu::UnicodeString &text, Style style, bool keepCapitals)
        : m_text(text)
        , m_style(style)
        , m_keep(keepCapitals)
    {
    }

    icu::UnicodeString run()
    {
        icu::BreakIterator *words = wordIterator();
        if (!words)
            return m_text;
        words->setText(m_text);
        int32_t start = words->first();
        // The rule status of each break tells whether the span just ended is a word; spaces and
        // punctuation report UBRK_WORD_NONE.
        for (int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
            if (words->getRuleStatus() == UBRK_WORD_NONE)
                piece(start, end, false);
            else
                wordWithSeparators(start, end);
        }
        return m_out;
    }

private:
    // ICU keeps "my_file" or "a.b" as one word; Title cuts it at '_', '-' and '.'.
    void wordWithSeparators(int32_t start, int32_t end)
    {
        int32_t from = start;
        // moveIndex32 steps over surrogate pairs, so a code point is never split.
        for (int32_t i = start; i < end; i = m_text.moveIndex32(i, 1)) {
            // Each separator is written out as a piece that is not a word, so it is kept.
            // "my_file" becomes "My", "_", "File"; adjacent separators make empty pieces, which
            // piece() skips. In sentence case the span stays whole.
            if (m_style == Style::Title && isSeparator(m_text.char32At(i))) {
                piece(from, i, true);
                piece(i, m_text.moveIndex32(i, 1), false);
                from = m_text.moveIndex32(i, 1);
            }
        }
        piece(from, end, true);
    }

    void piece(int32_t start, int32_t end, bool isWord)
    {
        if (start >= end)
            return;
        const icu::UnicodeString text(m_text, start, end - start);
        if (!isWord) {
            m_out += m_style == Style::Sentence ? lowered(text) : text;
            noteSentenceEnd(text);
            return;
        }
        // Title capitalises every word; Sentence capitalises only the first word at the start or
        // after a sentence end, and each word clears the flag.
        const bool capital = m_style == Style::Title || m_sentenceStart;
        m_sentenceStart = false;
        // A kept all-capitals word still clears the sentence start, so the word after it is
        // lowered in sentence case.
        if (m_keep && isAllCapitals(text))
            m_out += text;
        else
            m_out += capital ? titled(text) : lowered(text);
    }

    // A sentence starts after ". ", "! " or "? ".
    void noteSentenceEnd(const icu::UnicodeString &between)
    {
        for (int32_t i = 0; i + 1 < between.length(); ++i) {
            const UChar c = between[i];
            if ((c == u'.' || c == u'!' || c == u'?') && between[i + 1] == u' ')
                m_sentenceStart = true;
        }
        // ". " may be split across pieces: "." then " "
        if (between == u" " && m_out.length() >= 2) {
            // ICU gives "." and " " as separate spans, and the space is already in m_out, so the
            // character before it is at length minus 2. For "end. next" this capitalises "Next".
            const UChar before = m_out[m_out.length() - 2];
            m_sentenceStart = m_sentenceStart || before == u'.' || before == u'!' || before == u'?';
        }
    }

    // This holds only a reference: the caller's string must outlive run(), which titleCase and
    // sentenceCase keep by holding u for the whole call.
    const icu::UnicodeString &m_text;
    const Style m_style;
    const bool m_keep;
    bool m_sentenceStart = true;
    icu::UnicodeString m_out;
};

} // namespace

QString upperCase(const QString &text)
{
    icu::UnicodeString u = toIcu(text);
    return fromIcu(u.toUpper(icu::Locale::getRoot()));
}

QString lowerCase(const QString &text)
{
    return fromIcu(lowered(toIcu(text)));
}

QString titleCase(const QString &text, bool keepCapitals)
{
    const icu::UnicodeString u = toIcu(text);
    return fromIcu(WordCaser(u, Style::Title, keepCapitals).run());
}

QString sentenceCase(const QString &text, bool keepCapitals)
{
    const icu::UnicodeString u = toIcu(text);
    return fromIcu(WordCaser(u, Style::Sentence, keepCapitals).run());
}

QString titleFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    const icu::UnicodeString u = toIcu(text);
    // first counts UTF-16 units (1, or 2 for a surrogate pair), so text.mid(first) resumes just
    // after the first code point.
    const int32_t first = u.moveIndex32(0, 1);
    icu::UnicodeString head(u, 0, first);
    // U_TITLECASE_NO_LOWERCASE keeps the rest of the head as it was; only the first code point
    // changes.
    head.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_LOWERCASE);
    return fromIcu(head) + text.mid(first);
}

QString lowerFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Only the first code point is lowered, so a surrogate pair takes two units; its lower case
    // may be longer than the original.
    const int first = text.front().isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return lowerCase(text.left(first)) + text.mid(first);
}

} // namespace zorvane::rules
