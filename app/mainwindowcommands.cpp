#include "mainwindow.h"

#include "about.h"
#include "apply/check.h"
#include "apply/undo.h"
#include "browseFolder.h"
#include "errorbox.h"
#include "filedialogs.h"
#include "filegridview.h"
#include "gather/folderscan.h"
#include "gather/openpaths.h"
#include "gather/typefilter.h"
#include "linkExcel.h"
#include "list/displayname.h"
#include "list/filetablemodel.h"
#include "list/text.h"
#include "loadPicture.h"
#include "naming/correspondence.h"
#include "naming/numbering.h"
#include "naming/utf8names.h"
#include "openDir.h"
#include "picturepreview.h"
#include "serialNub.h"
#include "utf8Names.h"
#include "workbook/listexport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTimer>

#include <exception>

namespace zorvane {

namespace {

// The entries of the list's save dialog: the first is the one shown at first.
struct WorkbookChoice {
    const char *filter;
    const char *suffix;
    workbook::WorkbookFormat format;
};

const WorkbookChoice workbookChoices[] = {
    {"EXCEL (*.xls)", "xls", workbook::WorkbookFormat::Xls},
    {"EXCEL 2007 (*.xlsx)", "xlsx", workbook::WorkbookFormat::Xlsx},
    {"CSV (*.csv)", "csv", workbook::WorkbookFormat::Csv},
};

const WorkbookChoice &workbookChoice(const QString &filter)
{
    for (const WorkbookChoice &choice : workbookChoices) {
        if (filter == QLatin1String(choice.filter))
            return choice;
    }
    return workbookChoices[0];
}

} // namespace

void TfrmMain::actOpenDirExecute()
{
    TfrmDir dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_model->fillGrid(scanFolder(dialog.folder(), dialog.mask(), dialog.includeSubFolders()));
}

void TfrmMain::actOpenFileExecute()
{
    TfrmLoadPic dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_model->fillGrid(dialog.selectedPaths());
}

void TfrmMain::actSaveToExcelExecute()
{
    QFileDialog sdlgExcel(this);
    sdlgExcel.setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters;
    for (const WorkbookChoice &choice : workbookChoices)
        filters.append(QLatin1String(choice.filter));
    sdlgExcel.setNameFilters(filters);
    sdlgExcel.setDefaultSuffix(QLatin1String(workbookChoices[0].suffix));
    sdlgExcel.setOption(QFileDialog::DontConfirmOverwrite);
    prepareFileDialog(sdlgExcel);
    // A name typed without an extension gets the one of the entry chosen.
    connect(&sdlgExcel, &QFileDialog::filterSelected, &sdlgExcel, [&sdlgExcel](const QString &filter) {
        sdlgExcel.setDefaultSuffix(QLatin1String(workbookChoice(filter).suffix));
    });
    if (sdlgExcel.exec() != QDialog::Accepted || sdlgExcel.selectedFiles().isEmpty())
        return;
    const QByteArray path = QFile::encodeName(sdlgExcel.selectedFiles().constFirst());
    // A typed extension of a workbook format names the format; any other name is written in the
    // format of the entry chosen.
    saveListToWorkbook(path, workbook::formatOfFileName(path).value_or(
                                     workbookChoice(sdlgExcel.selectedNameFilter()).format));
}

void TfrmMain::saveListToWorkbook(const QByteArray &path, workbook::WorkbookFormat format)
{
    std::optional<QString> failure;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        pb->setRange(0, m_model->table().rowCount() + 1); // the header row counts too
        pb->setValue(0);
        pb->show();
        const auto restore = qScopeGuard([this] {
            pb->hide();
            QApplication::restoreOverrideCursor();
        });
        try {
            workbook::exportList(m_model->table(), path, format, [this](int rowsDone) { pb->setValue(rowsDone); });
        } catch (const workbook::ExportError &error) {
            failure = error.message();
        } catch (const std::exception &error) {
            failure = QString::fromLocal8Bit(error.what());
        }
    }
    // The window is back to normal before the error is shown.
    if (failure)
        showErrorBox(this, *failure);
}

