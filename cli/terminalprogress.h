#pragma once

#include <QMutex>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zorvane::batch {

// How far a long batch step is, on standard error while it is a terminal, once the step has taken a
// second: "检查 12000/100000". A thread of its own redraws the line ten times a second from a count
// the step sets, so a step without a count of its own (filling the list, reading a sheet) still
// shows what it is doing, and reporting costs the step one atomic store.
class TerminalProgress
{
public:
    // total 0: the count alone, or the stage alone while nothing was counted.
    explicit TerminalProgress(const QString &stage, int total = 0);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    // Items done so far; cheap enough for every item.
    void operator()(int done) { m_done.store(done, std::memory_order_relaxed); }
    // A new stage of the step, counted from 0.
    void setStage(const QString &stage, int total = 0);
    // Ends the line, so that what the step prints next stands on a line of its own.
    void finish();

private:
    void drawLoop();
    void draw();

    QMutex m_stageLock;
    QString m_stage;
    int m_total = 0;
    std::atomic_int m_done{0};
    bool m_drawn = false;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_ended = false;
    std::thread m_drawer;
};

} // namespace zorvane::batch
