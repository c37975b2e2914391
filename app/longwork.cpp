/*
 * Runs a work function on a worker thread while the window's thread spins a local event loop, so
 * the window still repaints but takes no input. run disables the window's actions, filters user
 * input application-wide, and shows the status bar's label, bar and cancel button only after 500
 * ms. The worker reports through Control: the stage text under a mutex, counts in atomics. A
 * non-null m_control marks a run in progress, and cancel and mayClose act only then. The work
 * stops only when it checks the cancel flag, and an exception it throws is rethrown after the
 * window is restored.
 */
#include "longwork.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace zorvane {

namespace {

// Below this the work ends before the user would miss a reaction, and nothing flickers.
constexpr int showAfterMs = 500;
// The progress display is redrawn at most this often.
constexpr int redrawEveryMs = 33;

// Paint, timer and resize events are not listed, so the window keeps redrawing during the work.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// Scrolling what is shown changes nothing.
bool isScrollBar(const QObject *object)
{
    // Walks up the parents, so a widget inside a scroll bar counts as part of it.
    for (; object; object = object->parent()) {
        if (qobject_cast<const QScrollBar *>(object))
            return true;
    }
    return false;
}

} // namespace

void LongWork::Control::setStage(const QString &what, int total, const QString &unit)
{
    // done is reset with each new stage, so "3 / 10" always counts within the current stage.
    const QMutexLocker lock(&m_stageLock);
    m_stage = what;
    m_unit = unit;
    m_total.store(total, std::memory_order_relaxed);
    m_done.store(0, std::memory_order_relaxed);
}

LongWork::LongWork(QMainWindow *window, QProgressBar *bar, const QList<QAction *> &keepEnabled)
    : LongWork(window, window->statusBar(), bar, keepEnabled)
{
}

// The label and the button belong to the window and sit in the status bar for good; each run shows
// and hides them.
LongWork::LongWork(QWidget *window, QStatusBar *statusBar, QProgressBar *bar, const QList<QAction *> &keepEnabled)
    : QObject(window)
    , m_window(window)
    , m_bar(bar)
    , m_label(new QLabel(window))
    , m_cancelButton(new QPushButton(QStringLiteral("取消"), window))
    , m_keepEnabled(keepEnabled.cbegin(), keepEnabled.cend())
{
    m_cancelButton->setObjectName(QStringLiteral("cancelWork"));
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    statusBar->addPermanentWidget(m_label);
    statusBar->addPermanentWidget(m_cancelButton);
    m_label->hide();
    m_cancelButton->hide();
    connect(m_cancelButton, &QPushButton::clicked, this, &LongWork::cancel);
}

LongWork::~LongWork()
{
    // A run still in progress has its filter removed here.
    if (m_control)
        qApp->removeEventFilter(this);
}

bool LongWork::run(const QString &what, int total, const Work &work, bool cancellable)
{
    // A second run while one is going does nothing and returns false, the same result as a
    // cancelled run.
    if (m_control)
        return false;
    // control lives in this frame; m_control points at it only until the work has ended.
    Control control;
    control.m_stage = what;
    control.m_total = total;
    m_control = &control;
    m_what = what;
    enterModalState(cancellable);

    std::exception_ptr failure;
    bool cancelled = false;
    // The thread borrows control, work and the two result variables by reference; worker->wait
    // below keeps them alive until it has ended.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work(control);
        } catch (const WorkCancelled &) {
            // Cancelling by exception is reported as false, not rethrown.
            cancelled = true;
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    QTimer redraw;
    redraw.setInterval(redrawEveryMs);
    // With a 33 ms tick, work of 400 ms never shows progress; work of 2 s shows it from about the
    // 15th tick on.
    connect(&redraw, &QTimer::timeout, this, [this, &clock] {
        if (clock.elapsed() >= showAfterMs)
            showProgress();
    });
    redraw.start();
    emit started();
    worker->start();
    loop.exec();
    // finished can reach the loop just before the thread's own exit; waiting makes cancelled and
    // failure final before they are read.
    worker->wait();

    leaveModalState();
    m_control = nullptr;
    // A cancel that arrives after the work returned normally still counts as cancelled.
    cancelled = cancelled || control.isCancelled();
    if (m_closeAfterWork)
        QTimer::singleShot(0, m_window, &QWidget::close);
    if (failure)
        std::rethrow_exception(failure);
    return !cancelled;
}

