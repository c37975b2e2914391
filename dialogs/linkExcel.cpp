/*
 * Drives the correspondence-table dialog in two steps: open a workbook, then pick one of its
 * sheets and the sheet's old-name and new-name columns. Opening a workbook drops the previous
 * workbook, sheet and column lists, reads the new one through runRead and lists its sheets with
 * none picked. Picking a sheet clears the columns again, reads and checks that sheet, keeps it in
 * m_sheet and offers its column labels in both column lists. OK stays disabled until two different
 * columns are chosen. The four comparison options are loaded from QSettings when the dialog is
 * built and written back only in accept, so a cancelled dialog leaves them as they were.
 */
#include "linkExcel.h"

#include "errorbox.h"
#include "filedialogs.h"
#include "fontfit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace zorvane {

namespace {

// The comparison options are the one thing the dialog keeps from one use to the next.
QSettings optionStore()
{
    // The same two names are passed on every call, so loadOptions and saveOptions open one and the
    // same settings store.
    return QSettings(QStringLiteral("Zorvane"), QStringLiteral("Zorvane"));
}

// The keys share one group and each holds a bool; a key never written reads as unchecked in
// loadOptions.
const QString ignoreCaseKey = QStringLiteral("correspondence/ignoreCase");
const QString trimBlanksKey = QStringLiteral("correspondence/trimBlanks");
const QString keyWithExtensionKey = QStringLiteral("correspondence/keyWithExtension");
const QString wellNamesKey = QStringLiteral("correspondence/wellNames");

// The combo is placed by fixed geometry in a group box that has no layout; the object name lets it
// be found by name.
QComboBox *pickList(QWidget *parent, const QRect &geometry, const char *name)
{
    auto *list = new QComboBox(parent);
    list->setGeometry(geometry);
    list->setObjectName(QLatin1String(name));
    return list;
}

// The workbook chooser: every workbook the program reads, the Excel formats first.
void prepareOpenDialog(QFileDialog &odFile)
{
    // The shared setup runs first, so the accept mode, file mode and filters set after it are the
    // ones that hold.
    prepareFileDialog(odFile);
    odFile.setAcceptMode(QFileDialog::AcceptOpen);
    odFile.setFileMode(QFileDialog::AnyFile); // a typed name that does not exist is told when opened
    odFile.setNameFilters({QStringLiteral("Excel (*.xls *.xlsx)"),
                           QStringLiteral("OpenDocument (*.ods)"),
                           QStringLiteral("CSV/TSV (*.csv *.tsv *.txt)"),
                           QStringLiteral("所有文件 (*)")});
    // QFileDialog adds the default suffix to a typed name that has none, so "table" is looked for
    // as "table.xls".
    odFile.setDefaultSuffix(QStringLiteral("xls"));
}

// Shows the busy cursor until the returned guard goes.
auto busyCursor()
{
    // Override cursors stack; the guard pops exactly the one pushed here, also when the read
    // throws, because the guard is destroyed while the stack unwinds.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return qScopeGuard([] { QApplication::restoreOverrideCursor(); });
}

} // namespace

