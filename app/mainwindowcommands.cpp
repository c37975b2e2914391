#include "mainwindow.h"

#include "about.h"
#include "apply/check.h"
#include "apply/companions.h"
#include "apply/folderrename.h"
#include "apply/undo.h"
#include "browseFolder.h"
#include "dateName.h"
#include "errorbox.h"
#include "filedialogs.h"
#include "filegridview.h"
#include "gather/folderscan.h"
#include "gather/openpaths.h"
#include "gather/typefilter.h"
#include "linkExcel.h"
#include "list/displayname.h"
#include "list/errortext.h"
#include "list/filetablemodel.h"
#include "list/release.h"
#include "list/text.h"
#include "loadPicture.h"
#include "naming/correspondence.h"
#include "naming/sheetreport.h"
#include "naming/datenaming.h"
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
    loadInBackground([folder = dialog.folder(), mask = dialog.mask(),
                      subFolders = dialog.includeSubFolders()](LongWork::Control &control) {
        return GatheredPaths{scanFolder(folder, mask, subFolders, control.cancelFlag(), control.progress()),
                             {AddSlash(folder)}, {}};
    });
}

void TfrmMain::actOpenFileExecute()
{
    TfrmLoadPic dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    loadInBackground([paths = dialog.selectedPaths()](LongWork::Control &) {
        GatheredPaths gathered{paths, {}, {}};
        for (const QByteArray &path : paths)
            gathered.folders.append(splitPath(path).folder);
        return gathered;
    });
}

bool TfrmMain::loadInBackground(const std::function<GatheredPaths(LongWork::Control &)> &gather)
{
    FileTable table;
    const bool loaded = m_work->run(QStringLiteral("载入文件"), 0, [&](LongWork::Control &control) {
        const GatheredPaths gathered = gather(control);
        control.setStage(QStringLiteral("填入列表"), 0);
        table.fillGrid(gathered.paths);
        table.setLoadedFolders(gathered.folders);
    });
    if (loaded)
        m_model->replaceTable(std::move(table));
    return loaded;
}

