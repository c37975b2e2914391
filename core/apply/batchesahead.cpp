/*
 * Cuts a run into batches that grow in size and makes them ready in order, either on a worker
 * thread running prepareAll or, without one, lazily inside waitFor on the caller's thread.
 * Progress lives in m_ready, m_failed, m_stopping and m_finished, guarded by m_mutex and announced
 * through m_changed; stop joins the worker.
 */
#include "batchesahead.h"

#include <algorithm>

namespace zorvane {

std::vector<std::pair<size_t, size_t>> doublingBatches(size_t count, size_t firstSize, size_t largestSize)
{
    std::vector<std::pair<size_t, size_t>> batches;
    // With count 10, firstSize 2, largestSize 4 this yields [0,2), [2,6), [6,10); the last batch
    // is clipped to count.
    for (size_t from = 0, size = firstSize; from < count; from += size, size = std::min(size * 2, largestSize))
        batches.emplace_back(from, std::min(from + size, count));
    return batches;
}

BatchesAhead::BatchesAhead(std::vector<std::pair<size_t, size_t>> batches, Prepare prepare, bool onOwnThread)
    : m_batches(std::move(batches))
    , m_prepare(std::move(prepare))
{
    if (onOwnThread && !m_batches.empty())
        m_thread = std::thread([this] { prepareAll(); });
}

BatchesAhead::~BatchesAhead()
{
    stop();
}

bool BatchesAhead::prepareOne(size_t index)
{
    try {
        return m_prepare(m_batches[index].first, m_batches[index].second);
    } catch (...) {
        return false;
    }
}

void BatchesAhead::prepareAll()
{
    for (size_t index = 0; index < m_batches.size(); ++index) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping)
                break;
        }
        // Preparing runs unlocked so that waitFor is not blocked during the disk work.
        const bool ready = prepareOne(index);
        const std::lock_guard lock(m_mutex);
        if (!ready) {
            m_failed = true;
            break;
        }
        m_ready = index + 1;
        m_changed.notify_all();
    }
    const std::lock_guard lock(m_mutex);
    // Set on every exit, including failure and stop, so that waiters beyond the last ready batch
    // wake and get false.
    m_finished = true;
    m_changed.notify_all();
}

bool BatchesAhead::waitFor(size_t index)
{
    // Without a worker only the caller touches the state, so no lock is taken.
    if (!m_thread.joinable()) {
        // Prepared here, in order, each batch once.
        while (!m_failed && !m_stopping && m_ready <= index && m_ready < m_batches.size()) {
            if (prepareOne(m_ready))
                ++m_ready;
            else
                m_failed = true;
        }
        return m_ready > index;
    }
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_ready > index || m_finished; });
    return m_ready > index;
}

void BatchesAhead::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace zorvane
