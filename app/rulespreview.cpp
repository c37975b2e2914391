/*
 * Plans the rename rules for the grid's preview on a one-thread pool and hands each finished plan
 * to the model on this object's thread. Each request cancels the previous plan's flag and raises
 * m_generation; a finished plan is shown only while its generation is still the newest, so one
 * that finished before its cancel was seen is dropped.
 */
#include "rulespreview.h"

#include "list/filetablemodel.h"

namespace zorvane {

RulesPreview::RulesPreview(FileTableModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    // One thread: a cancelled plan and its successor run one after the other, never side by side.
    m_pool.setMaxThreadCount(1);
}

RulesPreview::~RulesPreview()
{
    if (m_cancel)
        m_cancel->store(true);
    // The destructor waits for the worker before clearing the preview, so no plan is still reading
    // the model.
    m_pool.waitForDone();
    m_model->setPreview(nullptr);
}

void RulesPreview::request(const rules::RuleStack &stack)
{
    if (m_cancel)
        m_cancel->store(true);
    // The generation rises even for a stack that is refused below, so a plan still running for the
    // old stack is not shown.
    const quint64 generation = ++m_generation;
    rules::CompiledStack compiled = rules::compileStack(stack);
    if (!compiled.diagnostics.isEmpty() || compiled.rules.empty()) {
        m_model->setPreview(nullptr);
        return;
    }
    auto cancel = std::make_shared<CancelFlag>(false);
    m_cancel = cancel;
    // A copy shares the rows' texts: cheap here, and the list may change only after the dialog closed.
    m_pool.start([this, table = FileTable(m_model->table()), compiled = std::move(compiled), cancel, generation] {
        // A cancelled plan ends in WorkCancelled, which is caught here so nothing is shown.
        try {
            rules::RulePlan plan = rules::planRules(table, compiled, cancel.get());
            auto rows = std::make_shared<const Preview>(std::move(plan.rows));
            QMetaObject::invokeMethod(this, [this, rows, generation, plan] {
                if (generation != m_generation)
                    return;
                m_model->setPreview(rows);
                emit planned(plan.changed, plan.unchanged, plan.problems);
            }, Qt::QueuedConnection);
        } catch (const WorkCancelled &) {
        }
    });
}

} // namespace zorvane