TfrmLinkExcel::TfrmLinkExcel(QWidget *parent)
    : QDialog(parent)
{
    // Every widget must exist before loadOptions sets the checkboxes and before the connections
    // below refer to them.
    buildLayout();
    loadOptions();
    connect(bbtnGetFile, &QPushButton::clicked, this, &TfrmLinkExcel::bbtnGetFileClick);
    // activated, not currentIndexChanged: picking the same sheet again reads it again.
    connect(cbSheet, &QComboBox::activated, this, &TfrmLinkExcel::cbSheetChange);
    // currentIndexChanged also fires when clearColumns empties the lists and when the index is set
    // back to -1, so updateOk runs on those changes too.
    connect(cbOldName, &QComboBox::currentIndexChanged, this, &TfrmLinkExcel::cbOldNameChange);
    connect(cbNewName, &QComboBox::currentIndexChanged, this, &TfrmLinkExcel::cbNewNameChange);
    // OK goes through the overridden accept, which saves the options; cancel rejects without
    // saving them.
    connect(bbtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmLinkExcel::~TfrmLinkExcel() = default;

void TfrmLinkExcel::buildLayout()
{
    setWindowTitle(QStringLiteral("对应表"));
    setSizeGripEnabled(false); // the status line carries the grip
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(createChoicePanel(), 1);
    body->addWidget(createButtonStrip());
    outer->addLayout(body, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->addWidget(new QLabel(QStringLiteral("仅对Excel97/2000进行测试,更高版本未经测试"), StatusBar1), 1);
    pbRead = new QProgressBar(StatusBar1);
    pbRead->setObjectName(QStringLiteral("pbRead"));
    pbRead->setMaximumWidth(100);
    pbRead->setTextVisible(false);
    pbRead->hide();
    StatusBar1->addPermanentWidget(pbRead);
    outer->addWidget(StatusBar1);

    // Focus moves through the two steps from top to bottom, then the options, then OK and cancel;
    // it starts on the workbook button.
    QWidget::setTabOrder(bbtnGetFile, cbSheet);
    QWidget::setTabOrder(cbSheet, cbOldName);
    QWidget::setTabOrder(cbOldName, cbNewName);
    QWidget::setTabOrder(cbNewName, ckbIgnoreCase);
    QWidget::setTabOrder(ckbIgnoreCase, ckbTrimBlanks);
    QWidget::setTabOrder(ckbTrimBlanks, ckbKeyWithExtension);
    QWidget::setTabOrder(ckbKeyWithExtension, ckbWellNames);
    QWidget::setTabOrder(ckbWellNames, bbtnOk);
    QWidget::setTabOrder(bbtnOk, BitBtn3);
    bbtnGetFile->setFocus();

    // The design size comes first, fitLayoutToFont then adjusts it to the font, and the centring
    // uses the size after that adjustment.
    resize(336, 352);
    fitLayoutToFont(this);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

QWidget *TfrmLinkExcel::createChoicePanel()
{
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);

    auto *source = new QGroupBox(QStringLiteral("第一步:获取数据"), panel);
    // The children of these boxes are placed by absolute geometry, so nothing but the fixed height
    // sizes each box.
    source->setFixedHeight(104);
    bbtnGetFile = new QPushButton(QStringLiteral("选择Excel表"), source);
    bbtnGetFile->setObjectName(QStringLiteral("bbtnGetFile"));
    bbtnGetFile->setGeometry(8, 20, 193, 25);
    auto *sheetGroup = new QGroupBox(QStringLiteral("选择表页(sheet)"), source);
    sheetGroup->setGeometry(8, 50, 193, 48);
    cbSheet = pickList(sheetGroup, {8, 20, 177, 22}, "cbSheet");
    layout->addWidget(source);
    layout->addSpacing(16);

    auto *columns = new QGroupBox(QStringLiteral("第二步:对应关系"), panel);
    columns->setFixedHeight(84);
    cbOldName = pickList(columns, {64, 24, 147, 22}, "cbOldName");
    cbNewName = pickList(columns, {64, 54, 147, 22}, "cbNewName");
    // Each caption takes its y and height from its combo, so moving a combo moves its caption; the
    // buddy lets the caption's shortcut focus the combo.
    for (const auto &[caption, list] : {std::pair{QStringLiteral("原文件名"), cbOldName},
                                        std::pair{QStringLiteral("新文件名"), cbNewName}}) {
        auto *label = new QLabel(caption, columns);
        label->setGeometry(8, list->y(), 52, list->height());
        label->setBuddy(list);
    }
    layout->addWidget(columns);
    layout->addSpacing(8);

    auto *matching = new QGroupBox(QStringLiteral("对应选项"), panel);
    matching->setFixedHeight(104);
    auto *matchingLayout = new QVBoxLayout(matching);
    matchingLayout->setContentsMargins(8, 4, 8, 4);
    matchingLayout->setSpacing(2);
    ckbIgnoreCase = new QCheckBox(QStringLiteral("忽略大小写"), matching);
    ckbTrimBlanks = new QCheckBox(QStringLiteral("忽略首尾空格"), matching);
    ckbKeyWithExtension = new QCheckBox(QStringLiteral("原文件名可含后缀"), matching);
    ckbWellNames = new QCheckBox(QStringLiteral("孔位号补零"), matching);
    ckbTrimBlanks->setToolTip(QStringLiteral("比较时去掉两边名称首尾的空格和不间断空格"));
    ckbKeyWithExtension->setToolTip(
        QStringLiteral("对应表中的原文件名可以带文件的后缀, 例如 IMG_0009.jpg"));
    ckbWellNames->setToolTip(QStringLiteral("96 孔或 384 孔板的孔位号写法不同也能对应: A1 与 A01, P1_A1 与 P1_A01"));
    for (QCheckBox *option : {ckbIgnoreCase, ckbTrimBlanks, ckbKeyWithExtension, ckbWellNames})
        matchingLayout->addWidget(option);
    layout->addWidget(matching);
    layout->addStretch(1);
    return panel;
}

QWidget *TfrmLinkExcel::createButtonStrip()
{
    auto *strip = new QWidget(this);
    strip->setFixedWidth(101);
    bbtnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确定"),
                             strip);
    bbtnOk->setObjectName(QStringLiteral("bbtnOk"));
    bbtnOk->setGeometry(13, 16, 75, 25);
    bbtnOk->setDefault(true);
    // Only updateOk enables OK, once a sheet has been read and two columns are chosen.
    bbtnOk->setEnabled(false);
    BitBtn3 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("取消"), strip);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setGeometry(13, 72, 75, 25);
    return strip;
}

void TfrmLinkExcel::bbtnGetFileClick()
{
    QFileDialog odFile(this);
    prepareOpenDialog(odFile);
    // Returning before anything is cleared keeps the open workbook, its sheet and its columns when
    // the chooser is cancelled.
    if (odFile.exec() != QDialog::Accepted || odFile.selectedFiles().isEmpty())
        return;
    openWorkbookFile(odFile.selectedFiles().constFirst());
}

void TfrmLinkExcel::openWorkbookFile(const QString &path)
{
    // Everything of the previous workbook is dropped first, so a cancelled or failing opening
    // leaves the dialog empty rather than mixed.
    clearColumns();
    m_workbook.reset();
    m_path = path;
    cbSheet->clear(); // a failed opening must not leave another workbook's sheets to pick
    try {
        std::unique_ptr<workbook::WorkbookReader> opened;
        // The reader lands in a local and moves into m_workbook only after the read finished, so a
        // cancelled or throwing read leaves m_workbook empty.
        if (!runRead(QStringLiteral("打开工作簿"), [&](const workbook::ReadProgress &progress) {
                opened = workbook::openWorkbook(path, progress);
            }))
            return; // cancelled: no workbook open
        m_workbook = std::move(opened);
        cbSheet->addItems(m_workbook->sheetNames());
        // addItems makes the first sheet current; -1 undoes that so no sheet counts as picked
        // until the user activates one.
        cbSheet->setCurrentIndex(-1);
    } catch (const workbook::WorkbookError &error) {
        showErrorBox(this, error.message());
    }
}

void TfrmLinkExcel::cbSheetChange(int index)
{
    clearColumns();
    // Without an open workbook, or with no sheet index, there is nothing to read and the lists
    // stay empty.
    if (!m_workbook || index < 0)
        return;
    try {
        workbook::Sheet sheet;
        if (!runRead(QStringLiteral("读取表页"), [&](const workbook::ReadProgress &progress) {
                sheet = m_workbook->readSheet(index, progress);
            })) {
            cbSheet->setCurrentIndex(-1); // cancelled: no sheet picked
            return;
        }
        // Checked before the move, so when checking throws, m_sheet stays as clearColumns left it
        // and the column lists stay empty.
        checkLookupSheet(sheet, m_path, cbSheet->itemText(index));
        m_sheet = std::move(sheet);
    } catch (const workbook::WorkbookError &error) {
        showErrorBox(this, error.message());
        return;
    }
    // clearColumns already removed an earlier sheet's message, so only this sheet's warning can
    // show.
    const QString warning = formulaWarning(m_sheet);
    if (!warning.isEmpty())
        StatusBar1->showMessage(warning);
    // Both lists get the same labels in sheet order, so a list index is a column index into
    // m_sheet, which oldNameColumn and newNameColumn return as it is.
    const QStringList labels = columnLabels(m_sheet.titles);
    for (QComboBox *list : {cbOldName, cbNewName}) {
        list->addItems(labels);
        list->setCurrentIndex(-1);
    }
}

bool TfrmLinkExcel::runRead(const QString &what, const std::function<void(const workbook::ReadProgress &)> &read)
{
    // With a runner set by the opening window, progress and cancelling are up to it; otherwise the
    // read runs on this thread under the busy cursor with a default progress and cannot be
    // cancelled, hence true.
    if (m_readRunner)
        return m_readRunner(what, read);
    const auto busy = busyCursor();
    read({});
    return true;
}

void TfrmLinkExcel::cbOldNameChange()
{
    updateOk();
}

void TfrmLinkExcel::cbNewNameChange()
{
    updateOk();
}

void TfrmLinkExcel::clearColumns()
{
    cbOldName->clear();
    cbNewName->clear();
    m_sheet = {};
    StatusBar1->clearMessage();
    bbtnOk->setEnabled(false);
}

void TfrmLinkExcel::updateOk()
{
    // Old column 0 and new column 2 enable OK; both at 1, or either at -1 because nothing is
    // picked or the lists were just cleared, keep it disabled.
    bbtnOk->setEnabled(cbOldName->currentIndex() >= 0 && cbNewName->currentIndex() >= 0
                       && cbOldName->currentIndex() != cbNewName->currentIndex());
}

int TfrmLinkExcel::oldNameColumn() const
{
    // -1 while no column is picked; otherwise the column's index in m_sheet.
    return cbOldName->currentIndex();
}

int TfrmLinkExcel::newNameColumn() const
{
    return cbNewName->currentIndex();
}

LookupOptions TfrmLinkExcel::options() const
{
    // The values are braced in the order ignore case, trim blanks, key with extension, well names,
    // which must stay the order LookupOptions takes them.
    return {ckbIgnoreCase->isChecked(), ckbTrimBlanks->isChecked(), ckbKeyWithExtension->isChecked(),
            ckbWellNames->isChecked()};
}

void TfrmLinkExcel::accept()
{
    // Saving before the base accept stores the options only when the dialog closes with OK.
    saveOptions();
    QDialog::accept();
}

void TfrmLinkExcel::loadOptions()
{
    const QSettings store = optionStore();
    ckbIgnoreCase->setChecked(store.value(ignoreCaseKey, false).toBool());
    ckbTrimBlanks->setChecked(store.value(trimBlanksKey, false).toBool());
    ckbKeyWithExtension->setChecked(store.value(keyWithExtensionKey, false).toBool());
    ckbWellNames->setChecked(store.value(wellNamesKey, false).toBool());
}

void TfrmLinkExcel::saveOptions() const
{
    QSettings store = optionStore();
    // Each checkbox is stored under its own key, the same keys loadOptions reads back.
    store.setValue(ignoreCaseKey, ckbIgnoreCase->isChecked());
    store.setValue(trimBlanksKey, ckbTrimBlanks->isChecked());
    store.setValue(keyWithExtensionKey, ckbKeyWithExtension->isChecked());
    store.setValue(wellNamesKey, ckbWellNames->isChecked());
}

} // namespace zorvane
