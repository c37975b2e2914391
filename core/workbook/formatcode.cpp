/*
 * Turns a number format code into a Format of sections of tokens. splitSections cuts the code at
 * semicolons that are not inside quotes or escapes, parseSection reads each piece into tokens, and
 * classify then sets the section's kind and rewrites tokens whose meaning depends on the whole
 * section. classify must run after the section is fully read, since whether a point or a letter is
 * a date part depends on whether any date part appears anywhere in it. cachedFormat keeps each
 * parsed code in a shared, mutex-guarded hash, and callers share the immutable result.
 */
#include "formatcode.h"

#include <QHash>

#include <mutex>

namespace zorvane::workbook::formatcode {

namespace {

// Quoted text and the character after a backslash, underscore or asterisk are copied as pairs, so
// a semicolon inside them does not end a section. An unclosed quote runs to the end of the code.
// The separators themselves are dropped, so "0;-0;" gives three sections, the last one empty.
QStringList splitSections(const QString &code)
{
    QStringList sections;
    QString current;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? code.size() : end + 1;
            current += code.mid(i, stop - i);
            // Leaves i on the closing quote, so the loop's ++i steps just past it.
            i = stop - 1;
        } else if ((c == u'\\' || c == u'_' || c == u'*') && i + 1 < code.size()) {
            current += code.mid(i, 2);
            ++i;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

bool startsWithAt(const QString &code, qsizetype i, QStringView word)
{
    // Case-insensitive, so "general" and "am/pm" match as well; an i at the end of the code gives
    // an empty view and no match.
    return QStringView(code).mid(i).startsWith(word, Qt::CaseInsensitive);
}

bool isDateLetter(QChar c)
{
    const QChar lower = c.toLower();
    return lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' || lower == u's';
}

// A bracketed part: a colour, locale, condition, currency or elapsed-time field.
void readBracket(const QString &inner, Section &section)
{
    // Elapsed fields become one DatePart reduced to a single lower-case letter, so [HH] and [h]
    // both give "[h]", the form the date code prints as a running total.
    static const QStringList elapsed = {u"h"_qs, u"hh"_qs, u"m"_qs, u"mm"_qs, u"s"_qs, u"ss"_qs};
    if (elapsed.contains(inner.toLower())) {
        section.tokens.push_back({TokenKind::DatePart, u'[' + inner.toLower().left(1) + u']'});
    } else if (inner.startsWith(u'$')) {
        // "[$€-407]" gives the literal "€", the text after $ up to the first hyphen; "[$-409]"
        // gives an empty currency and adds nothing.
        const QString currency = inner.mid(1).section(u'-', 0, 0);
        if (!currency.isEmpty())
            section.tokens.push_back({TokenKind::Literal, currency});
    } else if (inner.size() == 6 && inner.startsWith(u"DBNum", Qt::CaseInsensitive) && inner.at(5) >= u'1'
               && inner.at(5) <= u'3') {
        // The digit after DBNum becomes the numeral kind, so "DBNum2" gives 2.
        section.chineseNumerals = inner.at(5).unicode() - u'0';
    } else if (!inner.isEmpty() && QStringView(u"<>=").contains(inner.at(0))) {
        // The operator is the leading run of < > = characters: "<=100" gives op "<=" and bound
        // 100. When the rest is not a number, no condition is set; a later condition in the same
        // section replaces an earlier one.
        qsizetype opLength = 1;
        while (opLength < inner.size() && QStringView(u"<>=").contains(inner.at(opLength)))
            ++opLength;
        bool ok = false;
        const double bound = inner.mid(opLength).trimmed().toDouble(&ok);
        if (ok)
            section.condition = Condition{inner.left(opLength), bound};
    }
    // Colours ([Red], [Color10]) and other switches change nothing in the text.
}

// Each branch consumes its characters and leaves i on the last of them, so the loop's ++i starts
// the next token.
Section parseSection(const QString &code)
{
    Section section;
    auto literal = [&](const QString &text) { section.tokens.push_back({TokenKind::Literal, text}); };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        const QChar next = i + 1 < code.size() ? code.at(i + 1) : QChar();
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? code.size() : end;
            literal(code.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (c == u'\\' && i + 1 < code.size()) {
            literal(next);
            ++i;
        } else if (c == u'_' && i + 1 < code.size()) {
            literal(QStringLiteral(" ")); // room as wide as the next character
            ++i;
        } else if (c == u'*' && i + 1 < code.size()) {
            ++i; // fill to the cell's width: nothing in a text
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            const qsizetype stop = end < 0 ? code.size() : end;
            readBracket(code.mid(i + 1, stop - i - 1), section);
            i = stop;
        } else if (startsWithAt(code, i, u"General")) {
            section.tokens.push_back({TokenKind::General, {}});
            i += 6;
        } else if (startsWithAt(code, i, u"AM/PM") || startsWithAt(code, i, u"A/P")) {
            const qsizetype length = startsWithAt(code, i, u"AM/PM") ? 5 : 3;
            section.tokens.push_back({TokenKind::DatePart, code.mid(i, length)});
            i += length - 1;
        } else if (startsWithAt(code, i, u"上午/下午")) {
            section.tokens.push_back({TokenKind::DatePart, code.mid(i, 5)});
            i += 4;
        } else if ((c == u'E' || c == u'e') && (next == u'+' || next == u'-')) {
            section.tokens.push_back({TokenKind::Exponent, next});
            ++i;
        } else if (isDateLetter(c) || c == u'e' || c == u'E' || c.toLower() == u'a') {
            qsizetype run = 1;
            while (i + run < code.size() && code.at(i + run).toLower() == c.toLower())
                ++run;
            if (c.toLower() == u'a' && run < 3) {
                literal(code.mid(i, run));
            } else {
                section.tokens.push_back({TokenKind::DatePart, code.mid(i, run).toLower()});
            }
            i += run - 1;
        } else if (c == u'0' || c == u'#' || c == u'?') {
            section.tokens.push_back({TokenKind::Digit, c});
        } else if (c == u'.') {
            section.tokens.push_back({TokenKind::Point, c});
        } else if (c == u',') {
            section.tokens.push_back({TokenKind::Comma, c});
        } else if (c == u'%') {
            section.tokens.push_back({TokenKind::Percent, c});
        } else if (c == u'/') {
            section.tokens.push_back({TokenKind::Slash, c});
        } else if (c == u'@') {
            section.tokens.push_back({TokenKind::TextHolder, {}});
        } else {
            literal(c);
        }
    }
    return section;
}

// Settles what the tokens of a section mean now that all of them are known.
void classify(Section &section)
{
    // Any date part makes the whole section a date, then General wins over digit placeholders:
    // "0.00" is Number, "\"Total\"" is LiteralOnly.
    bool date = false, general = false, digits = false;
    for (const Token &t : section.tokens) {
        date = date || t.kind == TokenKind::DatePart;
        general = general || t.kind == TokenKind::General;
        digits = digits || t.kind == TokenKind::Digit;
    }
    section.kind = date      ? SectionKind::Date
        : general            ? SectionKind::General
        : digits             ? SectionKind::Number
                             : SectionKind::LiteralOnly;
    auto &tokens = section.tokens;
    if (section.kind == SectionKind::Date) {
        // In a date the point after seconds starts their fraction, and everything else that is
        // not a date part is shown as is.
        for (size_t i = 0; i < tokens.size(); ++i) {
            // For "ss.000", the point and its three 0 tokens become a single SecondDigits "000".
            // Erasing the zeros moves the later tokens down, so the next pass looks at the token
            // that followed the run. Points before # or ? are not converted and become literals
            // with them.
            if (tokens[i].kind == TokenKind::Point && i + 1 < tokens.size()
                && tokens[i + 1].kind == TokenKind::Digit && tokens[i + 1].text == u"0") {
                QString zeros;
                size_t j = i + 1;
                for (; j < tokens.size() && tokens[j].kind == TokenKind::Digit && tokens[j].text == u"0"; ++j)
                    zeros += u'0';
                tokens[i] = {TokenKind::SecondDigits, zeros};
                tokens.erase(tokens.begin() + qsizetype(i) + 1, tokens.begin() + qsizetype(j));
            } else if (tokens[i].kind != TokenKind::DatePart) {
                tokens[i].kind = TokenKind::Literal;
            }
        }
    } else {
        // Outside dates the letters e and a, and lone date-like letters, are plain text.
        for (Token &t : tokens) {
            // In "0.0 h" the h was read as a date part, but the section holds no date, so it
            // prints as the letter h.
            if (t.kind == TokenKind::DatePart)
                t.kind = TokenKind::Literal;
        }
    }
}

// Every semicolon-separated piece gives one section, so an empty code gives a single empty
// LiteralOnly section.
std::shared_ptr<const Format> parseFormat(const QString &code)
{
    auto format = std::make_shared<Format>();
    const QStringList texts = splitSections(code);
    for (const QString &text : texts) {
        Section section = parseSection(text);
        classify(section);
        format->sections.push_back(std::move(section));
    }
    return format;
}

} // namespace

std::shared_ptr<const Format> cachedFormat(const QString &code)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const Format>> cache;
    // Lookup and insertion happen under one lock, so two threads asking for the same new code get
    // the same Format.
    std::lock_guard lock(mutex);
    auto found = cache.constFind(code);
    if (found != cache.constEnd())
        return found.value();
    // Past 4096 entries the whole cache is emptied; Formats already returned stay alive through
    // their shared pointers.
    if (cache.size() > 4096)
        cache.clear(); // a damaged file with endless formats must not grow this without bound
    auto format = parseFormat(code);
    cache.insert(code, format);
    return format;
}

bool isTextSection(const Section &section)
{
    // Looks for @ anywhere in the section, not only as its whole content.
    for (const Token &t : section.tokens) {
        if (t.kind == TokenKind::TextHolder)
            return true;
    }
    return false;
}

} // namespace zorvane::workbook::formatcode
