#pragma once

#include <QByteArray>
#include <functional>

namespace zorvane::bench {

// A benchmark scenario: prints its figures and ends with its result line. Returns the exit code.
using ScenarioRun = std::function<int()>;

// Registers a scenario under its name; used through ZORVANE_BENCH_SCENARIO.
bool registerScenario(const char *name, ScenarioRun run);

// Wall-clock seconds of one call.
double secondsOf(const std::function<void()> &work);

// Runs a shell command line, returns its exit code.
int runShell(const QByteArray &commandLine);

} // namespace zorvane::bench

#define ZORVANE_BENCH_SCENARIO(name, function)                                                    \
    static const bool registered_##function = zorvane::bench::registerScenario(name, function)
