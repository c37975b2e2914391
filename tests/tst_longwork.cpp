// Long commands on the worker thread: the window handles events meanwhile, "取消" stops a run between
// two rows with the rest "未执行" and the journal exact, a cancelled undo leaves the rest undoable, a
// cancelled load keeps the old list, and closing the window during a run asks first.
#include "apply/journal.h"
#include "apply/undo.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "testhelpers.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Enough files that a run is still going when the tests click cancel 20 ms after it starts;
// cancelledRunStopsBetweenRows needs at least one row left unrun.
constexpr int manyFiles = 20000;

QByteArray numbered(const char *prefix, int i)
{
    // Zero-pads the number to five digits, so numbered("f", 42) gives "f00042"; every row up to
    // 20000 fits in five digits.
    return prefix + QByteArray::number(i).rightJustified(5, '0');
}

// root/fNNNNN.jpg for i < count, empty.
void makeManyFiles(const QByteArray &root, int count)
{
    for (int i = 0; i < count; ++i) {
        // Creates an empty file without writing to it; a failed QVERIFY returns only from this
        // helper and the test is marked failed.
        const int fd = ::open((root + '/' + numbered("f", i) + ".jpg").constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
}

// The window's list over root's files, each to be renamed fNNNNN -> gNNNNN.
void listForRename(TfrmMain &window, const QByteArray &root, int count)
{
    makeManyFiles(root, count);
    window.loadPaths({root});
    QCOMPARE(window.model()->table().rowCount(), count);
    FileTable &table = window.model()->table();
    for (int row = 0; row < count; ++row)
        table.setCell(ColNewName, row, "g" + table.cell(ColOldName, row).mid(1));
}

QPushButton *cancelButton(TfrmMain &window)
{
    return window.findChild<QPushButton *>(QStringLiteral("cancelWork"));
}

} // namespace

class TestLongWork : public QObject
{
    Q_OBJECT

private slots:
    void cancelledRunStopsBetweenRows();
    void cancelledUndoLeavesTheRestUndoable();
    void cancelledLoadKeepsTheList();
    void commandsDisabledWhileWorkRuns();
    void closingDuringRunAsks();
    void stagesShowTheirOwnCount_data();
    void stagesShowTheirOwnCount();
};

void TestLongWork::cancelledRunStopsBetweenRows()
{
    TempTree tree;
    TfrmMain window;
    window.show();
    listForRename(window, tree.path(), manyFiles);

    int ticksWhileRunning = 0;
    QTimer ticker;
    // A zero interval fires on each pass of the event loop, so every tick counted while
    // work()->isRunning() shows the window kept handling events during the run.
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&] { ticksWhileRunning += window.work()->isRunning(); });
    // When the run starts, begin counting ticks and click cancel 20 ms later; trigger() below
    // returns only after the run has ended.
    const QMetaObject::Connection cancelSoon = connect(window.work(), &LongWork::started, this, [&] {
        ticker.start();
        QTimer::singleShot(20, cancelButton(window), &QPushButton::click);
    });
    window.actRename->trigger();
    ticker.stop();
    disconnect(cancelSoon); // the undo below runs to its end

    QVERIFY(ticksWhileRunning > 0); // the window's events were handled during the run
    const FileTable &table = window.model()->table();
    const QByteArray letters = outcomeLetters(table);
    // The outcome letters must be a stretch of S rows followed by at least one N row, so the run
    // stopped between two rows with no failure; the first 80 letters serve as the failure message.
    QVERIFY2(QRegularExpression(QStringLiteral("^S*N+$")).match(QString::fromLatin1(letters)).hasMatch(),
             letters.left(80).constData());
    const int done = int(letters.count('S'));
    // Checks the first row, the last renamed row, the first unrenamed row and the last row; rows
    // out of range are skipped when nothing was renamed.
    for (int row : {0, done - 1, done, manyFiles - 1}) {
        if (row < 0 || row >= manyFiles)
            continue;
        const bool renamed = row < done;
        // A renamed row has its file only under the g name and its old name cell updated to match;
        // any other row still has only its f file.
        QCOMPARE(exists(tree.path() + '/' + numbered(renamed ? "g" : "f", row) + ".jpg"), true);
        QCOMPARE(exists(tree.path() + '/' + numbered(renamed ? "f" : "g", row) + ".jpg"), false);
        QCOMPARE(table.cell(ColOldName, row), numbered(renamed ? "g" : "f", row));
    }
    QCOMPARE(table.cell(ColResult, manyFiles - 1), QByteArray("未执行"));
    // The status text counts the files renamed before the stop; afterwards the cancel button is
    // hidden and renaming is enabled again.
    QCOMPARE(window.sbInfo->text(), QStringLiteral("成功替换 %1 个文件, 其余未执行").arg(done));
    QVERIFY(cancelButton(window)->isHidden());
    QVERIFY(window.actRename->isEnabled());

    // The journal holds just the rows done: undo puts exactly those back.
    QVERIFY(!settleUnfinishedRun(lastJournalPath()));
    // With no row renamed there is nothing to undo.
    if (done == 0)
        return;
    onNextModal([](QWidget *modal) { // the question before the undo
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        box->button(QMessageBox::Yes)->click();
    });
    window.actUndo->trigger();
    // The undo restores every renamed row: row 0 is back under its f name with no outcome.
    QCOMPARE(window.sbInfo->text(), QStringLiteral("撤销完成: %1 个文件已恢复").arg(done));
    QVERIFY(exists(tree.path() + '/' + numbered("f", 0) + ".jpg"));
    QCOMPARE(table.cell(ColOldName, 0), numbered("f", 0));
    QCOMPARE(table.outcome(0), RowOutcome::None);
}

