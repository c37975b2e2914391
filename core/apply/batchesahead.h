#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace zorvane {

// The ranges [from, to) that cut count items into batches: the first of firstSize items, each next
// one twice as large up to largestSize.
std::vector<std::pair<size_t, size_t>> doublingBatches(size_t count, size_t firstSize, size_t largestSize);

// Makes a run's batches ready in their order, on a thread of its own when asked: while the run works
// through one batch, the batches after it are being made ready (their files looked at, their journal
// steps written and put on the disk), so that their system calls and disk waits are off the run's own
// thread. A batch that cannot be made ready stops the preparing; no batch after it is prepared.
class BatchesAhead
{
public:
    // Prepares the batch [from, to); false when it cannot be made ready.
    using Prepare = std::function<bool(size_t from, size_t to)>;

    BatchesAhead(std::vector<std::pair<size_t, size_t>> batches, Prepare prepare, bool onOwnThread);
    // Stops as stop() does.
    ~BatchesAhead();
    BatchesAhead(const BatchesAhead &) = delete;
    BatchesAhead &operator=(const BatchesAhead &) = delete;

    // Waits until batch number index is ready; false when it, or one before it, could not be made ready.
    bool waitFor(size_t index);
    // Lets the batch under preparation finish and prepares no more. Afterwards nothing the prepare
    // function touches is used by the preparing thread any longer.
    void stop();

private:
    bool prepareOne(size_t index);
    void prepareAll();

    const std::vector<std::pair<size_t, size_t>> m_batches;
    const Prepare m_prepare;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_ready = 0;     // batches made ready, in order
    bool m_failed = false;  // the batch after the ready ones could not be made ready
    bool m_stopping = false;
    bool m_finished = false; // no more batches will be prepared
    std::thread m_thread;
};

} // namespace zorvane
