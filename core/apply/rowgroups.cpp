/*
 * Tracks the rows moved as one during a run. The constructor makes one record per group number,
 * and addOperation counts each group's file operations and keeps the last one before any of them
 * run. start and settle then bracket every operation. When a group's count of operations left
 * reaches zero, its held outcomes go to the run through finishRow. A group's first failure takes
 * back the group's finished operations through GroupedRun.
 */
#include "rowgroups.h"

#include <algorithm>

namespace zorvane {

RowGroups::RowGroups(const std::vector<int> *groups, GroupedRun &run)
    : m_groups(groups)
    , m_run(run)
{
    if (!m_groups)
        return;
    // Group numbers size the table: groups {0, -1, 2} give three records, and rows reading -1 need
    // none.
    int count = 0;
    for (const int group : *m_groups)
        count = std::max(count, group + 1);
    m_groupRuns.resize(size_t(count));
}

int RowGroups::groupOf(int row) const
{
    // Rows past the vector's end, and a run with no groups, read as rows of their own.
    return m_groups && size_t(row) < m_groups->size() ? (*m_groups)[size_t(row)] : -1;
}

void RowGroups::addOperation(int row, int operation)
{
    if (const int group = groupOf(row); group >= 0) {
        ++m_groupRuns[size_t(group)].left;
        // Each call overwrites it, so once every operation is added it holds the group's last one.
        m_groupRuns[size_t(group)].lastOperation = operation;
    }
}

void RowGroups::failBeforeStart(int row)
{
    if (const int group = groupOf(row); group >= 0)
        m_groupRuns[size_t(group)].failed = true;
}

bool RowGroups::mayReplace(int row, int operation) const
{
    const int group = groupOf(row);
    return group < 0 || m_groupRuns[size_t(group)].lastOperation == operation;
}

bool RowGroups::start(int group)
{
    GroupRun &run = m_groupRuns[size_t(group)];
    if (!run.started) {
        run.started = true;
        // Counted once per group however many operations start; endGroup takes it back.
        ++m_openGroups;
    }
    return run.failed;
}

void RowGroups::settle(int group, int row, int operation, RowOutcome outcome, bool finishesRow)
{
    GroupRun &run = m_groupRuns[size_t(group)];
    // Only an operation that finishes its row can be taken back; a cycle's file stepping aside
    // holds no outcome unless it fails.
    if (outcome == RowOutcome::Success && finishesRow)
        run.done.push_back(operation);
    if (finishesRow || outcome != RowOutcome::Success)
        holdOutcome(run, row, outcome);
    // Only the first failure takes back; a later one in a failed group just holds its outcome.
    if (outcome != RowOutcome::Success && !run.failed)
        takeBack(run);
    if (--run.left == 0)
        endGroup(run);
}

void RowGroups::holdOutcome(GroupRun &run, int row, RowOutcome outcome)
{
    for (auto &held : run.rows) {
        if (held.first == row) {
            held.second = outcome;
            return;
        }
    }
    run.rows.emplace_back(row, outcome);
}

// A member failed: the members carried out go back, last first, and read a failure. One that
// cannot go back (its old name taken meanwhile) stays where it is and reads its success.
void RowGroups::takeBack(GroupRun &run)
{
    run.failed = true;
    for (auto it = run.done.rbegin(); it != run.done.rend(); ++it) {
        if (!m_run.undoOperation(*it))
            continue;
        m_run.markFailed(*it);
        holdOutcome(run, m_run.rowOfOperation(*it), RowOutcome::FailedDuplicate);
    }
    run.done.clear();
}

void RowGroups::endGroup(GroupRun &run)
{
    --m_openGroups;
    for (const auto &[row, outcome] : run.rows)
        m_run.finishRow(row, outcome);
    run.rows = {};
    run.done = {};
}

void RowGroups::abandonOpenGroups()
{
    for (GroupRun &run : m_groupRuns) {
        // Groups never started or already ended hold no open count.
        if (!run.started || run.left == 0)
            continue;
        takeBack(run);
        run.left = 0;
        endGroup(run);
    }
}

} // namespace zorvane
