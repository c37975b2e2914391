#pragma once

#include <atomic>

// Stopping long work from another thread (the window's "取消", Ctrl+C in the batch mode). The work
// looks at the flag between two items and stops where what it leaves is consistent.
namespace zorvane {

// Set by whoever wants the work to stop; never cleared by the work.
using CancelFlag = std::atomic_bool;

inline bool isCancelled(const CancelFlag *cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Thrown by work that was stopped and leaves nothing of what it was making: a folder scan, a check
// on a copy of the list, an export whose temporary file is removed.
struct WorkCancelled {
};

inline void throwIfCancelled(const CancelFlag *cancel)
{
    if (isCancelled(cancel))
        throw WorkCancelled{};
}

} // namespace zorvane