void TfrmMain::actExcelExecute()
{
    TfrmLinkExcel dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor); // a list of a million rows takes a moment
    const LookupCounts counts = applyCorrespondence(m_model->table(), dialog.sheet(),
                                                    dialog.oldNameColumn(), dialog.newNameColumn(),
                                                    dialog.options());
    m_model->columnsChanged(ColNewName, ColNewName);
    QApplication::restoreOverrideCursor();
    sbInfo->setText(correspondenceSummary(counts));
}

void TfrmMain::loadPaths(const QList<QByteArray> &paths)
{
    const GatheredPaths gathered = gatherPaths(paths);
    m_model->fillGrid(gathered.paths);
    if (gathered.missing.isEmpty())
        return;
    QStringList lines;
    for (const QByteArray &path : gathered.missing)
        lines.append(QStringLiteral("找不到 %1").arg(displayText(path)));
    // After the window shows, so the box has the window beneath it.
    QTimer::singleShot(0, this, [this, message = lines.join(u'\n')] { showErrorBox(this, message); });
}

void TfrmMain::actBHExecute()
{
    TfrmSerial dialog(m_model->table().rowCount(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::optional<StartNumber> start = parseStartNumber(dialog.startNumber());
    if (!start) {
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("起始编号只允许数字"));
        return;
    }
    // The list counts rows from 1, the table from 0.
    numberRows(m_model->table(), dialog.prefix(), *start, dialog.step(), dialog.firstRow() - 1,
               dialog.lastRow() - 1);
    m_model->columnsChanged(ColNewName, ColNewName);
}

void TfrmMain::actUtf8Execute()
{
    TfrmUtf8 dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::optional<QString> failure;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor); // an archive's contents are read for their CRC-32
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        try {
            const QByteArray zipPath = dialog.zipPath();
            const std::optional<ZipNames> zip = zipPath.isEmpty() ? std::nullopt
                                                                  : std::optional(zipNamesFor(m_model->table(), zipPath));
            const Utf8Counts counts = convertNamesToUtf8(m_model->table(), zip ? &*zip : nullptr);
            m_model->columnsChanged(ColNewName, ColResult);
            sbInfo->setText(utf8Summary(counts));
        } catch (const ZipNamesError &error) {
            failure = error.message;
        }
    }
    if (failure)
        showErrorBox(this, *failure); // the list stays as it was
}

void TfrmMain::actCheckExecute()
{
    showCheck(ApplyMode::Rename, {});
}

void TfrmMain::actCheckSavetoExecute()
{
    if (const std::optional<QByteArray> folder = askCopyFolder())
        showCheck(ApplyMode::Copy, *folder);
}

void TfrmMain::showCheck(ApplyMode mode, const QByteArray &targetFolder)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const CheckCounts counts = checkNewNames(m_model->table(), mode, targetFolder);
    m_model->columnsChanged(ColResult, ColResult);
    sbInfo->setText(checkSummaryText(counts));
}

void TfrmMain::actRenameExecute()
{
    applyNewNames(ApplyMode::Rename, {});
}

void TfrmMain::actSavetoExecute()
{
    if (const std::optional<QByteArray> folder = askCopyFolder())
        applyNewNames(ApplyMode::Copy, *folder);
}

std::optional<QByteArray> TfrmMain::askCopyFolder()
{
    return BrowseFolder(this, QStringLiteral("选择照片存放位置"));
}

void TfrmMain::applyNewNames(ApplyMode mode, const QByteArray &targetFolder)
{
    JournalWriter journal;
    QString reason;
    if (!journal.open(lastJournalPath(), &reason) && !confirmRunWithoutJournal(reason))
        return;
    try {
        runApplyNewNames(mode, targetFolder, journal.isOpen() ? &journal : nullptr);
    } catch (const std::exception &error) {
        // The window is already back to normal; the error ends the run like any unexpected error.
        showErrorBox(this, QString::fromUtf8(error.what()));
    }
    updateUndoAction();
}

