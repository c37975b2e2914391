// The real window over many empty files: how long its event loop goes without a turn while it loads
// the folder (and the memory the load takes at its peak), checks the new names, sorts by a header
// click, numbers the rows, names them by their modification times (sorted by them), renames every
// row, undoes it part way and stops ("取消"), undoes the rest; the peak memory over that whole
// sequence; and the window's rename against the same run without a window.
#include "scenario.h"

#include "apply/journal.h"
#include "apply/renameengine.h"
#include "dateName.h"
#include "filegridview.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QStatusBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace zorvane::bench {

namespace {


double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The longest time between two turns of the event loop while it is armed: a timer that wants to
// fire every millisecond notes how late each firing is.
class GapProbe
{
public:
    GapProbe()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest gap in milliseconds since start().
    double stop()
    {
        tick();
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

QByteArray numbered(const char *prefix, int i)
{
    return prefix + QByteArray::number(i).rightJustified(7, '0');
}

void createFiles(const QByteArray &folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const int fd = ::open((folder + numbered("f", i) + ".jpg").constData(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

void giveNewNames(FileTable &table)
{
    for (int row = 0; row < table.rowCount(); ++row)
        table.setCell(ColNewName, row, "g" + table.cell(ColOldName, row).mid(1));
}

// A click on the header of the old-name column, as the user makes it.
void clickHeader(TfrmMain &window, int column)
{
    QHeaderView *header = window.advGrid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(header->viewport(), &event);
    }
}

// The folder for the files: tmpfs where there is one.
QByteArray fastFolder()
{
    return QDir(QStringLiteral("/dev/shm")).exists() ? QByteArray("/dev/shm") : QDir::tempPath().toUtf8();
}

// Answers the next modal dialog (a question, the numbering dialog) once it shows, as the user would.
void onNextModal(std::function<void(QWidget *)> answer)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            answer(modal);
        }
    });
    poll->start();
}

void answerYes(QWidget *modal)
{
    auto *box = qobject_cast<QMessageBox *>(modal);
    if (box && box->button(QMessageBox::Yes))
        box->button(QMessageBox::Yes)->click();
    else
        std::fprintf(stderr, "unexpected dialog: %s\n", qPrintable(modal->windowTitle()));
}

// The same run as the window's without a window, as the batch mode's rename step makes it; the
// journal is let go at its end, as the batch mode does.
double batchRenameSeconds(FileTable table)
{
    giveNewNames(table);
    JournalWriter journal;
    QString error;
    journal.open(lastJournalPath(), &error);
    ApplyResult result;
    return secondsOf([&] { ApplyNewNames(table, ApplyMode::Rename, {}, result, {}, {&journal}); });
}

// "撤销上次操作", answering its question with yes.
void undoInWindow(TfrmMain &window)
{
    onNextModal(answerYes);
    window.actUndo->trigger();
}

// "自动编号" with the values the dialog proposes: every row, from B01 on.
void numberInWindow(TfrmMain &window)
{
    onNextModal([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->accept(); });
    window.actBH->trigger();
}

// "拍摄时间命名" over files without a date: named after their modification times and sorted by them.
void nameByDateInWindow(TfrmMain &window)
{
    onNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmDateName *>(modal);
        if (!dialog) {
            answerYes(modal);
            return;
        }
        dialog->rbModified->setChecked(true);
        dialog->cbSort->setChecked(true);
        dialog->accept();
    });
    window.actDateName->trigger();
}

// The status bar's progress text while work runs.
QString progressText(TfrmMain &window)
{
    for (const QLabel *label : window.statusBar()->findChildren<QLabel *>()) {
        if (label->isVisible() && label != window.sbInfo)
            return label->text();
    }
    return {};
}

// "撤销上次操作" stopped with "取消" once it is putting files back: the seconds from the click to the
// end of the work.
double cancelledUndoInWindow(TfrmMain &window)
{
    QElapsedTimer sinceCancel;
    QTimer poll; // gone with the undo: a small list may be undone before it could click
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&window, &poll, &sinceCancel] {
        // "撤销 N / M" shows once the journal is read; some steps go before the click.
        const QString text = progressText(window);
        if (!text.startsWith(QStringLiteral("撤销 ")) || text.section(u' ', 1, 1).toInt() < 1000)
            return;
        poll.stop();
        sinceCancel.start();
        window.findChild<QPushButton *>(QStringLiteral("cancelWork"))->click();
    });
    poll.start();
    undoInWindow(window);
    return sinceCancel.isValid() ? double(sinceCancel.nsecsElapsed()) / 1e9 : 0;
}

// The processor time of all the process's threads so far.
double processorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One step of a round: its time and the event loop's longest gap during it.
struct Step {
    explicit Step(const char *stepName)
        : name(stepName)
    {
    }
    const char *name;
    std::vector<double> seconds;
    std::vector<double> gaps;
    std::vector<double> peaks; // the process's peak memory since the load began, after this step
};

