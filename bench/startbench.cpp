// The window's start after a large run: from the window's making to its event loop, offscreen, with
// the journal of a finished run of a million files against a start with no journal.
#include "scenario.h"

#include "apply/journal.h"
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zorvane::bench {

namespace {

constexpr int rounds = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The journal a finished rename of count files leaves, written as the engine writes it.
void writeFinishedJournal(const QByteArray &path, int count)
{
    JournalWriter journal;
    if (!journal.open(path, nullptr) || !journal.start(JournalKind::Rename, count)) {
        std::fprintf(stderr, "cannot write the journal\n");
        return;
    }
    const QByteArray folder = QByteArray("/home/someone/照片/2024 春游/");
    for (int i = 0; i < count; ++i) {
        JournalStep step;
        step.source = folder + "IMG_" + QByteArray::number(i).rightJustified(7, '0') + ".JPG";
        step.target = folder + "春游_" + QByteArray::number(i).rightJustified(7, '0') + ".JPG";
        step.moved = FileStamp{2049, quint64(1000000 + i), 4000000, 1700000000000000000};
        step.links = 1;
        journal.plan(step);
        if (i % 4096 == 4095 || i == count - 1)
            journal.flush();
    }
    for (int i = 0; i < count; ++i)
        journal.setState(i, StepState::Done);
    journal.finish();
}

// Seconds from making the window, as the program's start does, to its event loop's first turn.
double timedStart(bool *undoEnabled)
{
    QElapsedTimer clock;
    clock.start();
    TfrmMain window;
    window.restoreSettings();
    window.show();
    window.offerUndoOfUnfinishedRun();
    double seconds = 0;
    QTimer::singleShot(0, &window, [&] {
        seconds = double(clock.nsecsElapsed()) / 1e9;
        QApplication::quit();
    });
    QApplication::exec();
    *undoEnabled = window.actUndo->isEnabled();
    return seconds;
}

int start()
{
    const int count = qEnvironmentVariableIntValue("ZORVANE_BENCH_FILES") > 0
            ? qEnvironmentVariableIntValue("ZORVANE_BENCH_FILES")
            : 1000000;
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray withJournal = root + "/with", without = root + "/without";
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", withJournal);
    std::printf("writing the journal of a finished run of %d files...\n", count);
    writeFinishedJournal(lastJournalPath(), count);
    const qint64 journalSize = QFile(QFile::decodeName(lastJournalPath())).size();
    const double parse = secondsOf([] { readJournalFile(lastJournalPath()); });
    std::printf("journal %.1f MB; reading it whole takes %.3f s\n", double(journalSize) / 1e6, parse);

    const auto startWith = [&](const QByteArray &dataFolder, bool expectUndo) {
        qputenv("XDG_DATA_HOME", dataFolder);
        bool undoEnabled = false;
        const double seconds = timedStart(&undoEnabled);
        if (undoEnabled != expectUndo)
            std::fprintf(stderr, "the undo action is %s\n", undoEnabled ? "enabled" : "disabled");
        return seconds;
    };
    startWith(without, false); // the first window pays for fonts and styles; not counted
    std::vector<double> journalled, plain, ratios;
    for (int pair = 0; pair < rounds; ++pair) {
        const double j1 = startWith(withJournal, true), p1 = startWith(without, false);
        const double p2 = startWith(without, false), j2 = startWith(withJournal, true);
        journalled.insert(journalled.end(), {j1, j2});
        plain.insert(plain.end(), {p1, p2});
        ratios.push_back((j1 + j2) / (p1 + p2));
        std::printf("round %d: with journal %.4f + %.4f s, without %.4f + %.4f s\n", pair + 1, j1, j2, p1, p2);
    }
    std::printf("start with the journal %.4f s, without %.4f s (medians of %d)\n", median(journalled),
                median(plain), 2 * rounds);
    std::printf("start ratio %.2f\n", median(ratios));
    return 0;
}

} // namespace

ZORVANE_BENCH_SCENARIO("start", start);

} // namespace zorvane::bench