void TestLongWork::cancelledUndoLeavesTheRestUndoable()
{
    TempTree tree;
    TfrmMain window;
    window.show();
    listForRename(window, tree.path(), manyFiles);
    window.actRename->trigger();
    // This first run is not cancelled, so all rows are renamed before the undo is tried.
    QCOMPARE(window.sbInfo->text(), QStringLiteral("成功替换 %1 个文件").arg(manyFiles));

    // Queues a Yes answer for the question the undo asks; it has to be queued again before each
    // trigger.
    const auto answerYes = [] {
        onNextModal([](QWidget *modal) { // the question before the undo
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            box->button(QMessageBox::Yes)->click();
        });
    };
    // Clicks cancel 20 ms after the undo starts; disconnected afterwards so the second undo runs
    // to its end.
    const auto connection = connect(window.work(), &LongWork::started, this, [&] {
        QTimer::singleShot(20, cancelButton(window), &QPushButton::click);
    });
    answerYes();
    window.actUndo->trigger();
    disconnect(connection);

    // The undo goes last row first: the last rows are back under their old names, the others not.
    const QRegularExpressionMatch stopped =
            QRegularExpression(QStringLiteral("^撤销已停止: (\\d+) 个文件已恢复, 其余仍可撤销$")).match(window.sbInfo->text());
    QVERIFY2(stopped.hasMatch(), qPrintable(window.sbInfo->text()));
    // The count in the status text marks the boundary: rows from manyFiles - restored onward are
    // undone.
    const int restored = stopped.captured(1).toInt();
    const FileTable &table = window.model()->table();
    for (int row : {0, manyFiles - restored - 1, manyFiles - restored, manyFiles - 1}) {
        if (row < 0 || row >= manyFiles)
            continue;
        const QByteArray name = numbered(row >= manyFiles - restored ? "f" : "g", row);
        QCOMPARE(table.cell(ColOldName, row), name);
        QVERIFY(exists(tree.path() + '/' + name + ".jpg"));
        // Undone rows lose their outcome, while the others keep Success and stay under their g
        // names.
        QCOMPARE(table.outcome(row), row >= manyFiles - restored ? RowOutcome::None : RowOutcome::Success);
    }
    QVERIFY(window.actUndo->isEnabled());
    // The journal's undoable run now covers just the rows not yet restored.
    QCOMPARE(undoableRun(lastJournalPath())->files, manyFiles - restored);

    answerYes();
    window.actUndo->trigger();
    // The second undo restores the remaining rows, after which nothing is left to undo.
    QCOMPARE(window.sbInfo->text(), QStringLiteral("撤销完成: %1 个文件已恢复").arg(manyFiles - restored));
    QCOMPARE(table.cell(ColOldName, 0), numbered("f", 0));
    QVERIFY(exists(tree.path() + '/' + numbered("f", 0) + ".jpg"));
    QVERIFY(!window.actUndo->isEnabled());
}

void TestLongWork::cancelledLoadKeepsTheList()
{
    TempTree first, second;
    writeFiles(first.path(), {"a.jpg:A", "b.jpg:B"});
    writeFiles(second.path(), {"c.jpg:C"});
    TfrmMain window;
    window.show();
    window.loadPaths({first.path()});
    // An edit in the current list must survive the cancelled load.
    window.model()->table().setCell(ColNewName, 0, "kept");

    // Cancelled before the worker even starts, so it stops at its first look at the flag.
    const auto connection = connect(window.work(), &LongWork::started, window.work(), &LongWork::cancel);
    window.loadPaths({second.path()});
    disconnect(connection);

    // The cancelled load left the old rows and the edit in place; the load that follows is not
    // cancelled and replaces them.
    QCOMPARE(columnOf(window.model()->table(), ColOldName), (QByteArrayList{"a", "b"}));
    QCOMPARE(window.model()->table().cell(ColNewName, 0), QByteArray("kept"));
    window.loadPaths({second.path()});
    QCOMPARE(columnOf(window.model()->table(), ColOldName), QByteArrayList{"c"});
}

