#include "mainwindow.h"

#include "about.h"
#include "correspondence.h"
#include "browseFolder.h"
#include "check.h"
#include "errorbox.h"
#include "filedialogs.h"
#include "filegridview.h"
#include "filetablemodel.h"
#include "global.h"
#include "linkExcel.h"
#include "listexport.h"
#include "loadPicture.h"
#include "numbering.h"
#include "openDir.h"
#include "openpaths.h"
#include "displayname.h"
#include "picturepreview.h"
#include "serialNub.h"
#include "undo.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QCloseEvent>
#include <QHeaderView>
#include <QStatusBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <exception>

namespace zorvane {

namespace {

// Every command of the window is made here. Its first reaction to being chosen, ahead of the handler
// connected after it, closes an open cell editor and keeps its text, so every command sees the name
// the user was typing. An empty hint means no tool-tip at all (see HintOnlyToolTips).
QAction *makeAction(TfrmMain *window, const QString &caption, const QString &hint,
                    const char *category, const char *icon)
{
    auto *action = new QAction(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))),
                               caption, window);
    action->setToolTip(hint);
    action->setProperty("hint", hint);
    action->setProperty("category", QString::fromLatin1(category));
    QObject::connect(action, &QAction::triggered, window, [window] {
        if (window->advGrid)
            window->advGrid->commitOpenEditor();
    });
    return action;
}

// A tool button shows its action's tool-tip, which Qt makes from the caption when the action has
// none; a command without a hint shows nothing.
class HintOnlyToolTips : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        const auto *button = qobject_cast<QToolButton *>(watched);
        const QAction *action = button ? button->defaultAction() : nullptr;
        if (!action || !action->property("hint").toString().isEmpty())
            return false;
        QToolTip::hideText();
        event->ignore();
        return true;
    }
};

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

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
    , m_model(new FileTableModel(this))
{
    setWindowTitle(QStringLiteral("Zorvane V2.5"));
    setWindowIcon(QIcon(QStringLiteral(":/zorvane.svg")));
    createActions();
    createMenus();
    createToolBar();

    auto *central = new QWidget(this);
    auto *columns = new QHBoxLayout(central);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(createListPanel(), 1);
    columns->addWidget(createSidePanel());
    setCentralWidget(central);

    sbInfo = new QLabel(this);
    statusBar()->addWidget(sbInfo, 1);
    statusBar()->setFixedHeight(26);

    // Smaller, the failure list's buttons and the tool bar's commands would be cut off.
    setMinimumSize(minimumSizeHint().expandedTo(
            QSize(findChild<QToolBar *>(QStringLiteral("ToolBar1"))->sizeHint().width(), 0)));
    resize(575, 528);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmMain::createActions()
{
    actOpenDir = makeAction(this, QStringLiteral("目录"), {}, "file", "opendir");
    actOpenFile = makeAction(this, QStringLiteral("文件"), QStringLiteral("选择文件"), "file", "openfile");
    actSaveToExcel = makeAction(this, QStringLiteral("保存列表"), {}, "file", "savetoexcel");
    actExit = makeAction(this, QStringLiteral("退出"), {}, "file", "exit");
    actExcel = makeAction(this, QStringLiteral("对应表"), QStringLiteral("使用对应表填充新名称"), "do",
                          "excel");
    actBH = makeAction(this, QStringLiteral("自动编号"), QStringLiteral("自动编号"), "do", "numbering");
    actCheck = makeAction(this, QStringLiteral("检查"), QStringLiteral("检查换名会遇到的问题"), "do", "check");
    actCheckSaveto = makeAction(this, QStringLiteral("检查改名另存"), {}, "do", "check");
    actRename = makeAction(this, QStringLiteral("换名"), QStringLiteral("换名"), "do", "rename");
    actSaveto = makeAction(this, QStringLiteral("改名另存"), {}, "do", "saveto");
    actClearResult = makeAction(this, QStringLiteral("清空结果"), QStringLiteral("清除处理结果"), "do",
                                "clearresult");
    actAbout = makeAction(this, QStringLiteral("关于"), {}, "help", "about");
    actUndo = makeAction(this, QStringLiteral("撤销上次操作"), {}, "do", "undo");
    actOrdered = new QAction(QStringLiteral("按顺序修正"), this);
    actOrdered->setCheckable(true);
    actOrdered->setToolTip({});

    // Commands whose work is not built yet stay visible but disabled.
    connect(actOpenDir, &QAction::triggered, this, &TfrmMain::actOpenDirExecute);
    connect(actOpenFile, &QAction::triggered, this, &TfrmMain::actOpenFileExecute);
    connect(actSaveToExcel, &QAction::triggered, this, &TfrmMain::actSaveToExcelExecute);
    connect(actExcel, &QAction::triggered, this, &TfrmMain::actExcelExecute);
    connect(actBH, &QAction::triggered, this, &TfrmMain::actBHExecute);
    connect(actCheck, &QAction::triggered, this, &TfrmMain::actCheckExecute);
    connect(actCheckSaveto, &QAction::triggered, this, &TfrmMain::actCheckSavetoExecute);
    connect(actRename, &QAction::triggered, this, &TfrmMain::actRenameExecute);
    connect(actSaveto, &QAction::triggered, this, &TfrmMain::actSavetoExecute);
    connect(actExit, &QAction::triggered, this, &TfrmMain::actExitExecute);
    connect(actClearResult, &QAction::triggered, this, &TfrmMain::actClearResultExecute);
    connect(actUndo, &QAction::triggered, this, &TfrmMain::actUndoExecute);
    updateUndoAction();
    connect(actAbout, &QAction::triggered, this, &TfrmMain::actAboutExecute);
}

void TfrmMain::createMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("文件"));
    file->addAction(actOpenDir);
    file->addAction(actOpenFile);
    file->addSeparator();
    file->addAction(actSaveToExcel);
    file->addSeparator();
    file->addAction(actExit);

    QMenu *work = menuBar()->addMenu(QStringLiteral("操作"));
    work->addAction(actExcel);
    work->addAction(actBH);
    work->addAction(actCheck);
    work->addAction(actCheckSaveto);
    work->addAction(actRename);
    work->addAction(actOrdered);
    work->addAction(actSaveto);
    work->addAction(actUndo);
    work->addSeparator();
    work->addAction(actClearResult);

    QMenu *help = menuBar()->addMenu(QStringLiteral("帮助"));
    help->addAction(actAbout);
}

