#pragma once

#include "rule.h"

#include <QString>

// Insert, remove and tidy: edits that count user-perceived characters (grapheme clusters), so the
// result never holds half of one.
namespace zorvane::rules {

QString insertText(const InsertRule &rule, const QString &text);
QString removeText(const RemoveRule &rule, const QString &text);
QString tidyText(const TidyRule &rule, const QString &text);

} // namespace zorvane::rules
