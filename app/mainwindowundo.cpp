/*
 * Runs the window's undo: asks the user, undoes the journal's run on the window's worker, brings
 * the list along, and watches the journal for undos done elsewhere. actUndoExecute and
 * offerUndoOfUnfinishedRun both go through undoAsked, which returns false only when the journal
 * reports Changed; the caller then rereads the journal and asks about the run it now holds.
 * followJournal runs each time the window becomes active and rereads the journal only when its
 * stamp differs from m_journalSeen. m_followedUndo holds the run whose undo the list already
 * shows, so followJournal skips that run.
 */
#include "mainwindow.h"

#include "apply/journal.h"
#include "apply/journalstatus.h"
#include "apply/undo.h"
#include "list/filetablemodel.h"
#include "list/release.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopeGuard>

#include <utility>

namespace zorvane {

namespace {

// A question whose default answer is No: an undo moves files, so a stray Return must not start it.
bool askDefaultNo(QWidget *parent, const QString &text)
{
    QMessageBox question(QMessageBox::Question, parent->windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                         parent);
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

void tell(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, QStringLiteral("提示"), text);
}

const QString journalChanged = QStringLiteral("撤销记录已被另一次换名替换, 请重新确认要撤销的操作");

} // namespace

void TfrmMain::actUndoExecute()
{
    std::optional<RunSummary> run = undoableRun(lastJournalPath());
    // The loop ends when there is no run, the user answers No, or undoAsked returns true; a false
    // answer means the journal changed, so it is reread and the new run is asked about.
    while (run && askDefaultNo(this, undoQuestion(*run)) && !undoAsked(*run)) {
        tell(this, journalChanged);
        run = undoableRun(lastJournalPath());
    }
    if (!run)
        tell(this, QStringLiteral("没有可以撤销的操作"));
    updateUndoAction();
}

bool TfrmMain::undoAsked(const RunSummary &run)
{
    // The worker fills result; the scope guard hands it to releaseInBackground on every return,
    // the Changed return included.
    UndoResult result;
    // It names every file put back: freed off the window's thread once shown.
    const auto release = qScopeGuard([&] { releaseInBackground(std::move(result)); });
    UndoStatus status = UndoStatus::NothingToUndo;
    FileTable followed;
    // The list follows the undo on the same worker, also as far as a cancelled undo went. It is copied
    // only once the undo has let go of the journal, so the two never take room at once.
    m_work->run(tr("撤销"), 0, [&](LongWork::Control &control) {
        UndoControl undoControl;
        undoControl.cancel = control.cancelFlag();
        // The first report sets the stage with the journal's length rounded up to whole megabytes,
        // so 2.5 MB gives 3; later reports only move the count read.
        undoControl.reading = [&control, staged = false](qint64 read, qint64 length) mutable {
            constexpr qint64 megabyte = 1 << 20;
            if (!std::exchange(staged, true))
                control.setStage(tr("读取撤销记录"), int((length + megabyte - 1) / megabyte), QStringLiteral("MB"));
            control.setDone(int(read / megabyte));
        };
        undoControl.progress = [&control, staged = false](int done, int steps) mutable {
            if (!std::exchange(staged, true))
                control.setStage(tr("撤销"), steps);
            control.setDone(done);
        };
        status = undoJournal(lastJournalPath(), result, run.runId, undoControl);
        // The list is left alone when nothing was undone or no step was taken.
        if (status != UndoStatus::Undone || result.undoneSteps.isEmpty())
            return;
        control.setStage(tr("更新列表"), 0);
        followed = m_model->table();
        restoreNamesInList(followed, result.renamedBack);
        clearUndoneCopies(followed, result.copiesRemoved);
    });
    // The followed table is swapped in on the window's thread after the worker ended, with only
    // the columns from old name to result marked as changed.
    if (status == UndoStatus::Undone && !result.undoneSteps.isEmpty())
        m_model->takeChangedTable(std::move(followed), ColOldName, ColResult);
    switch (status) {
    // The caller reports the change and asks again, so the undo action is not refreshed here.
    case UndoStatus::Changed:
        return false;
    case UndoStatus::Busy:
        tell(this, QStringLiteral("撤销记录正被另一个 Zorvane 使用(窗口或批处理), 请稍后再撤销"));
        break;
    case UndoStatus::NothingToUndo:
        tell(this, QStringLiteral("没有可以撤销的操作"));
        break;
    case UndoStatus::NothingRestored:
        memFile->setPlainText(result.failureLines.join(u'\n'));
        sbInfo->setText(nothingRestoredText(result));
        tell(this, nothingRestoredText(result));
        break;
    case UndoStatus::Undone:
        memFile->setPlainText(result.failureLines.join(u'\n'));
        if (result.cancelled) {
            sbInfo->setText(QStringLiteral("撤销已停止: %1 个文件已恢复, 其余仍可撤销").arg(result.restored));
            break;
        }
        if (result.left > 0) {
            sbInfo->setText(partlyUndoneText(result));
            break;
        }
        // Only a complete undo marks the run as followed; a cancelled or partial undo leaves the
        // rest to undo later.
        m_followedUndo = run.runId;
        sbInfo->setText(QStringLiteral("撤销完成: %1 个文件已恢复").arg(result.restored));
        break;
    }
    updateUndoAction();
    return true;
}

bool TfrmMain::offerUndoOfUnfinishedRun()
{
    // The undo action is refreshed whether or not a run is offered; true is returned once the user
    // agreed to undo.
    const std::optional<RunSummary> run = settleUnfinishedRun(lastJournalPath());
    updateUndoAction();
    if (!run
        || !askDefaultNo(this, QStringLiteral("上次换名没有正常结束, 涉及 %1 个文件。撤销上次操作吗?").arg(run->files)))
        return false;
    // When the journal changed in between, the ordinary undo question takes over with the run it
    // now holds.
    if (!undoAsked(*run)) {
        tell(this, journalChanged);
        actUndoExecute();
    }
    return true;
}

void TfrmMain::updateUndoAction()
{
    actUndo->setEnabled(hasUndoableRun(lastJournalPath()));
}

void TfrmMain::followJournal()
{
    // A run or undo of this window's own is still writing the journal.
    if (m_work->isRunning())
        return;
    const QByteArray path = lastJournalPath();
    // std::optional compares two empty stamps as equal, so a missing journal is handled once until
    // it appears.
    const std::optional<FileStamp> stamp = stampOf(path);
    if (stamp == m_journalSeen)
        return;
    m_journalSeen = stamp;
    updateUndoAction();
    // The journal itself is read only for an undo the list has not followed yet.
    const std::optional<JournalStatus> status = readJournalStatus(path);
    // The short status read decides first; only when it cannot be read, or names an undo not yet
    // followed, is the whole journal read.
    if (status && (!status->undone || status->runId == m_followedUndo))
        return;
    const std::optional<Journal> journal = readJournalFile(path);
    if (!journal || !journal->undone || journal->runId == m_followedUndo)
        return;
    m_followedUndo = journal->runId;
    // For this window's own run the live table gets its names back; for another run the list only
    // learns that it is stale, with the run's start as HH:mm.
    if (journal->runId == m_ownRunId) {
        restoreNamesInList(m_model->table(), renamedBackOf(*journal));
        m_model->columnsChanged(ColOldName, ColResult);
        sbInfo->setText(QStringLiteral("上次操作已在别处撤销, 列表已随之恢复"));
    } else if (listNamesFilesOf(m_model->table(), *journal)) {
        sbInfo->setText(QStringLiteral("列表已过期: 别处撤销了 %1 的操作, 请重新载入")
                                .arg(QDateTime::fromMSecsSinceEpoch(journal->startedMs).toString(QStringLiteral("HH:mm"))));
    }
}

void TfrmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Following on activation catches undos done by another window or a batch while this one was
    // in the background.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        followJournal();
}

} // namespace zorvane
