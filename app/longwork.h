#pragma once

#include "list/cancel.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>

class QAction;
class QLabel;
class QMainWindow;
class QStatusBar;
class QWidget;
class QProgressBar;
class QPushButton;

namespace zorvane {

// Long work of a command runs on a worker thread while the window stays painted and answers.
//
// run() starts the work and returns once it has ended, handling the window's events meanwhile, so a
// command handler still reads top to bottom: ask for input, run the core call, hand its result to the
// list. While work runs the window is in a modal state: its commands are disabled (menus still open,
// so "退出" stays reachable) and no mouse or key input reaches its widgets but the scroll bars, the
// mouse wheel and "取消"; nothing else can start and the list cannot change under the work. After
// half a second the status bar shows what is being done, "N / M" and "取消", and the progress bar
// follows; both are redrawn at most 30 times a second from a counter the work sets, so reporting
// costs the work one atomic store.
//
// The work never touches the window's list: it fills a table of its own or works on a copy (a
// FileTable copy shares its texts), which the handler hands to the model in one step afterwards.
class LongWork : public QObject
{
    Q_OBJECT

public:
    // What the work is given: the flag core calls look at, and where to report how far it is.
    class Control
    {
    public:
        const CancelFlag *cancelFlag() const { return &m_cancel; }
        bool isCancelled() const { return zorvane::isCancelled(&m_cancel); }
        // Items done so far; cheap enough to be told after every item.
        void setDone(int done) { m_done.store(done, std::memory_order_relaxed); }
        // For core's progress callbacks.
        std::function<void(int)> progress()
        {
            return [this](int done) { setDone(done); };
        }
        // A new stage of the work ("排序"), with its own total (0: not known beforehand), counted in
        // unit ("MB"; items when empty).
        void setStage(const QString &what, int total, const QString &unit = {});

    private:
        friend class LongWork;
        CancelFlag m_cancel{false};
        std::atomic_int m_done{0};
        std::atomic_int m_total{0};
        QMutex m_stageLock;
        QString m_stage;
        QString m_unit;
    };

    using Work = std::function<void(Control &)>;

    // The progress bar is the window's own; the actions in keepEnabled stay usable while work runs.
    LongWork(QMainWindow *window, QProgressBar *bar, const QList<QAction *> &keepEnabled);
    // The same for another window (a dialog) with a status bar of its own.
    LongWork(QWidget *window, QStatusBar *statusBar, QProgressBar *bar, const QList<QAction *> &keepEnabled);
    ~LongWork() override;

    // Runs work on a worker thread as "what" over total items (0: not known) and returns once it has
    // ended: true when it ran to its end, false when it stopped because it was cancelled (returned
    // with the flag set, or threw WorkCancelled). Another exception of the work is thrown again here.
    // Work that cannot stop part way passes cancellable false and shows no "取消". Refused (false)
    // while other work runs.
    bool run(const QString &what, int total, const Work &work, bool cancellable = true);

    bool isRunning() const { return m_control != nullptr; }
    // Asks the running work to stop.
    void cancel();
    // Whether the window may close now. While work runs, asks "正在换名, 停止并退出?"; on yes the
    // work is cancelled and the window closes once the command has handed over what was done.
    bool mayClose();

signals:
    // The work is about to start on its thread.
    void started();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void enterModalState(bool cancellable);
    void leaveModalState();
    void showProgress();

    QWidget *m_window;
    QProgressBar *m_bar;
    QLabel *m_label;
    QPushButton *m_cancelButton;
    QSet<QAction *> m_keepEnabled;
    QList<QAction *> m_disabled;
    Control *m_control = nullptr;
    QString m_what;
    bool m_closeAfterWork = false;
};

} // namespace zorvane
