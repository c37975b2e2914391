#pragma once

#include "rule.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A rule made ready to apply: its expression built and its replacement parsed once, then applied to
// any number of names without a further check.
namespace zorvane::rules {

// A file name in the two parts rules work on. The extension keeps its dot ("" when the name has none),
// as the list's extension column holds it.
struct NameParts {
    QString stem;
    QString extension;
    friend bool operator==(const NameParts &, const NameParts &) = default;
};

// What applying rules noticed about a name besides its new form.
struct Findings {
    // Chinese characters a transliteration read one way although they have more than one reading.
    QString polyphones;
};

struct CompiledRule {
    Part part = Part::Stem;
    // The rule's work on the text of its part. Pure, and safe to call from several threads at once.
    std::function<QString(const QString &text, Findings &findings)> transform;
};

struct Compilation {
    std::optional<CompiledRule> rule; // nothing when there are diagnostics
    QList<Diagnostic> diagnostics;
};

Compilation compile(const Rule &rule);

// The name after the rule: its part transformed; a whole name's result is split again at its last '.'.
// An extension whose text becomes empty is removed with its dot.
NameParts apply(const CompiledRule &rule, const NameParts &name, Findings &findings);

} // namespace zorvane::rules