bool TfrmMain::changeInBackground(const QString &what, int first, int last,
                                  const std::function<void(FileTable &, LongWork::Control &)> &change,
                                  bool keepCancelled, bool cancellable)
{
    FileTable copy;
    bool copied = false, completed = false;
    // Also when the change throws: what it did so far is what the list must show.
    const auto handOver = qScopeGuard([&] {
        if (copied && (completed || keepCancelled))
            m_model->takeChangedTable(std::move(copy), first, last);
        else
            releaseInBackground(std::move(copy));
    });
    completed = m_work->run(what, m_model->table().rowCount(), [&](LongWork::Control &control) {
        copy = m_model->table();
        copied = true;
        change(copy, control);
    }, cancellable);
    return completed;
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
    // A workbook is replaced without a question; anything else only when the user says so.
    if (workbook::replacingNeedsQuestion(m_model->table(), path)
        && QMessageBox::question(this, windowTitle(), workbook::replaceQuestionText(),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
        return;
    // A typed extension of a workbook format names the format; any other name is written in the
    // format of the entry chosen.
    saveListToWorkbook(path, workbook::formatOfFileName(path).value_or(
                                     workbookChoice(sdlgExcel.selectedNameFilter()).format));
}

void TfrmMain::saveListToWorkbook(const QByteArray &path, workbook::WorkbookFormat format)
{
    std::optional<QString> failure;
    try {
        // The list is only read, and nothing can change it while the work runs.
        m_work->run(QStringLiteral("保存列表"), m_model->table().rowCount() + 1, // the header row counts too
                    [&](LongWork::Control &control) {
                        workbook::exportList(m_model->table(), path, format, control.progress(),
                                             control.cancelFlag());
                    });
    } catch (const workbook::ExportError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = exceptionText(error);
    }
    // The window is back to normal before the error is shown.
    if (failure)
        showErrorBox(this, *failure);
}

void TfrmMain::actExcelExecute()
{
    TfrmLinkExcel dialog(this);
    // The dialog's reads of a workbook run off the window's thread, with their progress and 取消
    // in the dialog's own status bar.
    auto *reading = new LongWork(&dialog, dialog.StatusBar1, dialog.pbRead, {});
    dialog.setReadRunner([reading](const QString &what, const std::function<void(const workbook::ReadProgress &)> &read) {
        return reading->run(what, 100, [&read](LongWork::Control &control) {
            read({control.cancelFlag(), control.progress()});
        });
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    LookupCounts counts;
    SheetReport report;
    if (!changeInBackground(QStringLiteral("对应表"), ColNewName, ColNewName,
                            [&, oldColumn = dialog.oldNameColumn(), newColumn = dialog.newNameColumn(),
                             options = dialog.options()](FileTable &table, LongWork::Control &) {
                                counts = applyCorrespondence(table, dialog.sheet(), oldColumn, newColumn, options);
                                report = reportOnSheet(table, dialog.sheet(), oldColumn, newColumn, options,
                                                       counts.sheetRowOf);
                            }))
        return;
    sbInfo->setText(correspondenceSummary(counts) + sheetReportSummary(report));
    memFile->setPlainText(sheetReportPanel(report).join(u'\n'));
}

void TfrmMain::loadPaths(const QList<QByteArray> &paths)
{
    GatheredPaths gathered;
    if (!loadInBackground([&](LongWork::Control &control) {
            gathered = gatherPaths(paths, QStringLiteral("*.*"), false, control.cancelFlag(), control.progress());
            return gathered;
        }))
        return;
    if (gathered.missing.isEmpty())
        return;
    QStringList lines;
    for (const QByteArray &path : gathered.missing)
        lines.append(QStringLiteral("找不到 %1").arg(exactName(path)));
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
    changeInBackground(QStringLiteral("自动编号"), ColNewName, ColNewName,
                       [&, prefix = dialog.prefix(), step = dialog.step(), first = dialog.firstRow() - 1,
                        last = dialog.lastRow() - 1, companions = actCompanions->isChecked()](
                               FileTable &table, LongWork::Control &) {
                           // With companions, the files of one photo take one number.
                           const std::vector<int> groups = companions ? stemGroups(table) : std::vector<int>();
                           numberRows(table, prefix, *start, step, first, last, companions ? &groups : nullptr);
                       });
}

void TfrmMain::actDateNameExecute()
{
    std::vector<DateReading> readings;
    // A reading per row: freed off the window's thread however the command ends.
    const auto release = qScopeGuard([&] { releaseInBackground(std::move(readings)); });
    QByteArrayList models;
    // The list is only read, and nothing can change it while the work runs.
    const FileTable &table = m_model->table();
    const bool read = m_work->run(tr("读取拍摄时间"), table.rowCount(), [&](LongWork::Control &control) {
        readings = readDatesTaken(table, control.progress(), control.cancelFlag());
        models = cameraModels(readings);
    });
    if (!read || readings.empty())
        return;
    const int row = std::max(advGrid->currentIndex().row(), 0);
    TfrmDateName dialog(models, readings[size_t(row)],
                        displayText(table.cell(ColOldName, row) + table.cell(ColExtension, row)), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    nameByDateInBackground(readings, dialog.options());
}

void TfrmMain::nameByDateInBackground(const std::vector<DateReading> &readings, const DateNamingOptions &options)
{
    FileTable named;
    DateNamingCounts counts;
    const bool done = m_work->run(tr("拍摄时间命名"), 0, [&, companions = actCompanions->isChecked()](
                                                               LongWork::Control &control) {
        named = m_model->table();
        const std::vector<int> groups = companions ? stemGroups(named) : std::vector<int>();
        counts = nameRowsByDate(named, readings, options, groups.empty() ? nullptr : &groups, control.cancelFlag());
        if (!options.sortByDate)
            return;
        control.setStage(tr("按拍摄时间排序"), 0);
        named.reorder(dateTakenOrder(named, readings, options));
        named.renumber();
    });
    if (!done) {
        releaseInBackground(std::move(named));
        return;
    }
    if (options.sortByDate)
        m_model->takeSortedTable(std::move(named));
    else
        m_model->takeChangedTable(std::move(named), ColNewName, ColNewName);
    sbInfo->setText(dateNamingSummary(counts));
}

void TfrmMain::actUtf8Execute()
{
    TfrmUtf8 dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::optional<QString> failure;
    const QByteArray zipPath = dialog.zipPath();
    const bool folders = dialog.includeFolders();
    Utf8Counts counts;
    Utf8FolderCounts folderCounts;
    try {
        // An archive's contents are read for their CRC-32: on the worker, so the window stays painted.
        if (changeInBackground(QStringLiteral("名称转为UTF-8"), ColNewName, ColResult,
                               [&](FileTable &table, LongWork::Control &) {
                                   const std::optional<ZipNames> zip =
                                           zipPath.isEmpty() ? std::nullopt : std::optional(zipNamesFor(table, zipPath));
                                   counts = convertNamesToUtf8(table, zip ? &*zip : nullptr);
                                   if (folders)
                                       folderCounts = convertFoldersToUtf8(table, zip ? &*zip : nullptr);
                                   else
                                       table.setFolderRenames({});
                               },
                               false, false))
            sbInfo->setText(utf8Summary(counts) + (folders ? utf8FolderSummary(folderCounts) : QString()));
    } catch (const ZipNamesError &error) {
        failure = error.message;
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
    CheckCounts counts;
    const bool ordered = actOrdered->isChecked();
    const bool companions = actCompanions->isChecked();
    if (changeInBackground(QStringLiteral("检查"), ColResult, ColResult,
                           [&](FileTable &table, LongWork::Control &control) {
                               // A folder of many files takes a while to read: its own stage, then the rows'.
                               FolderSnapshots snapshots([&control, rows = table.rowCount()](const QByteArray &folder) {
                                   if (folder.isEmpty())
                                       control.setStage(tr("检查"), rows);
                                   else
                                       control.setStage(tr("读取目录 %1…").arg(displayText(folder)), 0);
                               });
                               counts = companions ? checkWithCompanions(table, mode, targetFolder, ordered,
                                                                         control.progress(), control.cancelFlag(),
                                                                         &snapshots)
                                                   : checkNewNames(table, mode, targetFolder, ordered,
                                                                   control.progress(), control.cancelFlag(),
                                                                   &snapshots);
                           }))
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
    // A run cut short elsewhere is settled, and offered for undo, before this run's journal
    // replaces its own; after an undo the list has changed under the new names, so the run stops.
    if (unfinishedRun(lastJournalPath()) && offerUndoOfUnfinishedRun())
        return;
    JournalWriter journal;
    QString reason;
    if (!journal.open(lastJournalPath(), &reason) && !confirmRunWithoutJournal(reason))
        return;
    try {
        runApplyNewNames(mode, targetFolder, journal.isOpen() ? &journal : nullptr);
    } catch (const std::exception &error) {
        // The window is already back to normal; the error ends the run like any unexpected error.
        showErrorBox(this, exceptionText(error));
    }
    if (journal.runId() != 0)
        m_ownRunId = journal.runId();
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
    memFile->clear();
    ApplyResult result;
    // The folders that a conversion to UTF-8 set to be renamed go after the files, once.
    FolderPass folders(mode == ApplyMode::Rename ? m_model->table().folderRenames() : QList<FolderRename>());
    // Runs on the way out whatever happens, so a run cut short still tells what it did.
    const auto finish = qScopeGuard([&] {
        memFile->setPlainText((result.failureLines + folders.failureLines()).join(u'\n'));
        sbInfo->setText(summaryText(result.successCount)
                        + (folders.steps() > 0 ? folderRunSummary(folders) : QString())
                        + (result.cancelled ? QStringLiteral(", 其余未执行") : QString()));
    });
    // A cancelled run keeps the outcomes of the rows it did; the others read "未执行".
    changeInBackground(mode == ApplyMode::Rename ? QStringLiteral("换名") : QStringLiteral("改名另存"),
                       ColOldName, ColResult,
                       [&, ordered = actOrdered->isChecked(), companions = actCompanions->isChecked()](
                               FileTable &table, LongWork::Control &control) {
                           ApplyOptions options{journal, ordered, control.cancelFlag()};
                           options.folders = folders.steps() > 0 ? &folders : nullptr;
                           // The list follows the folders renamed, also when the run ends early.
                           const auto followFolders = qScopeGuard([&] {
                               followFolderMoves(table, folders.renamed());
                               table.setFolderRenames({});
                           });
                           if (companions)
                               applyWithCompanions(table, mode, targetFolder, result, control.progress(), options);
                           else
                               ApplyNewNames(table, mode, targetFolder, result, control.progress(), options);
                       },
                       true);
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
        showErrorBox(this, QStringLiteral("无法创建文件 %1").arg(fileName));
        return;
    }
    file.write(toCrLfLines(memFile->toPlainText()));
    if (!file.commit())
        showErrorBox(this, QStringLiteral("无法写入文件 %1").arg(fileName));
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