void TfrmMain::createToolBar()
{
    QToolBar *ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    auto *toolTips = new HintOnlyToolTips(ToolBar1);
    const QList<QAction *> order = {actOpenDir, actOpenFile, nullptr,   actSaveToExcel, actExcel, actBH,
                                    actCheck,   actRename,   actSaveto, nullptr,        actExit};
    for (QAction *action : order) {
        if (!action) {
            ToolBar1->addSeparator();
            continue;
        }
        ToolBar1->addAction(action);
        if (QWidget *button = ToolBar1->widgetForAction(action)) {
            button->setFixedSize(55, 35);
            button->installEventFilter(toolTips);
        }
    }
}

QWidget *TfrmMain::createListPanel()
{
    auto *Panel1 = new QWidget(this);
    auto *layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    advGrid = new FileGridView(Panel1);
    advGrid->setModel(m_model);
    connect(advGrid, &FileGridView::clickSort, this, &TfrmMain::advGridClickSort);
    connect(advGrid, &FileGridView::pathsDropped, this, &TfrmMain::loadPaths);
    layout->addWidget(advGrid, 1);

    auto *GroupBox2 = new QGroupBox(QStringLiteral("文件处理失败列表"), Panel1);
    GroupBox2->setFixedHeight(116);
    auto *groupLayout = new QVBoxLayout(GroupBox2);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    memFile = new QPlainTextEdit(GroupBox2);
    memFile->setLineWrapMode(QPlainTextEdit::NoWrap);
    memFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memFile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    groupLayout->addWidget(memFile);
    layout->addWidget(GroupBox2);

    auto *Panel3 = new QWidget(Panel1);
    Panel3->setFixedHeight(20);
    bbtnSaveFiles = new QPushButton(QIcon(QStringLiteral(":/icons/savelist.svg")),
                                    QStringLiteral("保存列表"), Panel3);
    bbtnSaveFiles->setGeometry(76, 0, 80, 20);
    bbtnClearList = new QPushButton(QIcon(QStringLiteral(":/icons/clearlist.svg")),
                                    QStringLiteral("清除列表"), Panel3);
    bbtnClearList->setGeometry(331, 0, 81, 20);
    Panel3->setMinimumWidth(bbtnClearList->geometry().right() + 1);
    layout->addWidget(Panel3);

    connect(advGrid, &FileGridView::rowChanging, this, &TfrmMain::advGridRowChanging);
    connect(bbtnSaveFiles, &QPushButton::clicked, this, &TfrmMain::bbtnSaveFilesClick);
    connect(bbtnClearList, &QPushButton::clicked, this, &TfrmMain::bbtnClearListClick);
    return Panel1;
}

QWidget *TfrmMain::createSidePanel()
{
    auto *Panel2 = new QWidget(this);
    Panel2->setFixedWidth(135);
    auto *layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(1, 0, 1, 0);
    layout->setSpacing(0);

    Panel4 = new QFrame(Panel2);
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel4->setLineWidth(2);
    Panel4->setFixedSize(133, 128);
    auto *caption = new QLabel(QStringLiteral("空空如也"), Panel4);
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(2, 2, 129, 124);
    // The picture lies over the caption: the caption shows while it is hidden or empty.
    ImgView = new QLabel(Panel4);
    ImgView->setGeometry(2, 2, 129, 124);
    ImgView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(Panel4);
    layout->addStretch(1);

    Memo1 = new QPlainTextEdit(QStringLiteral("欢迎使用本软件 "), Panel2);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFixedHeight(200);
    layout->addWidget(Memo1);

    pb = new QProgressBar(Panel2);
    pb->setRange(0, 100);
    pb->setTextVisible(false);
    pb->setFixedHeight(8);
    pb->hide();
    layout->addWidget(pb);
    return Panel2;
}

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

namespace {

const QString geometryKey = QStringLiteral("window/geometry");
const QString columnWidthsKey = QStringLiteral("grid/columnWidths");

} // namespace

void TfrmMain::restoreSettings()
{
    const QSettings settings;
    restoreGeometry(settings.value(geometryKey).toByteArray());
    const QVariantList widths = settings.value(columnWidthsKey).toList();
    if (widths.size() != ColumnCount)
        return; // none saved, or from a grid of another shape
    for (int c = 0; c < ColumnCount; ++c)
        advGrid->setColumnWidth(c, qMax(1, widths[c].toInt()));
}

void TfrmMain::saveSettings() const
{
    QSettings settings;
    settings.setValue(geometryKey, saveGeometry());
    QVariantList widths;
    for (int c = 0; c < ColumnCount; ++c)
        widths.append(advGrid->columnWidth(c));
    settings.setValue(columnWidthsKey, widths);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    saveSettings();
    QMainWindow::closeEvent(event);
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
