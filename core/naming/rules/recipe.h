#pragma once

#include "rulestack.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A recipe ("配方") is a rule stack as a JSON file: {"format": "zorvane-recipe", "version": 1,
// "fromNewName": false, "rules": [{"type": "replace", "enabled": true, ...}, ...]}. The window and the
// batch mode read it through this one loader.
namespace zorvane::rules {

constexpr int recipeVersion = 1;

QByteArray recipeJson(const RuleStack &stack);

struct RecipeRead {
    std::optional<RuleStack> stack; // nothing when anything is wrong: a recipe is never half read
    QStringList problems;           // each naming its place ("rules[2].regex: 应为true 或 false")
};

RecipeRead readRecipe(const QByteArray &json);

} // namespace zorvane::rules
