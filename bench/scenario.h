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

// A field of /proc/self/status in kilobytes ("VmHWM:"), or -1.
long statusKilobytes(const char *field);

// Resets the peak resident size to the current one, so that the next peak is this work's. Free
// memory goes back to the system first, or the work could reuse it unseen.
void resetPeakMemory();

// The load average over the last minute, as /proc/loadavg tells it ("2.31"): the machine is shared.
QByteArray loadAverage();

} // namespace zorvane::bench

#define ZORVANE_BENCH_SCENARIO(name, function)                                                    \
    static const bool registered_##function = zorvane::bench::registerScenario(name, function)
