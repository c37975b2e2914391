/*
 * Marks the grapheme clusters of the new name that are not kept from the old one. It builds a
 * longest-common-subsequence table over clusters, then walks both names forward and emits merged
 * UTF-16 spans of the new name.
 */
#include "namediff.h"

#include "graphemes.h"

#include <QStringView>

#include <vector>

namespace zorvane {

EscapeSpans changedSpans(const QString &before, const QString &after)
{
    const QList<int> a = graphemeBoundaries(before), b = graphemeBoundaries(after);
    const size_t n = size_t(a.size() - 1), m = size_t(b.size() - 1);
    const auto cluster = [](const QString &text, const QList<int> &bounds, size_t i) {
        return QStringView(text).mid(bounds[qsizetype(i)], bounds[qsizetype(i) + 1] - bounds[qsizetype(i)]);
    };
    // common[i][j]: the longest common sequence of the clusters from i on and from j on
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    // The table is filled from the ends backwards, so row i + 1 and column j + 1 are ready before
    // they are read. Row n and column m stay 0.
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;) {
            common[i][j] = cluster(before, a, i) == cluster(after, b, j) ? common[i + 1][j + 1] + 1
                                                                         : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    EscapeSpans spans;
    const auto mark = [&](size_t j) {
        const int start = b[qsizetype(j)], end = b[qsizetype(j) + 1];
        // Adjacent marked clusters grow one span instead of adding another.
        if (!spans.isEmpty() && spans.back().start + spans.back().length == start)
            spans.back().length += end - start;
        else
            spans.append({start, end - start});
    };
    size_t i = 0, j = 0;
    while (j < m) {
        if (i < n && cluster(before, a, i) == cluster(after, b, j)) {
            ++i;
            ++j;
        } else if (i < n && common[i + 1][j] >= common[i][j + 1]) {
            ++i;
        } else {
            mark(j++);
        }
    }
    return spans;
}

} // namespace zorvane
