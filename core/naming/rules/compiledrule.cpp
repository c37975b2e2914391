/*
 * Turns each kind of rule into a CompiledRule, which pairs the part it works on with a transform
 * closure, or into diagnostics when the rule's settings cannot work. compile dispatches on the
 * Rule variant to one per-kind compiler. Each compiler checks its fields first, then captures what
 * the work needs by value in a lambda: the built expression and parsed pieces, a copy of the rule,
 * or the transliteration. apply later runs that closure on the stem, on the extension without its
 * dot, or on the joined name, and rebuilds NameParts from the result. So checking and building
 * happen once per rule, and applying happens once per name.
 */
#include "compiledrule.h"

#include "casing.h"
#include "list/graphemes.h"
#include "replacement.h"
#include "textedits.h"
#include "translit.h"

#include <QRegularExpression>

namespace zorvane::rules {

namespace {

// Offset -1 marks the whole field rather than a character in it, so diagnosticText prints only the
// message.
Diagnostic fault(const char *field, const QString &message)
{
    return {QString::fromLatin1(field), -1, 0, message};
}

// Every non-overlapping match from the left, without one that would split a grapheme cluster.
QList<QRegularExpressionMatch> wholeMatches(const QRegularExpression &expression, const QString &text)
{
    QList<QRegularExpressionMatch> matches;
    // A match that fails the boundary test is dropped, not retried. The iterator has already moved
    // past it, so no shorter match inside it is tried.
    QRegularExpressionMatchIterator it = expression.globalMatch(text);
    while (it.hasNext()) {
        QRegularExpressionMatch match = it.next();
        if (isGraphemeBoundary(text, int(match.capturedStart())) && isGraphemeBoundary(text, int(match.capturedEnd())))
            matches.append(std::move(match));
    }
    return matches;
}

Compilation compileReplace(const ReplaceRule &rule)
{
    // An empty find is refused before any expression is built.
    if (rule.find.isEmpty())
        return {std::nullopt, {fault("find", QStringLiteral("查找内容为空"))}};
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (rule.ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    // In literal mode the find text is escaped, so '.' or '(' match themselves. The ignore-case
    // and Unicode-property options apply in both modes.
    QRegularExpression expression(rule.regex ? rule.find : QRegularExpression::escape(rule.find), options);
    if (!expression.isValid()) {
        // The offset points into find, and length 1 marks that one character.
        const int offset = int(expression.patternErrorOffset());
        return {std::nullopt, {{QStringLiteral("find"), offset, 1,
                                QStringLiteral("正则表达式有错: %1").arg(expression.errorString())}}};
    }
    // Compiles the pattern now rather than on the first match, because the transform runs once per
    // name.
    expression.optimize();
    ParsedReplacement replacement;
    // Only regex mode gives '$' and '\' a meaning in with. Otherwise the whole text becomes one
    // Text piece, so "$1" is inserted as written.
    if (rule.regex)
        replacement = parseReplacement(rule.with, expression);
    else
        replacement.pieces.append({ReplacementPiece::Kind::Text, rule.with, 0});
    if (!replacement.diagnostics.isEmpty())
        return {std::nullopt, replacement.diagnostics};
    const ReplaceRule::Which which = rule.which;
    // The expression and pieces are copied into the closure, so the compiled rule no longer
    // depends on rule. Findings is not used here.
    auto transform = [expression, pieces = replacement.pieces, which](const QString &text, Findings &) {
        QList<QRegularExpressionMatch> matches = wholeMatches(expression, text);
        if (matches.isEmpty())
            return text;
        // First and Last choose among the matches that survived the boundary filter. For find "a"
        // in "banana" with Last, the matches start at 1, 3 and 5; only the one at 5 is kept, and
        // the result is "banan" plus the expansion.
        if (which == ReplaceRule::Which::First)
            matches = {matches.front()};
        else if (which == ReplaceRule::Which::Last)
            matches = {matches.back()};
        QString out;
        qsizetype at = 0;
        // Copies the text between the previous match's end and this match's start, then the
        // expansion; at ends on the last match's end.
        for (const QRegularExpressionMatch &match : matches) {
            out += QStringView(text).mid(at, match.capturedStart() - at);
            out += expandReplacement(pieces, match);
            at = match.capturedEnd();
        }
        // The tail after the last match; with one match at 5 in "banana", at is 6 and the tail is
        // empty.
        out += QStringView(text).mid(at);
        return out;
    };
    return {CompiledRule{rule.part, transform}, {}};
}

Compilation compileCase(const CaseRule &rule)
{
    // keepCapitals matters only to Title and Sentence.
    const bool keep = rule.keepCapitals;
    switch (rule.to) {
    case CaseRule::To::Lower:
        return {CompiledRule{rule.part, [](const QString &text, Findings &) { return lowerCase(text); }}, {}};
    case CaseRule::To::Upper:
        return {CompiledRule{rule.part, [](const QString &text, Findings &) { return upperCase(text); }}, {}};
    case CaseRule::To::Title:
        return {CompiledRule{rule.part, [keep](const QString &text, Findings &) { return titleCase(text, keep); }}, {}};
    case CaseRule::To::Sentence:
        return {CompiledRule{rule.part, [keep](const QString &text, Findings &) { return sentenceCase(text, keep); }}, {}};
    }
    // Reached only when to holds a value outside the enum. That gives neither a rule nor a
    // diagnostic.
    return {};
}

Compilation compileInsert(const InsertRule &rule)
{
    // At inserts at a position and needs no anchor. Before and After need a non-empty anchor to
    // place the text against.
    if (rule.where != InsertRule::Where::At && rule.anchor.isEmpty())
        return {std::nullopt, {fault("anchor", QStringLiteral("要在其前后插入的文字为空"))}};
    return {CompiledRule{rule.part, [rule](const QString &text, Findings &) { return insertText(rule, text); }}, {}};
}

Compilation compileRemove(const RemoveRule &rule)
{
    QList<Diagnostic> diagnostics;
    // Positions count from 1, so from 0 is refused, and so is from 3 with to 2. Both checks run,
    // so one rule can collect two diagnostics.
    if (rule.what == RemoveRule::What::Range && (rule.from < 1 || rule.to < rule.from))
        diagnostics.append(fault("from", QStringLiteral("范围 %1-%2 无效: 从 1 数起, 起点不能大于终点").arg(rule.from).arg(rule.to)));
    // When both markers are empty, only "start" is named.
    if (rule.what == RemoveRule::What::Between && (rule.start.isEmpty() || rule.end.isEmpty()))
        diagnostics.append(fault(rule.start.isEmpty() ? "start" : "end", QStringLiteral("标记文字为空")));
    if (!diagnostics.isEmpty())
        return {std::nullopt, diagnostics};
    return {CompiledRule{rule.part, [rule](const QString &text, Findings &) { return removeText(rule, text); }}, {}};
}

Compilation compileTidy(const TidyRule &rule)
{
    // The replacement for refused characters may not contain '/' or NUL, and it must survive
    // tidyText with a fixed TidyRule unchanged. Otherwise tidying would alter its own replacement.
    const bool unusable = rule.refusedWith.contains(u'/') || rule.refusedWith.contains(QChar())
                          || tidyText(TidyRule{true, Part::Stem, false, false, false, true, {}}, rule.refusedWith)
                                     != rule.refusedWith;
    // The check counts only when refused is set; an unusable refusedWith is kept while replacing
    // is off.
    if (rule.refused && unusable)
        return {std::nullopt, {fault("refusedWith", QStringLiteral("替代字符 \"%1\" 本身也是磁盘不接受的字符").arg(rule.refusedWith))}};
    return {CompiledRule{rule.part, [rule](const QString &text, Findings &) { return tidyText(rule, text); }}, {}};
}

Compilation compileTranslit(const TranslitRule &rule)
{
    // With no transliteration, its diagnostics are the whole result.
    TransliterationMade made = makeTransliteration(rule);
    if (!made.transliteration)
        return {std::nullopt, made.diagnostics};
    auto transliteration = made.transliteration;
    // This is the only transform that writes into findings.
    return {CompiledRule{rule.part, [transliteration](const QString &text, Findings &findings) {
                             return transliteration->apply(text, findings);
                         }},
            {}};
}

} // namespace

// The Compiler overloads match the Rule alternatives one for one, so std::visit picks the compiler
// for whichever kind the rule holds.
Compilation compile(const Rule &rule)
{
    struct Compiler {
        Compilation operator()(const ReplaceRule &r) const { return compileReplace(r); }
        Compilation operator()(const CaseRule &r) const { return compileCase(r); }
        Compilation operator()(const InsertRule &r) const { return compileInsert(r); }
        Compilation operator()(const RemoveRule &r) const { return compileRemove(r); }
        Compilation operator()(const TidyRule &r) const { return compileTidy(r); }
        Compilation operator()(const TranslitRule &r) const { return compileTranslit(r); }
    };
    return std::visit(Compiler{}, rule);
}

NameParts apply(const CompiledRule &rule, const NameParts &name, Findings &findings)
{
    switch (rule.part) {
    case Part::Stem:
        return {rule.transform(name.stem, findings), name.extension};
    case Part::Extension: {
        // The leading dot is removed first, so rules see "txt" and not ".txt".
        const QString before = name.extension.mid(name.extension.startsWith(u'.') ? 1 : 0);
        const QString text = rule.transform(before, findings);
        if (text == before) // "abc." keeps its dot
            return name;
        // A non-empty result gets its dot back ("txt" to upper gives ".TXT"). An empty result
        // drops the extension and its dot.
        return {name.stem, text.isEmpty() ? QString() : u'.' + text};
    }
    case Part::Name: {
        // The joined result is split again at its last '.'. "a.tar.gz" gives stem "a.tar" and
        // extension ".gz", and ".bashrc" (dot at 0) gives an empty stem and extension ".bashrc".
        const QString whole = rule.transform(name.stem + name.extension, findings);
        const qsizetype dot = whole.lastIndexOf(u'.');
        return dot < 0 ? NameParts{whole, {}} : NameParts{whole.left(dot), whole.mid(dot)};
    }
    }
    // Reached only for a part value outside the enum; the name is returned unchanged.
    return name;
}

} // namespace zorvane::rules
