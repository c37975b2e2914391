#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "naming/rules/rulestack.h"

#include <optional>
#include <vector>

// The batch mode's command line cut into steps, and the options of each step read and checked.
namespace zorvane::batch {

// A step of the command line and the arguments up to the next step.
struct Step {
    QByteArray name;
    QList<QByteArray> arguments;
};

// Bad arguments or unreadable input: ends the run with exit status 2.
struct UsageError {
    QString message;
};

// Nothing left to do (a list that found no file): ends the run with exit status 1.
struct NothingToDo {
    QString message;
};

// An argument as messages show it.
QString text(const QByteArray &argument);

// The words that start a step, global options included.
bool isStepWord(const QByteArray &argument);

// The step (or "sheet") that a word looks like a mistyping of; empty when none is close.
QByteArray likelyStep(const QByteArray &word);

// Reads the options of a step: flags, and options that take the next argument as their value.
class StepArguments
{
public:
    StepArguments(const Step &step, const QList<QByteArray> &flags, const QList<QByteArray> &valued,
                  const QList<QByteArray> &paired = {});

    bool flag(const char *name) const { return m_flags.contains(name); }
    std::optional<QByteArray> value(const char *name) const;
    // The two values of an option that takes two (remove --between A B).
    std::optional<std::pair<QByteArray, QByteArray>> pair(const char *name) const;
    // The option's value; a UsageError when it is missing.
    QByteArray required(const char *name) const;
    const QList<QByteArray> &positional() const { return m_positional; }
    // A UsageError when the step was given other arguments than its options.
    void noPositional() const;
    // The option's value as an integer, fallback when it is missing; a UsageError when it is no integer.
    int integer(const char *name, int fallback) const;

private:
    const Step &m_step;
    QList<QByteArray> m_flags;
    QHash<QByteArray, QByteArray> m_values;
    QHash<QByteArray, std::pair<QByteArray, QByteArray>> m_pairs;
    QList<QByteArray> m_positional;
};

// The options of a step, read by what that step takes.
StepArguments argumentsOf(const Step &step);

// Whether a step is a rename rule's (replace, case, ..., rules), and the rules it stands for.
bool isRuleStep(const QByteArray &name);
rules::RuleStack ruleStackOf(const Step &step);

// Cuts the command line into steps; global options become steps of their own where they stand.
std::vector<Step> parseSteps(int argc, char **argv);

// The column a sort step sorts by (its --by: old, new, ext or folder); a UsageError for another value.
int sortColumn(const StepArguments &args);
// The step of a number step (its --step, 1 when missing); a UsageError below 1.
int numberStep(const StepArguments &args);

// Every step's arguments are checked before the first step runs, so a mistake late in the chain
// never leaves the files half renamed; so is that a step which works on the list comes after one that
// loads it.
void checkArguments(const std::vector<Step> &steps);

} // namespace zorvane::batch
