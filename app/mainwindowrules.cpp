// The rename rules' command: the dialog with the stack, the preview in the grid meanwhile, the plan
// taken into the list on "确定".
#include "mainwindow.h"

#include "rulespreview.h"

#include "ruleRename.h"

#include "list/filetablemodel.h"

#include <QLabel>

namespace zorvane {

void TfrmMain::actRulesExecute()
{
    TfrmRuleRename dialog(this);
    dialog.setStack(m_ruleStack);
    RulesPreview preview(m_model);
    connect(&dialog, &TfrmRuleRename::stackChanged, &preview, [&] { preview.request(dialog.stack()); });
    connect(&preview, &RulesPreview::planned, &dialog, [&](int changed, int unchanged, int problems) {
        const QString counts = tr("%1 个改名, %2 个不变, %3 个有问题").arg(changed).arg(unchanged).arg(problems);
        dialog.setStatus(counts);
        sbInfo->setText(counts);
    });
    preview.request(dialog.stack());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    m_ruleStack = dialog.stack();
    if (!accepted)
        return;
    const rules::CompiledStack stack = rules::compileStack(m_ruleStack);
    rules::RulePlan plan;
    changeInBackground(tr("规则改名"), ColNewName, ColResult, [&](FileTable &table, LongWork::Control &control) {
        plan = rules::planRules(table, stack, control.cancelFlag());
        rules::takePlan(table, plan);
    });
    sbInfo->setText(tr("规则改名: %1").arg(rules::planSummary(plan)));
}

} // namespace zorvane
