#pragma once

#include "rule.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

// The replacement text of a regular-expression replace, parsed once: $0, $1 ... $99, ${1}0, ${name},
// $$ for a dollar, \\ for a backslash, and the case switches \U ... \E, \L ... \E, \u, \l.
namespace zorvane::rules {

struct ReplacementPiece {
    enum class Kind : quint8 { Text, Group, Upper, Lower, EndCase, UpperNext, LowerNext };
    Kind kind = Kind::Text;
    QString text; // Text
    int group = 0; // Group: its number (a name is looked up when parsed)
};

struct ParsedReplacement {
    QList<ReplacementPiece> pieces;
    // A reference to a group the expression does not have, or a '$' that starts nothing, at its place
    // in the replacement (field "with").
    QList<Diagnostic> diagnostics;
};

ParsedReplacement parseReplacement(const QString &replacement, const QRegularExpression &expression);

// The replacement of one match; a group that took no part in the match gives nothing.
QString expandReplacement(const QList<ReplacementPiece> &pieces, const QRegularExpressionMatch &match);

} // namespace zorvane::rules
