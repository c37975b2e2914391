/*
 * Finds grapheme cluster boundaries in UTF-16 offsets. A text whose units are all below U+0300 and
 * hold no CR takes a fast path with one boundary per unit; any other text goes through
 * QTextBoundaryFinder.
 */
#include "graphemes.h"

#include <QTextBoundaryFinder>

namespace zorvane {

namespace {

// Below U+0300 no character joins its neighbour into one cluster, except CR before LF.
bool isSimple(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x300 || c == u'\r')
            return false;
    }
    return true;
}

} // namespace

QList<int> graphemeBoundaries(const QString &text)
{
    QList<int> boundaries;
    if (isSimple(text)) {
        boundaries.reserve(text.size() + 1);
        for (int i = 0; i <= text.size(); ++i)
            boundaries.append(i);
        return boundaries;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The first pass records 0, and toNextBoundary returns -1 after the last boundary, which ends
    // the loop. For "ab" the result is 0, 1, 2.
    for (qsizetype p = 0; p >= 0; p = finder.toNextBoundary())
        boundaries.append(int(p));
    return boundaries;
}

bool isGraphemeBoundary(const QString &text, int position)
{
    if (position <= 0 || position >= text.size() || isSimple(text))
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

} // namespace zorvane
