// The real window over many empty files: how long its event loop goes without a turn while it loads
// the folder, renames every row and undoes it, and sorts by a header click; and the window's rename
// against the same run without a window.
#include "scenario.h"

#include "apply/journal.h"
#include "apply/renameengine.h"
#include "filegridview.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace zorvane::bench {

namespace {

constexpr int rounds = 3;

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

int windowScenario()
{
    const int count = qEnvironmentVariableIsSet("ZORVANE_BENCH_FILES")
            ? qEnvironmentVariableIntValue("ZORVANE_BENCH_FILES") : 1000000;
    QTemporaryDir data; // the journal's folder
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QTemporaryDir dir(QString::fromUtf8(fastFolder()) + QStringLiteral("/zorvane-bench-XXXXXX"));
    const QByteArray folder = dir.path().toUtf8() + '/';
    std::printf("%d empty files in %s\n", count, folder.constData());
    createFiles(folder, count);

    std::vector<double> loadTime, loadGap, renameTime, renameGap, undoGap, sortGap, plainTime;
    GapProbe probe;
    for (int round = 0; round < rounds; ++round) {
        TfrmMain window;
        window.show();
        probe.start();
        loadTime.push_back(secondsOf([&] { window.loadPaths({folder}); }));
        loadGap.push_back(probe.stop());

        probe.start();
        clickHeader(window, ColOldName);
        sortGap.push_back(probe.stop());

        giveNewNames(window.model()->table());
        probe.start();
        renameTime.push_back(secondsOf([&] { window.actRename->trigger(); }));
        renameGap.push_back(probe.stop());
        probe.start();
        window.actUndo->trigger();
        undoGap.push_back(probe.stop());

        // The same run without a window, as the batch mode's rename step makes it.
        FileTable table = window.model()->table();
        giveNewNames(table);
        JournalWriter journal;
        QString error;
        journal.open(lastJournalPath(), &error);
        ApplyResult result;
        plainTime.push_back(secondsOf([&] { ApplyNewNames(table, ApplyMode::Rename, {}, result, {}, {&journal}); }));
        window.actUndo->trigger();
    }
    const double gap = std::max({median(loadGap), median(sortGap), median(renameGap), median(undoGap)});
    std::printf("load: %.2f s to the full list, longest gap %.0f ms\n", median(loadTime), median(loadGap));
    std::printf("header sort: longest gap %.0f ms\n", median(sortGap));
    std::printf("rename: %.2f s in the window, %.2f s without (%.2fx), longest gap %.0f ms\n", median(renameTime),
                median(plainTime), median(renameTime) / median(plainTime), median(renameGap));
    std::printf("undo: longest gap %.0f ms\n", median(undoGap));
    std::printf("window gap %.0f\n", gap);
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("window", windowScenario);

} // namespace zorvane::bench
