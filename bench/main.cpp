/*
 * Runs one benchmark scenario named on the command line and holds the helpers the scenarios share.
 * registerScenario files each run under its name in one map. main starts a QApplication, looks up
 * its single argument in that map and returns what the run returns. With no match it lists every
 * registered name.
 */
#include "scenario.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <string>

namespace zorvane::bench {

namespace {

std::map<std::string, ScenarioRun> &scenarios()
{
    // A function-local static is built on its first call, so registering from another file's
    // static initializer finds the map ready.
    static std::map<std::string, ScenarioRun> all;
    return all;
}

} // namespace

bool registerScenario(const char *name, ScenarioRun run)
{
    // A second run under the same name replaces the first. The function always returns true.
    scenarios()[name] = std::move(run);
    return true;
}

double secondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    // Wall-clock time, unlike a processor-time clock: 1,500,000 ns elapsed gives 0.0015.
    return double(timer.nsecsElapsed()) / 1e9;
}

int runShell(const QByteArray &commandLine)
{
    // Returns std::system's raw status, so any failure, including a missing shell, is nonzero.
    return std::system(commandLine.constData());
}

long statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // This is a prefix match on the first line that has it. For "VmHWM:" and the line "VmHWM:
        // 20480 kB" the result is 20480. A file that cannot be read, or a missing field, gives -1.
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void resetPeakMemory()
{
    ::malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').first() : QByteArray("?");
}

} // namespace zorvane::bench

int main(int argc, char *argv[])
{
    using namespace zorvane::bench;
    // A caller's own platform choice wins; otherwise the widgets need no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto found = argc == 2 ? scenarios().find(argv[1]) : scenarios().end();
    if (found == scenarios().end()) {
        std::fprintf(stderr, "usage: zorvane_bench SCENARIO\nscenarios:");
        for (const auto &entry : scenarios())
            std::fprintf(stderr, " %s", entry.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    return found->second();
}