void TestLongWork::commandsDisabledWhileWorkRuns()
{
    TempTree tree;
    writeFiles(tree.path(), {"a.jpg:A"});
    TfrmMain window;
    window.show();
    // Each flag starts at the opposite of the expected value, so the checks fail if started never
    // fires.
    bool renameEnabled = true, exitEnabled = false, busyCursor = false;
    connect(window.work(), &LongWork::started, this, [&] {
        // Captured while the load runs: rename and open directory must be disabled, exit must stay
        // enabled and a busy override cursor must be set.
        renameEnabled = window.actRename->isEnabled() || window.actOpenDir->isEnabled();
        exitEnabled = window.actExit->isEnabled();
        busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    });
    window.loadPaths({tree.path()});
    QVERIFY(!renameEnabled);
    QVERIFY(exitEnabled);
    QVERIFY(busyCursor);
    // Once the load ends, renaming is enabled again and no override cursor is left behind.
    QVERIFY(window.actRename->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TestLongWork::closingDuringRunAsks()
{
    TempTree tree;
    TfrmMain window;
    window.show();
    listForRename(window, tree.path(), manyFiles);
    QString question;
    // When the run starts, answer Yes to the next modal and close the window on the next pass of
    // the event loop, so the close arrives mid-run.
    connect(window.work(), &LongWork::started, this, [&] {
        onNextModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        QTimer::singleShot(0, &window, &QWidget::close);
    });
    window.actRename->trigger();

    QCOMPARE(question, QStringLiteral("正在换名, 停止并退出?"));
    QTRY_VERIFY(!window.isVisible()); // closed once the run handed over what it did
    // The last row never ran, so the run really stopped early, and the journal it left is marked
    // finished.
    QVERIFY(outcomeLetters(window.model()->table()).endsWith('N'));
    const std::optional<Journal> journal = readJournalFile(lastJournalPath());
    QVERIFY(journal && journal->finished);
}

void TestLongWork::stagesShowTheirOwnCount_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("done");
    QTest::addColumn<QString>("shown");
    // The expected text is the stage name, the done count, a slash, the total and the unit; an
    // empty unit adds nothing, and a zero total shows only the stage name.
    QTest::newRow("megabytes") << "读取撤销记录" << 140 << "MB" << 40 << "读取撤销记录 40 / 140 MB";
    QTest::newRow("rows") << "检查" << 1000 << "" << 5 << "检查 5 / 1000";
    QTest::newRow("nothing counted") << "读取目录 /照片/…" << 0 << "" << 0 << "读取目录 /照片/…";
}

// A stage of the work shows its own count in its own unit; one that counts nothing shows its name.
void TestLongWork::stagesShowTheirOwnCount()
{
    QFETCH(QString, stage);
    QFETCH(int, total);
    QFETCH(QString, unit);
    QFETCH(int, done);
    QFETCH(QString, shown);
    TfrmMain window;
    window.show();
    QString seen;
    QTimer look;
    look.setInterval(10);
    // Every 10 ms, reads the visible status bar labels other than sbInfo; once the expected text
    // appears, it stops looking and cancels the work.
    connect(&look, &QTimer::timeout, this, [&] {
        for (const QLabel *label : window.statusBar()->findChildren<QLabel *>()) {
            if (label != window.sbInfo && label->isVisible())
                seen = label->text();
        }
        if (seen == shown) {
            look.stop();
            window.work()->cancel();
        }
    });
    look.start();
    // If the text never appears, the work is cancelled after 5 s and the comparison below fails.
    QTimer::singleShot(5000, window.work(), &LongWork::cancel); // gives up
    // The work on the worker thread sets its stage and count once, then waits in 5 ms steps until
    // cancelled; run returns only after it has ended.
    window.work()->run(QStringLiteral("工作"), 0, [&](LongWork::Control &control) {
        control.setStage(stage, total, unit);
        control.setDone(done);
        while (!control.isCancelled())
            QThread::msleep(5);
    });
    QCOMPARE(seen, shown);
}

QTEST_MAIN(TestLongWork)
#include "tst_longwork.moc"
