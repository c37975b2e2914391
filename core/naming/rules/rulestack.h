#pragma once

#include "compiledrule.h"
#include "rule.h"

#include "list/cancel.h"
#include "list/filetable.h"
#include "list/filetablemodel.h"

#include <QHash>

#include <QList>

#include <optional>
#include <vector>

// A stack of rules over the list: each row's name goes through the enabled rules in order. The plan
// is computed apart from the list (the window's preview computes it on another thread) and written
// into the list only when the user takes it.
namespace zorvane::rules {

// The stack as the window's dialog and a recipe hold it.
struct RuleStack {
    QList<Rule> rules;
    bool fromNewName = false; // start from the row's current new name (and new extension), if any
    friend bool operator==(const RuleStack &, const RuleStack &) = default;
};

// A rule's diagnostic, with the place of the rule in the stack.
struct StackDiagnostic {
    int rule = 0;
    Diagnostic diagnostic;
};

struct CompiledStack {
    std::vector<CompiledRule> rules; // the enabled rules
    bool fromNewName = false;
    QList<StackDiagnostic> diagnostics; // of enabled rules; a stack with any is not applied
};

CompiledStack compileStack(const RuleStack &stack);

// A name through every rule of the stack.
NameParts applyStack(const CompiledStack &stack, const NameParts &name, Findings &findings);

// What the stack gives each row: its new name, its new extension (nothing when the extension stays),
// and an outcome: None, or RuleResultEmpty (no name left; the new name is empty), NameNotUtf8 (the
// rules cannot read the name; nothing changes) or Polyphone (named, but worth a look).
struct RulePlan {
    Preview rows;
    QHash<int, QString> polyphones; // by row: the characters of more than one reading
    int changed = 0;   // rows whose file name the plan changes
    int unchanged = 0;
    int problems = 0;  // rows with an outcome
};

// The plan for every row of the table; stops with WorkCancelled when cancel is set.
RulePlan planRules(const FileTable &table, const CompiledStack &stack, const CancelFlag *cancel = nullptr);

// The name a row starts from: its old name, or with fromNewName its new one where it has one.
NameParts startingName(const FileTable &table, int row, bool fromNewName, bool *isText = nullptr);

// Writes a plan made for this table into its new-name and new-extension cells and its outcomes.
void takePlan(FileTable &table, const RulePlan &plan);

// "N 个改名, M 个不变, K 个有问题"
QString planSummary(const RulePlan &plan);

} // namespace zorvane::rules
