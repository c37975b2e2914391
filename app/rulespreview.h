#pragma once

#include "list/cancel.h"
#include "naming/rules/rulestack.h"

#include <QObject>
#include <QThreadPool>

#include <memory>

namespace zorvane {

class FileTableModel;

// The rename rules' preview in the grid: each request plans the stack for the list on a thread of its
// own and shows the plan's new names once done. A newer request cancels an older one, so typing never
// waits for a plan nobody will see.
class RulesPreview : public QObject
{
    Q_OBJECT

public:
    explicit RulesPreview(FileTableModel *model, QObject *parent = nullptr);
    // Cancels what is being planned and ends the preview in the grid.
    ~RulesPreview() override;

    // Plans the stack; a stack with diagnostics shows no preview.
    void request(const rules::RuleStack &stack);

signals:
    // A plan now shown in the grid: its counts.
    void planned(int changed, int unchanged, int problems);

private:
    FileTableModel *m_model;
    QThreadPool m_pool;
    std::shared_ptr<CancelFlag> m_cancel;
    quint64 m_generation = 0;
};

} // namespace zorvane
