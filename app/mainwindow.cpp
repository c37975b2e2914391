/*
 * Builds the main window and keeps its size, position and column widths between runs. The
 * constructor makes the commands first, because the menus, the tool bar and the LongWork all take
 * them. It then makes the two panels, which create the grid and the progress bar that LongWork and
 * the grid's long work need. Every command made through makeAction first closes the grid's open
 * cell editor. A close goes through LongWork::mayClose before the settings are saved.
 */
#include "mainwindow.h"

#include "filegridview.h"
#include "fontfit.h"
#include "list/filetablemodel.h"
#include "look.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace zorvane {

namespace {

// Every command of the window is made here. Its first reaction to being chosen, ahead of the handler
// connected after it, closes an open cell editor and keeps its text, so every command sees the name
// the user was typing. An empty hint means no tool-tip at all (see HintOnlyToolTips).
QAction *makeAction(TfrmMain *window, const QString &caption, const QString &hint,
                    const char *category, const char *icon)
{
    // The icon is looked up by name among the resources: "opendir" gives ":/icons/opendir.svg".
    auto *action = new QAction(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))),
                               caption, window);
    action->setToolTip(hint);
    // The hint is kept apart from the tool-tip because Qt makes a tool-tip from the caption when
    // none is set; HintOnlyToolTips reads this property to know whether a command really has a
    // hint.
    action->setProperty("hint", hint);
    action->setProperty("category", QString::fromLatin1(category));
    // Connected here, before the caller connects its own handler, so Qt calls it first; advGrid is
    // null until createListPanel runs, hence the test.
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
    // Only a tool-tip event of a tool button whose action has an empty hint is stopped; every
    // other event, and every button with a hint, passes on unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        const auto *button = qobject_cast<QToolButton *>(watched);
        const QAction *action = button ? button->defaultAction() : nullptr;
        if (!action || !action->property("hint").toString().isEmpty())
            return false;
        // Returning true keeps the button from showing the caption as a tip; hideText also removes
        // a tip still shown from a neighbouring button.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
};

} // namespace

