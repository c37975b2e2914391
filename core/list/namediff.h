#pragma once

#include "displayname.h"

#include <QString>

// Where a new name differs from the old one, by grapheme cluster, for the preview's marks.
namespace zorvane {

// The stretches of `after` (UTF-16 offsets, whole grapheme clusters) that are not kept from `before`:
// what the rules inserted or changed, by the longest common sequence of clusters.
EscapeSpans changedSpans(const QString &before, const QString &after);

} // namespace zorvane
