/*
 * Carries out the insert, remove and tidy rules on one part of a name. Insert and remove place
 * their edits on grapheme-cluster boundaries from graphemeBoundaries, and a text anchor counts
 * only where it both starts and ends on such a boundary. Tidy works on code points in two passes:
 * first it drops or replaces characters, then it collapses and trims blanks.
 */
#include "textedits.h"

#include "list/graphemes.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace zorvane::rules {

namespace {

// The UTF-16 offset after n grapheme clusters, counted from the start or the end; past either end
// means that end.
int offsetOf(const QList<int> &boundaries, int n, bool fromEnd)
{
    // boundaries holds 0, each inner boundary and the end, so it has one more entry than there are
    // clusters: for "ab" it is [0, 1, 2]; n 1 counted from the end gives index 1, which is offset
    // 1, and n 5 clamps to index 2.
    const int clusters = int(boundaries.size()) - 1;
    const int index = std::clamp(fromEnd ? clusters - n : n, 0, clusters);
    return boundaries[index];
}

// The first place the needle stands on cluster boundaries at both ends, from `from` on; -1 if none.
int findWhole(const QString &text, const QString &needle, int from = 0)
{
    // After each hit the search resumes one unit later, so overlapping candidates are tried too; a
    // hit that starts or ends inside a cluster, such as before a combining mark, is skipped.
    for (qsizetype at = text.indexOf(needle, from); at >= 0; at = text.indexOf(needle, at + 1)) {
        if (isGraphemeBoundary(text, int(at)) && isGraphemeBoundary(text, int(at + needle.size())))
            return int(at);
    }
    return -1;
}

bool isBlank(char32_t c)
{
    return u_isUWhiteSpace(UChar32(c)) || c == U'\t';
}

bool isNoBreakSpace(char32_t c)
{
    return c == 0x00A0 || c == 0x2007 || c == 0x202F;
}

bool isPictographic(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC);
}

// Zero-width space, word joiner, byte-order mark; a zero-width joiner too, except between two parts
// of an emoji sequence (👨‍👩‍👧), where it is part of the character.
bool isInvisible(const QList<uint> &points, qsizetype i)
{
    const char32_t c = points[i];
    if (c == 0x200B || c == 0x2060 || c == 0xFEFF)
        return true;
    if (c != 0x200D)
        return false;
    // A variation selector U+FE0F just before the joiner also counts as the emoji side, as long as
    // it is not the first code point.
    const bool emojiBefore = i > 0 && (isPictographic(points[i - 1]) || (points[i - 1] == 0xFE0F && i > 1));
    const bool emojiAfter = i + 1 < points.size() && isPictographic(points[i + 1]);
    return !(emojiBefore && emojiAfter);
}

// What a Windows or exFAT disk refuses in a name, beside '/' and NUL which no name holds.
bool isRefused(char32_t c)
{
    return c < 0x20 || c == 0x7F || QStringView(u"\\:*?\"<>|").contains(QChar(char16_t(c)));
}

} // namespace

QString insertText(const InsertRule &rule, const QString &text)
{
    int at = -1;
    switch (rule.where) {
    case InsertRule::Where::At:
        at = offsetOf(graphemeBoundaries(text), rule.position, rule.fromEnd);
        break;
    case InsertRule::Where::Before:
    case InsertRule::Where::After: {
        // An empty anchor matches nothing, and an anchor that is not found leaves at at -1, so the
        // text comes back unchanged.
        const int found = rule.anchor.isEmpty() ? -1 : findWhole(text, rule.anchor);
        if (found >= 0)
            at = rule.where == InsertRule::Where::Before ? found : found + int(rule.anchor.size());
        break;
    }
    }
    return at < 0 ? text : QString(text).insert(at, rule.text);
}

QString removeText(const RemoveRule &rule, const QString &text)
{
    if (rule.what == RemoveRule::What::Between) {
        const int start = rule.start.isEmpty() ? -1 : findWhole(text, rule.start);
        if (start < 0)
            return text;
        const int inside = start + int(rule.start.size());
        // The end marker is searched for only after the start marker, and neither marker is
        // removed: with [ and ], "a[b]c" becomes "a[]c".
        const int end = rule.end.isEmpty() ? -1 : findWhole(text, rule.end, inside);
        return end < 0 ? text : QString(text).remove(inside, end - inside);
    }
    const QList<int> boundaries = graphemeBoundaries(text);
    int from = 0, to = 0;
    switch (rule.what) {
    case RemoveRule::What::First:
        to = offsetOf(boundaries, rule.count, false);
        break;
    case RemoveRule::What::Last:
        from = offsetOf(boundaries, rule.count, true);
        to = int(text.size());
        break;
    case RemoveRule::What::Range:
        // from counts from 1, and anything below 1 is treated as 1; Range 2 to 3 on "abcd" removes
        // offsets 1 to 3 and leaves "ad".
        from = offsetOf(boundaries, std::max(rule.from, 1) - 1, false);
        to = offsetOf(boundaries, rule.to, false);
        break;
    case RemoveRule::What::Between:
        break;
    }
    // A reversed range, a count of zero or an empty text removes nothing.
    return to > from ? QString(text).remove(from, to - from) : text;
}

QString tidyText(const TidyRule &rule, const QString &text)
{
    const QList<uint> points = text.toUcs4();
    QList<uint> kept;
    kept.reserve(points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        // Invisible characters are handled first, so a dropped character never reaches the
        // branches below.
        if (rule.invisible && isInvisible(points, i))
            continue;
        if (rule.invisible && isNoBreakSpace(c)) {
            kept.append(u' ');
        } else if (rule.refused && c == U'\t') {
            kept.append(u' '); // a blank a disk takes
        } else if (rule.refused && isRefused(c)) {
            // refusedWith can be several characters, or empty, in which case the refused character
            // is simply deleted.
            for (const uint r : rule.refusedWith.toUcs4())
                kept.append(r);
        } else {
            kept.append(c);
        }
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const char32_t c = kept[i];
        // Any run of blanks becomes one space; when refused is off, tabs are included in the run.
        if (rule.collapse && isBlank(c)) {
            while (i + 1 < kept.size() && isBlank(kept[i + 1]))
                ++i;
            out += u' ';
            continue;
        }
        out += QString::fromUcs4(&c, 1);
    }
    if (!rule.trim)
        return out;
    qsizetype first = 0, last = out.size();
    // Trimming runs after collapsing, so at each end there is at most one blank left to remove.
    while (first < last && isBlank(out[first].unicode()))
        ++first;
    while (last > first && isBlank(out[last - 1].unicode()))
        --last;
    return out.mid(first, last - first);
}

} // namespace zorvane::rules
