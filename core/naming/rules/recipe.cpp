/*
 * Writes a RuleStack as an indented JSON recipe and reads one back. readRecipe checks in a fixed
 * order: JSON syntax, the format marker, then the version. Each of these stops reading at once
 * with a single problem. After them it goes on collecting every problem it finds: unknown keys,
 * values of the wrong kind, and each rule's diagnostics with the rule's place in front. It returns
 * the stack only when no problem was found.
 */
#include "recipe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zorvane::rules {

namespace {

const QString formatName = QStringLiteral("zorvane-recipe");

// Gives "rules[2].find: ..." for example; diagnosticText adds the character position when the
// diagnostic has one.
QString problemText(const QString &place, const Diagnostic &d)
{
    return QStringLiteral("%1.%2: %3").arg(place, d.field, diagnosticText(d));
}

} // namespace

QByteArray recipeJson(const RuleStack &stack)
{
    QJsonArray rules;
    for (const Rule &rule : stack.rules)
        rules.append(ruleToJson(rule));
    const QJsonObject recipe{{QStringLiteral("format"), formatName},
                             {QStringLiteral("version"), recipeVersion},
                             {QStringLiteral("fromNewName"), stack.fromNewName},
                             {QStringLiteral("rules"), rules}};
    return QJsonDocument(recipe).toJson(QJsonDocument::Indented);
}

RecipeRead readRecipe(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return {std::nullopt, {QStringLiteral("不是有效的 JSON (第 %1 个字节处: %2)").arg(error.offset + 1).arg(error.errorString())}};
    const QJsonObject recipe = document.object();
    if (!document.isObject() || recipe.value(QStringLiteral("format")).toString() != formatName)
        return {std::nullopt, {QStringLiteral("不是 Zorvane 的配方文件 (缺少 \"format\": \"%1\")").arg(formatName)}};
    // The version first: a newer recipe may mean something else by the keys it shares with this one.
    const QJsonValue version = recipe.value(QStringLiteral("version"));
    // The version must be a JSON number, at least 1 and whole. 1.5 fails because toInt gives 0 for
    // it, and "1" as a string fails isDouble.
    if (!version.isDouble() || version.toDouble() < 1 || version.toDouble() != double(version.toInt()))
        return {std::nullopt, {QStringLiteral("version: 应为正整数")}};
    if (version.toInt() > recipeVersion)
        return {std::nullopt, {QStringLiteral("配方的格式版本 %1 比本程序能读的版本 %2 新, 请先更新 Zorvane")
                                       .arg(version.toInt())
                                       .arg(recipeVersion)}};
    RecipeRead read;
    RuleStack stack;
    // Unknown top-level keys are recorded, but reading continues so that every problem is reported
    // together.
    for (auto it = recipe.begin(); it != recipe.end(); ++it) {
        static const QStringList known = {QStringLiteral("format"), QStringLiteral("version"),
                                          QStringLiteral("fromNewName"), QStringLiteral("rules")};
        if (!known.contains(it.key()))
            read.problems.append(QStringLiteral("%1: 未知的设置").arg(it.key()));
    }
    const QJsonValue fromNewName = recipe.value(QStringLiteral("fromNewName"));
    if (!fromNewName.isUndefined() && !fromNewName.isBool())
        read.problems.append(QStringLiteral("fromNewName: 应为 true 或 false"));
    // A missing fromNewName reads as false.
    stack.fromNewName = fromNewName.toBool();
    const QJsonValue rules = recipe.value(QStringLiteral("rules"));
    if (!rules.isArray())
        read.problems.append(QStringLiteral("rules: 应为规则的列表"));
    // A non-array gives an empty list here, so its problem is the only one recorded for rules.
    const QJsonArray list = rules.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString place = QStringLiteral("rules[%1]").arg(i);
        if (!list[i].isObject()) {
            read.problems.append(QStringLiteral("%1: 应为对象").arg(place));
            continue;
        }
        QList<Diagnostic> diagnostics;
        const std::optional<Rule> rule = ruleFromJson(list[i].toObject(), diagnostics);
        for (const Diagnostic &d : diagnostics)
            read.problems.append(problemText(place, d));
        // A rule returned with diagnostics is still added, but the stack is kept only when
        // problems stays empty.
        if (rule)
            stack.rules.append(*rule);
    }
    if (read.problems.isEmpty())
        read.stack = stack;
    return read;
}

} // namespace zorvane::rules
