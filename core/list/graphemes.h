#pragma once

#include <QList>
#include <QString>

// Positions in a text that fall between user-perceived characters (grapheme clusters), so that
// counting, inserting and removing never splits 👍🏽, an NFD é or a CR LF.
namespace zorvane {

// The boundaries of the text's grapheme clusters in UTF-16 units: 0, ..., text.size().
QList<int> graphemeBoundaries(const QString &text);

// Whether a position in the text falls between two grapheme clusters.
bool isGraphemeBoundary(const QString &text, int position);

} // namespace zorvane