int windowScenario()
{
    const int count = qEnvironmentVariableIsSet("ZORVANE_BENCH_FILES")
            ? qEnvironmentVariableIntValue("ZORVANE_BENCH_FILES") : 1000000;
    QTemporaryDir data; // the journal's folder
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QTemporaryDir dir(QString::fromUtf8(fastFolder()) + QStringLiteral("/zorvane-bench-XXXXXX"));
    const QByteArray folder = dir.path().toUtf8() + '/';
    std::printf("%d empty files in %s (created in %.1f s)\n", count, folder.constData(),
                secondsOf([&] { createFiles(folder, count); }));
    std::fflush(stdout);

    // Fewer rounds only to look into one step; the figures are medians of 3.
    const int rounds = qEnvironmentVariableIsSet("ZORVANE_BENCH_ROUNDS")
            ? std::max(1, qEnvironmentVariableIntValue("ZORVANE_BENCH_ROUNDS")) : 3;
    Step load("load"), check("check"), sort("header sort"), numbering("numbering"), dates("date naming"),
            rename("rename"), cancelledUndo("cancelled undo"), undo("undo");
    std::vector<double> plainTime, loadPeak, loadProcessor, sequencePeak, cancelEnds;
    GapProbe probe;
    const auto measure = [&probe](Step &step, const std::function<void()> &work) {
        probe.start();
        step.seconds.push_back(secondsOf(work));
        step.gaps.push_back(probe.stop());
        step.peaks.push_back(double(statusKilobytes("VmHWM:")) / 1024);
    };
    const Step *const steps[] = {&load, &check, &sort, &numbering, &dates, &rename, &cancelledUndo, &undo};
    for (int round = 0; round < rounds; ++round) {
        // What the last round let go of is freed on pool threads: the load's peak is its own.
        QThreadPool::globalInstance()->waitForDone();
        TfrmMain window;
        window.show();
        resetPeakMemory();
        const double processorBefore = processorSeconds();
        measure(load, [&] { window.loadPaths({folder}); });
        loadProcessor.push_back(processorSeconds() - processorBefore);
        loadPeak.push_back(double(statusKilobytes("VmHWM:")) / 1024);
        giveNewNames(window.model()->table());
        measure(check, [&] { window.actCheck->trigger(); });
        measure(sort, [&] { clickHeader(window, ColOldName); });
        measure(numbering, [&] { numberInWindow(window); });
        measure(dates, [&] { nameByDateInWindow(window); });
        giveNewNames(window.model()->table());
        measure(rename, [&] { window.actRename->trigger(); });
        measure(cancelledUndo, [&] { cancelEnds.push_back(cancelledUndoInWindow(window)); });
        measure(undo, [&] {
            if (window.actUndo->isEnabled()) // a small list may have been undone before the click
                undoInWindow(window);
        });
        sequencePeak.push_back(double(statusKilobytes("VmHWM:")) / 1024);

        plainTime.push_back(batchRenameSeconds(window.model()->table()));
        window.followJournal(); // the window learns of the run as when it is activated
        undoInWindow(window);

        std::printf("round %d (load average %s):", round + 1, loadAverage().constData());
        for (const Step *step : steps)
            std::printf(" %s %.2f s gap %.0f ms peak %.0f MB;", step->name, step->seconds.back(), step->gaps.back(),
                        step->peaks.back());
        std::printf(" cancel to end %.2f s; batch rename %.2f s; load peak %.0f MB, processor %.2f s; "
                    "sequence peak %.0f MB\n",
                    cancelEnds.back(), plainTime.back(), loadPeak.back(), loadProcessor.back(), sequencePeak.back());
        std::fflush(stdout);
    }
    // On a shared machine the load's time follows the processor time other programs leave it.
    std::printf("load: %.2f s to the full list (processor %.2f s), longest gap %.0f ms, peak memory %.0f MB\n",
                median(load.seconds), median(loadProcessor), median(load.gaps), median(loadPeak));
    std::printf("check: %.2f s, longest gap %.0f ms\n", median(check.seconds), median(check.gaps));
    std::printf("header sort: %.2f s, longest gap %.0f ms\n", median(sort.seconds), median(sort.gaps));
    std::printf("numbering: %.2f s, longest gap %.0f ms\n", median(numbering.seconds), median(numbering.gaps));
    std::printf("date naming (modification times, sorted): %.2f s, longest gap %.0f ms\n", median(dates.seconds),
                median(dates.gaps));
    std::printf("rename: %.2f s in the window, %.2f s without (%.2fx), longest gap %.0f ms\n",
                median(rename.seconds), median(plainTime), median(rename.seconds) / median(plainTime),
                median(rename.gaps));
    std::printf("cancelled undo: %.2f s from 取消 to its end, longest gap %.0f ms\n", median(cancelEnds),
                median(cancelledUndo.gaps));
    std::printf("undo: %.2f s, longest gap %.0f ms\n", median(undo.seconds), median(undo.gaps));
    std::printf("peak memory from load to undo: %.0f MB (after", median(sequencePeak));
    for (const Step *step : steps)
        std::printf(" %s %.0f", step->name, median(step->peaks));
    std::printf(")\n");
    std::printf("load average %s\n", loadAverage().constData());
    double gap = 0;
    for (const Step *step : steps)
        gap = std::max(gap, median(step->gaps));
    std::printf("window gap %.0f\n", gap);
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("window", windowScenario);

} // namespace zorvane::bench