void LongWork::cancel()
{
    if (!m_control)
        return;
    m_control->m_cancel.store(true);
    m_cancelButton->setEnabled(false);
    m_label->setText(QStringLiteral("正在停止%1…").arg(m_what));
}

bool LongWork::mayClose()
{
    if (!m_control)
        return true;
    const auto answer = QMessageBox::question(m_window, m_window->windowTitle(),
                                              QStringLiteral("正在%1, 停止并退出?").arg(m_what));
    // The question box runs its own event loop, so the work may have ended before the answer
    // comes.
    if (answer == QMessageBox::Yes && m_control) {
        m_closeAfterWork = true;
        cancel();
    }
    // While the work still runs, a Yes returns false; run closes the window once the work has
    // stopped.
    return !m_control && answer == QMessageBox::Yes; // the work may have ended meanwhile
}

void LongWork::enterModalState(bool cancellable)
{
    QSet<QAction *> menus;
    for (const QMenu *menu : m_window->findChildren<QMenu *>())
        menus.insert(menu->menuAction());
    m_disabled.clear();
    for (QAction *action : m_window->findChildren<QAction *>()) {
        // Menu title actions stay enabled so the menus still open. Actions that were already
        // disabled are not recorded, so the restore enables only those switched off here.
        if (action->isEnabled() && !m_keepEnabled.contains(action) && !menus.contains(action)) {
            action->setEnabled(false);
            m_disabled.append(action);
        }
    }
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_closeAfterWork = false;
    m_cancelButton->setEnabled(cancellable);
    // The button stays hidden until showProgress; a fast run never shows it.
    m_cancelButton->setVisible(false);
    m_label->setText(m_what);
    m_bar->setValue(0);
}

void LongWork::leaveModalState()
{
    qApp->removeEventFilter(this);
    for (QAction *action : std::as_const(m_disabled))
        action->setEnabled(true);
    m_disabled.clear();
    QApplication::restoreOverrideCursor();
    m_label->hide();
    m_cancelButton->hide();
    m_bar->hide();
}

void LongWork::showProgress()
{
    QString stage, unit;
    {
        const QMutexLocker lock(&m_control->m_stageLock);
        stage = m_control->m_stage;
        unit = m_control->m_unit;
    }
    const int done = m_control->m_done.load(std::memory_order_relaxed);
    const int total = m_control->m_total.load(std::memory_order_relaxed);
    // After a cancel, the label keeps the "stopping" text.
    if (!isCancelled(&m_control->m_cancel)) {
        // A stage that counts nothing it can tell ("读取目录 /照片/…") shows its name alone.
        QString text = total > 0      ? QStringLiteral("%1 %2 / %3").arg(stage).arg(done).arg(total)
                       : done > 0     ? QStringLiteral("%1 %2").arg(stage).arg(done)
                                      : stage;
        if (!unit.isEmpty())
            text += u' ' + unit;
        m_label->setText(text);
    }
    m_bar->setRange(0, total); // an unknown total shows the bar busy
    m_bar->setValue(done);
    m_label->show();
    m_cancelButton->show();
    m_bar->show();
}

bool LongWork::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType() || !isUserInput(event->type()))
        return false;
    const auto *widget = static_cast<QWidget *>(watched);
    // Other windows, such as mayClose's question box, still take input, as do the cancel button
    // and scroll bars.
    if (widget->window() != m_window || widget == m_cancelButton || isScrollBar(widget))
        return false;
    // Escape on the window stops the work, as the button does.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && m_cancelButton->isEnabled())
        cancel();
    // Any other input to the window is swallowed.
    return true;
}

} // namespace zorvane
