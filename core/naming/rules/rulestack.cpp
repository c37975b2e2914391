/*
 * Turns a rule stack into a plan for the whole list and then into the list itself. compileStack
 * keeps the enabled rules that compile, along with their diagnostics. planRules runs each row's
 * starting name through applyStack and gives the row an outcome. takePlan writes the result into
 * the table. Planning only reads the table, but takePlan matches plan rows to table rows by index,
 * so it must get a plan made for that same table.
 */
#include "rulestack.h"

#include "list/displayname.h"

namespace zorvane::rules {

CompiledStack compileStack(const RuleStack &stack)
{
    CompiledStack compiled;
    compiled.fromNewName = stack.fromNewName;
    for (int i = 0; i < stack.rules.size(); ++i) {
        // The diagnostic records i, the rule's place in the full stack with disabled rules
        // counted, so it points at the rule the user sees.
        if (!isEnabled(stack.rules[i]))
            continue;
        Compilation c = compile(stack.rules[i]);
        for (const Diagnostic &d : c.diagnostics)
            compiled.diagnostics.append({i, d});
        // A rule that fails to compile is left out of the compiled rules, but its diagnostics are
        // kept.
        if (c.rule)
            compiled.rules.push_back(std::move(*c.rule));
    }
    return compiled;
}

NameParts applyStack(const CompiledStack &stack, const NameParts &name, Findings &findings)
{
    NameParts result = name;
    for (const CompiledRule &rule : stack.rules)
        result = apply(rule, result, findings);
    return result;
}

NameParts startingName(const FileTable &table, int row, bool fromNewName, bool *isText)
{
    QByteArrayView stem = table.cellView(ColOldName, row);
    QByteArrayView extension = table.cellView(ColExtension, row);
    // An empty new-name cell means no new name was set, so the old stem stays; the extension comes
    // from the target only when the row has a new extension.
    if (fromNewName && !table.cellView(ColNewName, row).isEmpty())
        stem = table.cellView(ColNewName, row);
    if (fromNewName && table.newExtension(row))
        extension = table.targetExtension(row);
    // The check runs on the raw bytes, because fromUtf8 would quietly replace bytes it cannot
    // decode.
    if (isText)
        *isText = isValidUtf8(stem) && isValidUtf8(extension);
    return {QString::fromUtf8(stem), QString::fromUtf8(extension)};
}

namespace {

PreviewRow planRow(const FileTable &table, int row, const CompiledStack &stack, QString &polyphones)
{
    PreviewRow plan;
    bool isText = true;
    const NameParts start = startingName(table, row, stack.fromNewName, &isText);
    if (!isText) {
        plan.outcome = RowOutcome::NameNotUtf8;
        return plan;
    }
    Findings findings;
    const NameParts result = applyStack(stack, start, findings);
    // With both parts empty there is nothing to name the file, and plan.newName stays empty.
    if (result.stem.isEmpty() && result.extension.isEmpty()) {
        plan.outcome = RowOutcome::RuleResultEmpty;
        return plan;
    }
    plan.newName = result.stem.toUtf8();
    const QByteArray extension = result.extension.toUtf8();
    // The result is compared with the old extension cell even when the row started from a new
    // extension, so a stack that restores the old extension leaves no new extension.
    if (extension != table.cellView(ColExtension, row))
        plan.newExtension = extension;
    polyphones = findings.polyphones;
    if (!polyphones.isEmpty())
        plan.outcome = RowOutcome::Polyphone;
    return plan;
}

} // namespace

RulePlan planRules(const FileTable &table, const CompiledStack &stack, const CancelFlag *cancel)
{
    RulePlan plan;
    plan.rows.reserve(size_t(table.rowCount()));
    for (int row = 0; row < table.rowCount(); ++row) {
        // The cancel flag is checked on rows 0, 256, 512 and so on, not on every row.
        if ((row & 255) == 0)
            throwIfCancelled(cancel);
        QString polyphones;
        PreviewRow rowPlan = planRow(table, row, stack, polyphones);
        if (!polyphones.isEmpty())
            plan.polyphones.insert(row, polyphones);
        // Polyphone rows count both as problems and as changed or unchanged; empty-result and
        // non-UTF-8 rows count only as problems.
        const bool named = rowPlan.outcome == RowOutcome::None || rowPlan.outcome == RowOutcome::Polyphone;
        if (rowPlan.outcome != RowOutcome::None)
            ++plan.problems;
        if (named && (rowPlan.newName != table.cellView(ColOldName, row) || rowPlan.newExtension))
            ++plan.changed;
        else if (named)
            ++plan.unchanged;
        plan.rows.push_back(std::move(rowPlan));
    }
    return plan;
}

void takePlan(FileTable &table, const RulePlan &plan)
{
    for (int row = 0; row < table.rowCount() && row < int(plan.rows.size()); ++row) {
        const PreviewRow &rowPlan = plan.rows[size_t(row)];
        // The row's cells stay as they were; only its outcome is recorded.
        if (rowPlan.outcome == RowOutcome::NameNotUtf8) {
            table.setOutcome(row, rowPlan.outcome);
            continue;
        }
        table.setCell(ColNewName, row, rowPlan.newName);
        table.setNewExtension(row, rowPlan.newExtension);
        table.setOutcome(row, rowPlan.outcome);
    }
}

QString planSummary(const RulePlan &plan)
{
    return QStringLiteral("%1 个改名, %2 个不变, %3 个有问题").arg(plan.changed).arg(plan.unchanged).arg(plan.problems);
}

} // namespace zorvane::rules
