#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

namespace zorvane {

// Work that reports how many of its items are done and stops early when asked.
using ProgressWork = std::function<void(const std::function<void(int)> &progress, const std::atomic_bool &cancel)>;

// Runs work on a worker thread while the window waits. Work done within a second passes as a short
// busy moment; longer work shows a modal progress dialog with the label and "取消", which asks the
// work to stop. Returns false when it was cancelled. work must not touch widgets.
bool runWithProgress(QWidget *parent, const QString &label, int total, const ProgressWork &work);

} // namespace zorvane
