#pragma once

#include "rulestack.h"

#include <QString>
#include <QStringList>

#include <optional>

// Recipes saved by name in the program's configuration folder: ~/.config/Zorvane/recipes/NAME.json
// ($XDG_CONFIG_HOME/Zorvane/recipes/), one recipe file each.
namespace zorvane::rules {

QString recipeFolder();
// The saved recipes' names, sorted.
QStringList savedRecipes();
// Why a name cannot name a saved recipe (empty, '/', a leading '.'); nothing when it can.
std::optional<QString> recipeNameProblem(const QString &name);
// Saves (or replaces) a recipe; the reason on failure.
std::optional<QString> saveRecipe(const QString &name, const RuleStack &stack);
// A saved recipe, or why it cannot be read.
std::optional<RuleStack> loadRecipe(const QString &name, QString *problem);
bool deleteRecipe(const QString &name);

} // namespace zorvane::rules
