#pragma once

#include <QThreadPool>

#include <type_traits>
#include <utility>

namespace zorvane {

// Frees a value on a pool thread. A list of a million rows holds millions of small blocks: freeing
// them takes the window's thread a tenth of a second, during which it neither paints nor answers.
// The value must not share anything that is not safe to let go of from another thread (Qt's
// implicitly shared texts and containers are).
template <typename T>
void releaseInBackground(T &&value)
{
    auto *held = new std::decay_t<T>(std::forward<T>(value));
    QThreadPool::globalInstance()->start([held] { delete held; });
}

} // namespace zorvane
