/*
 * Keeps recipes as one JSON file per name in recipeFolder, with the name plus ".json" as the file
 * name. Saving and deleting check the name with recipeNameProblem first. The content is written by
 * recipeJson and read back through readRecipe, so a loaded recipe is either whole or reported with
 * all its problems joined one per line.
 */
#include "recipestore.h"

#include "recipe.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace zorvane::rules {

namespace {

const QString suffix = QStringLiteral(".json");

QString recipePath(const QString &name)
{
    return recipeFolder() + u'/' + name + suffix;
}

} // namespace

QString recipeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Zorvane/recipes");
}

QStringList savedRecipes()
{
    QStringList names;
    // Only plain files matching "*.json" are listed, sorted by name, with the suffix cut off.
    for (const QString &file : QDir(recipeFolder()).entryList({u'*' + suffix}, QDir::Files, QDir::Name))
        names.append(file.chopped(suffix.size()));
    return names;
}

std::optional<QString> recipeNameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("配方名称为空");
    if (name.contains(u'/') || name.contains(QChar()) || name.startsWith(u'.'))
        return QStringLiteral("配方名称不能含 / 或以 . 开头");
    // The limit counts UTF-8 bytes together with ".json". A name of 83 Chinese characters takes
    // 249 bytes, plus 5 makes 254 and is allowed; 84 characters make 257 and are refused.
    if (name.toUtf8().size() + suffix.size() > 255)
        return QStringLiteral("配方名称过长");
    return std::nullopt;
}

std::optional<QString> saveRecipe(const QString &name, const RuleStack &stack)
{
    if (const std::optional<QString> problem = recipeNameProblem(name))
        return problem;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(recipeFolder()))
        return QStringLiteral("无法创建目录 %1").arg(recipeFolder());
    QSaveFile file(recipePath(name));
    // QSaveFile writes to a temporary file that commit puts in place, so a failed write leaves any
    // earlier recipe of that name as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(recipeJson(stack)) < 0 || !file.commit())
        return QStringLiteral("无法写入 %1: %2").arg(file.fileName(), file.errorString());
    return std::nullopt;
}

std::optional<RuleStack> loadRecipe(const QString &name, QString *problem)
{
    QFile file(recipePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("无法读取 %1: %2").arg(file.fileName(), file.errorString());
        return std::nullopt;
    }
    // Reads at most 16 << 20 bytes (16,777,216), and a longer file is cut off there.
    const RecipeRead read = readRecipe(file.read(16 << 20));
    // problem is written only on failure, so callers must pass a valid pointer.
    if (!read.stack)
        *problem = read.problems.join(u'\n');
    return read.stack;
}

bool deleteRecipe(const QString &name)
{
    // A name that recipeNameProblem refuses is never removed, and the call returns false for it.
    return !recipeNameProblem(name) && QFile::remove(recipePath(name));
}

} // namespace zorvane::rules