bool TfrmMain::confirmRunWithoutJournal(const QString &reason)
{
    QMessageBox question(QMessageBox::Question, windowTitle(), QStringLiteral("无法记录撤销信息, 仍然继续?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setInformativeText(reason);
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

void TfrmMain::runApplyNewNames(ApplyMode mode, const QByteArray &targetFolder, JournalWriter *journal)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    pb->setRange(0, m_model->table().rowCount() + 1); // the header row counts too
    pb->setValue(0);
    pb->show();
    memFile->clear();
    ApplyResult result;
    // Runs on the way out whatever happens, so a run cut short still leaves the window usable and
    // tells what it did.
    const auto finish = qScopeGuard([&] {
        memFile->setPlainText(result.failureLines.join(u'\n'));
        sbInfo->setText(summaryText(result.successCount));
        pb->hide();
        m_model->columnsChanged(ColOldName, ColResult);
        QApplication::restoreOverrideCursor();
    });
    ApplyNewNames(m_model->table(), mode, targetFolder, result,
                  [this](int rowsDone) { pb->setValue(rowsDone); }, {journal, actOrdered->isChecked()});
}

void TfrmMain::actUndoExecute()
{
    UndoResult result;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const UndoStatus status = undoJournal(lastJournalPath(), result);
    QApplication::restoreOverrideCursor();
    updateUndoAction();
    if (status != UndoStatus::Undone) {
        QMessageBox::information(this, QStringLiteral("提示"),
                                 status == UndoStatus::Busy ? QStringLiteral("另一个窗口正在换名, 请稍后再撤销")
                                                            : QStringLiteral("没有可以撤销的操作"));
        return;
    }
    restoreNamesInList(m_model->table(), result.renamedBack);
    m_model->columnsChanged(ColOldName, ColResult);
    memFile->setPlainText(result.failureLines.join(u'\n'));
    sbInfo->setText(QStringLiteral("撤销完成: %1 个文件已恢复").arg(result.restored));
}

void TfrmMain::offerUndoOfUnfinishedRun()
{
    const int files = settleUnfinishedRun(lastJournalPath());
    updateUndoAction();
    if (files > 0
        && QMessageBox::question(this, windowTitle(),
                                 QStringLiteral("上次换名没有正常结束, 涉及 %1 个文件。撤销上次操作吗?").arg(files))
                == QMessageBox::Yes)
        actUndoExecute();
}

void TfrmMain::updateUndoAction()
{
    actUndo->setEnabled(hasUndoableRun(lastJournalPath()));
}

void TfrmMain::advGridClickSort(int /*ACol*/)
{
    m_model->renumber();
}

void TfrmMain::actClearResultExecute()
{
    m_model->clearResults();
}

void TfrmMain::actExitExecute()
{
    close();
}

void TfrmMain::actAboutExecute()
{
    TAboutBox about(this);
    about.exec();
}

void TfrmMain::bbtnSaveFilesClick()
{
    QFileDialog sdSaveFailFiles(this);
    sdSaveFailFiles.setAcceptMode(QFileDialog::AcceptSave);
    sdSaveFailFiles.setNameFilter(QStringLiteral("TXT (*.txt)"));
    sdSaveFailFiles.setDefaultSuffix(QStringLiteral("txt"));
    sdSaveFailFiles.setOption(QFileDialog::DontConfirmOverwrite);
    prepareFileDialog(sdSaveFailFiles);
    if (sdSaveFailFiles.exec() != QDialog::Accepted || sdSaveFailFiles.selectedFiles().isEmpty())
        return;
    saveFailureList(sdSaveFailFiles.selectedFiles().constFirst());
}

void TfrmMain::saveFailureList(const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        showErrorBox(this, QStringLiteral("Cannot create file %1").arg(fileName));
        return;
    }
    file.write(toCrLfLines(memFile->toPlainText()));
    if (!file.commit())
        showErrorBox(this, QStringLiteral("Cannot write file %1: %2").arg(fileName, file.errorString()));
}

void TfrmMain::bbtnClearListClick()
{
    memFile->clear();
}

void TfrmMain::viewPic(const QByteArray &path)
{
    ImgView->show();
    ImgView->clear(); // nothing of the previous preview may stay
    const PicturePreview preview = renderPicturePreview(path, ImgView->size());
    if (preview.image.isNull()) {
        // A damaged, empty or unreadable picture (also EMF/WMF, which no reader decodes) shows
        // the frame's caption rather than a blank frame.
        ImgView->hide();
        return;
    }
    ImgView->setPixmap(QPixmap::fromImage(preview.image));
}

void TfrmMain::advGridRowChanging(int /*oldRow*/, int newRow)
{
    const QByteArray path = newRow >= 0 ? m_model->table().path(newRow) : QByteArray();
    if (IsPictureFile(path))
        viewPic(path);
    else
        ImgView->hide();
}

} // namespace zorvane
