#pragma once

#include "batchargs.h"

#include "naming/rules/rulestack.h"

// The batch steps of the rename rules (replace, case, insert, remove, tidy, translit, rules): each
// reads its options into the rule value the window's dialog and a recipe hold.
namespace zorvane::batch {

// The rules a rule step's options describe, as a stack: one rule, or a recipe's (rules --recipe).
// A UsageError for a value no rule takes, or a rule that does not compile (naming its option and place).
rules::RuleStack ruleStackOfReplace(const StepArguments &args);
rules::RuleStack ruleStackOfCase(const StepArguments &args);
rules::RuleStack ruleStackOfInsert(const StepArguments &args);
rules::RuleStack ruleStackOfRemove(const StepArguments &args);
rules::RuleStack ruleStackOfTidy(const StepArguments &args);
rules::RuleStack ruleStackOfTranslit(const StepArguments &args);
rules::RuleStack ruleStackOfRecipe(const StepArguments &args);

// A UsageError naming the step, the option and the place of the first fault of the stack's rules.
void checkRuleStack(const QByteArray &step, const rules::RuleStack &stack);

} // namespace zorvane::batch
