/*
 * Builds the transliteration a TranslitRule asks for. Latin and Ascii rules map to a fixed chain
 * of ICU transliterators. Pinyin rules split the text into runs of Han characters and apply the
 * user's overrides inside each run. The stretches between overrides go through ICU's Han-Latin,
 * and any character the polyphone table gives more than one reading is noted in findings. The
 * polyphone table is parsed once on first use, and each thread builds and keeps its own ICU
 * transliterators.
 */
#include "translit.h"

#include "casing.h"

#include <QHash>

#include <unicode/translit.h>
#include <unicode/uscript.h>

#include <map>

namespace zorvane::rules {

namespace {

const char polyphoneData[] =
#include "polyphones.inc"
        ;

const QHash<char32_t, QStringList> &polyphones()
{
    // Parsed once, on the first call. Each line is a character, a tab, then its readings separated
    // by spaces; a line with no tab, a line starting with a tab, or a key longer than one code
    // point is skipped.
    static const QHash<char32_t, QStringList> table = [] {
        QHash<char32_t, QStringList> made;
        const QString data = QString::fromUtf8(polyphoneData);
        for (const QStringView line : QStringView(data).split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype tab = line.indexOf(u'\t');
            if (tab <= 0)
                continue;
            const QList<uint> code = line.left(tab).toString().toUcs4();
            if (code.size() == 1)
                made.insert(char32_t(code[0]), line.mid(tab + 1).toString().split(u' ', Qt::SkipEmptyParts));
        }
        return made;
    }();
    return table;
}

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// ICU transliterators are costly to make; each thread keeps those it made.
QString transliterated(const char *id, const QString &text)
{
    thread_local std::map<std::string, std::unique_ptr<icu::Transliterator>> made;
    // made[id] inserts an empty slot the first time an id is seen. If creation fails, the slot
    // stays empty, so creation is tried again on the next call and the text comes back unchanged.
    std::unique_ptr<icu::Transliterator> &slot = made[id];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            slot.reset();
    }
    if (!slot)
        return text;
    icu::UnicodeString u = toIcu(text);
    slot->transliterate(u);
    return fromIcu(u);
}

bool isHan(char32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(UChar32(c), &status) == USCRIPT_HAN;
}

// Diacritics removed by Latin-ASCII after the script's own transliterator.
class LatinTransliteration : public Transliteration
{
public:
    explicit LatinTransliteration(bool ascii)
        : m_id(ascii ? "Cyrillic-Latin; Greek-Latin; Latin-ASCII" : "Cyrillic-Latin; Greek-Latin")
    {
    }
    QString apply(const QString &text, Findings &) const override { return transliterated(m_id, text); }

private:
    const char *m_id;
};

class PinyinTransliteration : public Transliteration
{
public:
    PinyinTransliteration(const TranslitRule &rule, QList<std::pair<QString, QString>> overrides)
        : m_rule(rule)
        , m_overrides(std::move(overrides))
    {
        // the longest override wins where several start at one place
        std::stable_sort(m_overrides.begin(), m_overrides.end(),
                         [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    }

    QString apply(const QString &text, Findings &findings) const override
    {
        QString out;
        const QList<uint> points = text.toUcs4();
        qsizetype i = 0, utf16 = 0;
        while (i < points.size()) {
            qsizetype end = i, end16 = utf16;
            // i walks code points and utf16 tracks the matching QString offset, because a
            // supplementary Han character takes two units.
            while (end < points.size() && isHan(points[end]))
                end16 += QChar::requiresSurrogates(points[end++]) ? 2 : 1;
            if (end > i) {
                // The whole run goes through at once so ICU can use its phrase readings;
                // separators go only between syllables inside a run, not between a run and the
                // text around it.
                out += joined(syllablesOfRun(text.mid(utf16, end16 - utf16), findings));
                i = end;
                utf16 = end16;
                continue;
            }
            const int size = QChar::requiresSurrogates(points[i]) ? 2 : 1;
            out += text.mid(utf16, size);
            ++i;
            utf16 += size;
        }
        return out;
    }

private:
    // A run of Chinese characters as syllables: overridden texts take their reading, the stretches
    // between them go through ICU as a whole so its phrase readings apply.
    QStringList syllablesOfRun(const QString &run, Findings &findings) const
    {
        QStringList syllables;
        int from = 0;
        // When no override starts at a position, at advances one UTF-16 unit; from marks where the
        // stretch still owed to ICU begins.
        for (int at = 0; at < run.size();) {
            const std::pair<QString, QString> *override = overrideAt(run, at);
            if (!override) {
                ++at;
                continue;
            }
            syllables += icuSyllables(run.mid(from, at - from), findings);
            // The override's reading is added as a single entry, exactly as written, even if it
            // contains spaces.
            syllables += override->second;
            at += int(override->first.size());
            from = at;
        }
        syllables += icuSyllables(run.mid(from), findings);
        return syllables;
    }

    const std::pair<QString, QString> *overrideAt(const QString &run, int at) const
    {
        for (const auto &entry : m_overrides) {
            // m_overrides is sorted with the longest text first, so the first match is the longest
            // one: if both 重 and 重庆 are given, 重庆 wins where it starts.
            if (QStringView(run).mid(at).startsWith(entry.first))
                return &entry;
        }
        return nullptr;
    }

    QStringList icuSyllables(const QString &han, Findings &findings) const
    {
        if (han.isEmpty())
            return {};
        notePolyphones(han, findings);
        const QString latin = transliterated(m_rule.tones ? "Han-Latin" : "Han-Latin; Latin-ASCII", han);
        // ICU puts a space between syllables, so splitting on spaces gives one entry per syllable.
        return latin.split(u' ', Qt::SkipEmptyParts);
    }

    // Without tones only readings that differ in their letters count: 为 (wéi, wèi) is read one way.
    void notePolyphones(const QString &han, Findings &findings) const
    {
        for (const uint c : han.toUcs4()) {
            QStringList readings = polyphones().value(char32_t(c));
            if (!m_rule.tones) {
                // Latin-ASCII strips the tone marks, and readings that become equal after that
                // count only once.
                for (QString &reading : readings)
                    reading = transliterated("Latin-ASCII", reading);
                readings.removeDuplicates();
            }
            const QString character = QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
            if (readings.size() > 1 && !findings.polyphones.contains(character))
                findings.polyphones += character;
        }
    }

    QString joined(QStringList syllables) const
    {
        if (m_rule.capitalize) {
            for (QString &syllable : syllables)
                syllable = titleFirst(syllable);
        }
        // With separate off, the syllables run together: 中文 without tones gives zhongwen.
        return syllables.join(m_rule.separate ? QStringLiteral(" ") : QString());
    }

    const TranslitRule m_rule;
    QList<std::pair<QString, QString>> m_overrides;
};

} // namespace

QStringList readingsOf(char32_t character)
{
    return polyphones().value(character);
}

TransliterationMade makeTransliteration(const TranslitRule &rule)
{
    // Latin and Ascii rules take no overrides and never return diagnostics.
    if (rule.to != TranslitRule::To::Pinyin)
        return {std::make_shared<LatinTransliteration>(rule.to == TranslitRule::To::Ascii), {}};
    QList<std::pair<QString, QString>> overrides;
    QList<Diagnostic> diagnostics;
    for (int i = 0; i < rule.overrides.size(); ++i) {
        // Blank lines and lines starting with # are skipped, but they still count toward the line
        // number i + 1.
        const QString line = rule.overrides[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        const QString text = line.left(equals).trimmed(), reading = line.mid(equals + 1).trimmed();
        // equals <= 0 catches both a missing '=' and one at the very start: "查=zha" gives text 查
        // and reading zha, while "=zha" or "查=" becomes a diagnostic.
        if (equals <= 0 || text.isEmpty() || reading.isEmpty())
            diagnostics.append({QStringLiteral("overrides"), -1, 0,
                                QStringLiteral("第 %1 行 \"%2\" 应写成 字=读音, 例如 查=zha").arg(i + 1).arg(line)});
        else
            overrides.append({text, reading});
    }
    // A single bad line makes the whole rule fail, with one diagnostic for each bad line.
    if (!diagnostics.isEmpty())
        return {nullptr, diagnostics};
    return {std::make_shared<PinyinTransliteration>(rule, std::move(overrides)), {}};
}

} // namespace zorvane::rules