// The model exists before the panels are built, since createListPanel hands it to the grid.
TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
    , m_model(new FileTableModel(this))
{
    setWindowTitle(QStringLiteral("Zorvane V2.5"));
    setWindowIcon(QIcon(QStringLiteral(":/zorvane.svg")));
    // Actions first: createMenus and createToolBar add them, and the LongWork below keeps actExit
    // enabled.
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
    statusBar()->setFixedHeight(scaledPixels(26));
    // Only after both panels exist: pb comes from createSidePanel and advGrid from
    // createListPanel; actExit is the one command left usable while work runs.
    m_work = new LongWork(this, pb, {actExit});
    advGrid->setLongWork(m_work);

    // Smaller, the failure list's buttons and the tool bar's commands would be cut off.
    setMinimumSize(minimumSizeHint().expandedTo(
            QSize(findChild<QToolBar *>(QStringLiteral("ToolBar1"))->sizeHint().width(), 0)));
    // Centred on the screen's free area: with no scaling, a 1920×1040 area has centre (960, 520)
    // and the window's rect centre is (287, 263), so its top-left goes to (673, 257).
    // restoreSettings may later replace this.
    resize(scaledPixels(575), scaledPixels(528));
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// Makes every command and connects each to its handler; the two toggles below are plain checkable
// actions, so choosing them neither commits the cell editor nor carries a hint property.
void TfrmMain::createActions()
{
    actOpenDir = makeAction(this, QStringLiteral("目录"), {}, "file", "opendir");
    actOpenFile = makeAction(this, QStringLiteral("文件"), QStringLiteral("选择文件"), "file", "openfile");
    actSaveToExcel = makeAction(this, QStringLiteral("保存列表"), {}, "file", "savetoexcel");
    actExit = makeAction(this, QStringLiteral("退出"), {}, "file", "exit");
    actExcel = makeAction(this, QStringLiteral("对应表"), QStringLiteral("使用对应表填充新名称"), "do",
                          "excel");
    actBH = makeAction(this, QStringLiteral("自动编号"), QStringLiteral("自动编号"), "do", "numbering");
    actDateName = makeAction(this, QStringLiteral("拍摄时间命名"), QStringLiteral("按拍摄时间填充新名称"), "do",
                             "datename");
    actDateName->setIconText(QStringLiteral("拍摄时间")); // the full caption does not fit a tool button
    actUtf8 = makeAction(this, QStringLiteral("名称转为UTF-8"), QStringLiteral("把GBK编码的名称转为UTF-8"), "do",
                         "utf8");
    actRules = makeAction(this, tr("规则改名"), tr("用替换、大小写、插入、删除、整理、转写规则填充新名称"), "do",
                          "rules");
    actCheck = makeAction(this, QStringLiteral("检查"), QStringLiteral("检查换名会遇到的问题"), "do", "check");
    actCheckSaveto = makeAction(this, QStringLiteral("检查改名另存"), {}, "do", "check");
    actRename = makeAction(this, QStringLiteral("换名"), QStringLiteral("换名"), "do", "rename");
    actSaveto = makeAction(this, QStringLiteral("改名另存"), {}, "do", "saveto");
    actClearResult = makeAction(this, QStringLiteral("清空结果"), QStringLiteral("清除处理结果"), "do",
                                "clearresult");
    actAbout = makeAction(this, QStringLiteral("关于"), {}, "help", "about");
    actUndo = makeAction(this, QStringLiteral("撤销上次操作"), {}, "do", "undo");
    // The keys a Linux user reaches for; none moves files (renaming, copying and undo have none).
    actOpenDir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    actOpenFile->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    actSaveToExcel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    actAbout->setShortcut(QKeySequence(Qt::Key_F1));
    actOrdered = new QAction(QStringLiteral("按顺序修正"), this);
    actOrdered->setCheckable(true);
    actOrdered->setToolTip({});
    actCompanions = new QAction(QStringLiteral("伴随文件一起改名"), this);
    actCompanions->setCheckable(true);
    actCompanions->setToolTip({});
    // The companions choice is read once at start (off when never saved) and written back on every
    // toggle, so the next start finds it.
    actCompanions->setChecked(QSettings().value(QStringLiteral("run/companions"), false).toBool());
    connect(actCompanions, &QAction::toggled, this,
            [](bool on) { QSettings().setValue(QStringLiteral("run/companions"), on); });

    // Commands whose work is not built yet stay visible but disabled.
    connect(actOpenDir, &QAction::triggered, this, &TfrmMain::actOpenDirExecute);
    connect(actOpenFile, &QAction::triggered, this, &TfrmMain::actOpenFileExecute);
    connect(actSaveToExcel, &QAction::triggered, this, &TfrmMain::actSaveToExcelExecute);
    connect(actExcel, &QAction::triggered, this, &TfrmMain::actExcelExecute);
    connect(actBH, &QAction::triggered, this, &TfrmMain::actBHExecute);
    connect(actDateName, &QAction::triggered, this, &TfrmMain::actDateNameExecute);
    connect(actUtf8, &QAction::triggered, this, &TfrmMain::actUtf8Execute);
    connect(actRules, &QAction::triggered, this, &TfrmMain::actRulesExecute);
    connect(actCheck, &QAction::triggered, this, &TfrmMain::actCheckExecute);
    connect(actCheckSaveto, &QAction::triggered, this, &TfrmMain::actCheckSavetoExecute);
    connect(actRename, &QAction::triggered, this, &TfrmMain::actRenameExecute);
    connect(actSaveto, &QAction::triggered, this, &TfrmMain::actSavetoExecute);
    connect(actExit, &QAction::triggered, this, &TfrmMain::actExitExecute);
    connect(actClearResult, &QAction::triggered, this, &TfrmMain::actClearResultExecute);
    connect(actUndo, &QAction::triggered, this, &TfrmMain::actUndoExecute);
    // Called once after the connections so the undo command starts in the state updateUndoAction
    // sets.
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
    work->addAction(actDateName);
    work->addAction(actRules);
    work->addAction(actUtf8);
    work->addAction(actCheck);
    work->addAction(actCheckSaveto);
    work->addAction(actRename);
    // The two toggles sit among the commands whose runs they change: checking, renaming and
    // copying.
    work->addAction(actOrdered);
    work->addAction(actCompanions);
    work->addAction(actSaveto);
    work->addAction(actUndo);
    work->addSeparator();
    work->addAction(actClearResult);

    QMenu *help = menuBar()->addMenu(QStringLiteral("帮助"));
    help->addAction(actAbout);
}

void TfrmMain::createToolBar()
{
    QToolBar *ToolBar1 = addToolBar(QStringLiteral("工具栏")); // the name its context menu shows
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The buttons are at least 55×35 pixels, set below, so 16-pixel icons leave room for the
    // caption beneath.
    ToolBar1->setIconSize(QSize(16, 16));
    // One filter object, owned by the tool bar, serves every button.
    auto *toolTips = new HintOnlyToolTips(ToolBar1);
    // A null entry stands for a separator.
    const QList<QAction *> order = {actOpenDir, actOpenFile, nullptr,   actSaveToExcel, actExcel, actBH,
                                    actDateName, actRules, actCheck,   actRename,   actSaveto, nullptr,        actExit};
    for (QAction *action : order) {
        if (!action) {
            ToolBar1->addSeparator();
            continue;
        }
        ToolBar1->addAction(action);
        // The tool-tip event goes to the button rather than the bar, so the filter is installed on
        // each button that addAction created.
        if (QWidget *button = ToolBar1->widgetForAction(action)) {
            button->setMinimumSize(55, 35); // wider or taller where a larger font needs it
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
    // Queued: the load runs its own event loop, which must not run inside the drop's delivery.
    connect(advGrid, &FileGridView::pathsDropped, this, &TfrmMain::loadPaths, Qt::QueuedConnection);
    layout->addWidget(advGrid, 1);

    auto *GroupBox2 = new QGroupBox(QStringLiteral("文件处理失败列表"), Panel1);
    // A fixed height: the grid above takes every pixel the window gains or loses.
    GroupBox2->setFixedHeight(116);
    auto *groupLayout = new QVBoxLayout(GroupBox2);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    memFile = new QPlainTextEdit(GroupBox2);
    memFile->setLineWrapMode(QPlainTextEdit::NoWrap);
    memFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memFile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Files dropped here would paste their addresses as text.
    memFile->setAcceptDrops(false);
    memFile->viewport()->setAcceptDrops(false);
    groupLayout->addWidget(memFile);
    layout->addWidget(GroupBox2);

    auto *Panel3 = new QWidget(Panel1);
    Panel3->setFixedHeight(20);
    bbtnSaveFiles = new QPushButton(QIcon(QStringLiteral(":/icons/savelist.svg")),
                                    QStringLiteral("保存列表"), Panel3);
    // The buttons sit at fixed coordinates inside a fixed-height strip rather than in a layout;
    // fitLayoutToFont adjusts them afterwards.
    bbtnSaveFiles->setGeometry(76, 0, 80, 20);
    bbtnClearList = new QPushButton(QIcon(QStringLiteral(":/icons/clearlist.svg")),
                                    QStringLiteral("清除列表"), Panel3);
    bbtnClearList->setGeometry(331, 0, 81, 20);
    fitLayoutToFont(Panel3);
    // Read after fitLayoutToFont, so the strip is never narrower than the clear button's right
    // edge: at the coordinates given that is 331 + 81 = 412 pixels.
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
    // The frame is 133×128 with a 2-pixel border, leaving exactly the 129×124 area that the
    // caption and the picture below share.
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

    // Hidden and scaled 0–100 at start; LongWork shows it and moves it while work runs.
    pb = new QProgressBar(Panel2);
    pb->setRange(0, 100);
    pb->setTextVisible(false);
    pb->setFixedHeight(8);
    pb->hide();
    layout->addWidget(pb);
    return Panel2;
}

namespace {

const QString geometryKey = QStringLiteral("window/geometry");
const QString columnWidthsKey = QStringLiteral("grid/columnWidths");

} // namespace

void TfrmMain::restoreSettings()
{
    const QSettings settings;
    // With no saved geometry the array is empty, restoreGeometry changes nothing, and the centred
    // default size stays.
    restoreGeometry(settings.value(geometryKey).toByteArray());
    const QVariantList widths = settings.value(columnWidthsKey).toList();
    if (widths.size() != ColumnCount)
        return; // none saved, or from a grid of another shape
    for (int c = 0; c < ColumnCount; ++c)
        advGrid->setColumnWidth(c, qMax(1, widths[c].toInt()));
}

// Called only from closeEvent, so the values saved are those at the moment the window closes.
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
    // A refused close leaves the settings unsaved; they are written only on a close that goes
    // through.
    if (!m_work->mayClose()) {
        event->ignore();
        return;
    }
    saveSettings();
    QMainWindow::closeEvent(event);
}

} // namespace zorvane
