#pragma once

#include "list/filetable.h"

#include <utility>
#include <vector>

namespace zorvane {

// What the rows moved as one ask of the run they are part of.
class GroupedRun
{
public:
    // Takes a carried out operation back; false when it cannot go back (its old name taken meanwhile).
    virtual bool undoOperation(int operation) = 0;
    // The row an operation is made for.
    virtual int rowOfOperation(int operation) const = 0;
    // Writes down that an operation did not (or no longer does) stand.
    virtual void markFailed(int operation) = 0;
    virtual void finishRow(int row, RowOutcome outcome) = 0;

protected:
    ~GroupedRun() = default;
};

// Rows moved as one (ApplyOptions::groups): their operations run as usual, and each group keeps
// what it has done so that a failed member takes the others back.
class RowGroups
{
public:
    // groups: per row its group number (>= 0), or -1 for a row of its own; none at all is no groups.
    RowGroups(const std::vector<int> *groups, GroupedRun &run);

    int groupOf(int row) const;
    // The run's operations of grouped rows, in the order the run performs them.
    void addOperation(int row, int operation);
    // A row that fails before any file operation keeps its whole group from starting.
    void failBeforeStart(int row);
    // Copy mode: only the group's last operation may replace a file, so that going back never needs
    // a replaced file.
    bool mayReplace(int row, int operation) const;

    // The group's next operation is about to run; true when the group has failed already, so that
    // the operation is not made.
    bool start(int group);
    // The operation of row ended with outcome (finishesRow: false for a cycle's file stepping aside).
    // A failure takes back the group's members carried out; the group's rows finish with its last.
    void settle(int group, int row, int operation, RowOutcome outcome, bool finishesRow);

    // Groups under way, which a cancel waits for.
    int openCount() const { return m_openGroups; }
    // The journal failed between two batches: groups under way go back before the run ends.
    void abandonOpenGroups();

private:
    struct GroupRun {
        int left = 0;            // file operations not yet performed
        int lastOperation = -1;  // copy mode: the only one that may replace a file
        bool started = false;
        bool failed = false;
        std::vector<int> done;   // operations carried out that finish a row
        std::vector<std::pair<int, RowOutcome>> rows; // outcomes waiting for the group's end
    };

    static void holdOutcome(GroupRun &run, int row, RowOutcome outcome);
    void takeBack(GroupRun &run);
    void endGroup(GroupRun &run);

    const std::vector<int> *m_groups;
    GroupedRun &m_run;
    std::vector<GroupRun> m_groupRuns;
    int m_openGroups = 0;
};

} // namespace zorvane
