/*
 * Runs the work on a QThread and blocks for up to one second. If the work is still running after
 * that, a modal dialog shows progress, refreshed by a 50 ms timer that copies the done count and
 * closes the dialog once the thread finishes.
 */
#include "workerprogress.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>

namespace zorvane {

bool runWithProgress(QWidget *parent, const QString &label, int total, const ProgressWork &work)
{
    // Both live on this stack frame, and the worker captures them by reference. The final wait
    // keeps them alive until the worker ends.
    std::atomic_int done{0};
    std::atomic_bool cancel{false};
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        work([&done](int count) { done.store(count, std::memory_order_relaxed); }, cancel);
    }));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    worker->start();
    // Waiting here rather than in an event loop keeps every other command out until the dialog
    // shows, which is modal.
    const bool quick = worker->wait(QDeadlineTimer(1000));
    QApplication::restoreOverrideCursor();
    if (quick)
        return true;

    QProgressDialog dialog(label, QStringLiteral("取消"), 0, total, parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        dialog.setValue(done.load(std::memory_order_relaxed));
        if (worker->isFinished())
            dialog.accept();
    });
    poll.start(50);
    dialog.setValue(done.load(std::memory_order_relaxed));
    dialog.exec();
    // Any close of the dialog while the worker is still running counts as a cancel, not only the
    // Cancel button.
    const bool cancelled = !worker->isFinished() || dialog.wasCanceled();
    // This is set in every case so that unfinished work stops before the join.
    cancel.store(true);
    worker->wait();
    return !cancelled;
}

} // namespace zorvane
