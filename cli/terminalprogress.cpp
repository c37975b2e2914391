/*
 * Draws TerminalProgress's line from a thread that starts only when standard error is a terminal.
 * The step stores an atomic count, and setStage changes the label under m_stageLock. The thread
 * stays silent for a second, then redraws every 100 ms. It stops when finish sets m_ended and
 * wakes it; it then draws once more and is joined.
 */
#include "terminalprogress.h"

#include <chrono>
#include <utility>

#include <cerrno>
#include <unistd.h>

namespace zorvane::batch {

namespace {

constexpr auto showAfter = std::chrono::seconds(1);
constexpr auto redrawEvery = std::chrono::milliseconds(100);

void writeToTerminal(const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // Retries after an interrupt and goes on after a partial write; any other failure gives up
        // without a message.
        const ssize_t n = ::write(STDERR_FILENO, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

} // namespace

TerminalProgress::TerminalProgress(const QString &stage, int total)
    : m_stage(stage)
    , m_total(total)
{
    if (::isatty(STDERR_FILENO))
        m_drawer = std::thread([this] { drawLoop(); });
}

TerminalProgress::~TerminalProgress()
{
    finish();
}

void TerminalProgress::finish()
{
    // With no thread, or once an earlier finish joined it, the destructor's call does nothing.
    if (!m_drawer.joinable())
        return;
    {
        const std::lock_guard lock(m_wakeLock);
        m_ended = true;
    }
    m_wake.notify_one();
    m_drawer.join();
    // m_drawn is written by the drawer thread, so it is read only after join.
    if (std::exchange(m_drawn, false))
        writeToTerminal("\n");
}

void TerminalProgress::setStage(const QString &stage, int total)
{
    const QMutexLocker lock(&m_stageLock);
    m_stage = stage;
    m_total = total;
    m_done.store(0, std::memory_order_relaxed);
}

void TerminalProgress::drawLoop()
{
    std::unique_lock lock(m_wakeLock);
    // A step ending within showAfter leaves no line and needs no line end.
    if (m_wake.wait_for(lock, showAfter, [this] { return m_ended; }))
        return;
    do
        draw();
    while (!m_wake.wait_for(lock, redrawEvery, [this] { return m_ended; }));
    draw(); // the last count, so the line ends where the step did
}

void TerminalProgress::draw()
{
    QString line;
    {
        const QMutexLocker lock(&m_stageLock);
        const int done = m_done.load(std::memory_order_relaxed);
        line = m_total > 0 ? QStringLiteral("%1 %2/%3").arg(m_stage).arg(done).arg(m_total)
                : done > 0 ? QStringLiteral("%1 %2").arg(m_stage).arg(done)
                           : m_stage + QStringLiteral("…");
    }
    // Clears what a longer line before it left at the end.
    writeToTerminal("\r" + line.toUtf8() + "\x1b[K");
    m_drawn = true;
}

} // namespace zorvane::batch
