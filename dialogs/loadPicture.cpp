/*
 * Drives a file picker in three columns: volumes and a folder chain, the files of one folder
 * through PickerFileModel with a type filter, and a preview of the clicked picture. Every move to
 * another folder goes through openFolder, which enters the folder, reloads the model with the
 * current mask, rebuilds the folder list, selects the holding volume and resets the OK state.
 * Changes of the file selection are handled once, through a queued call, after selection and focus
 * mark have settled; selections the program makes itself are muted by m_quietSelection. AllowDoOK
 * enables OK once files are selected, and NotAllowDoOK disables it and clears the counter and
 * preview whenever the listed files change.
 */
#include "loadPicture.h"

#include "errorbox.h"
#include "gather/folders.h"
#include "gather/folderscan.h"
#include "gather/pickerfilemodel.h"
#include "gather/typefilter.h"
#include "gather/typefilter.h"
#include "list/displayname.h"
#include "list/errortext.h"
#include "fontfit.h"
#include "look.h"
#include "picturepreview.h"
#include "typeFilterGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

namespace zorvane {

namespace {

// Both roles lie above Qt::UserRole so they never meet Qt's own roles; each folder entry carries
// its full path, ending with '/', and its depth.
constexpr int FolderPathRole = Qt::UserRole + 1;
constexpr int FolderLevelRole = Qt::UserRole + 2;

// Draws the folder list's entries indented by their depth, so the chain reads as a path.
class IndentedItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem indented(option);
        // Eight pixels per level: an entry at depth 3 starts 24 pixels further right, everything
        // else of the row is drawn as usual.
        indented.rect.setLeft(option.rect.left() + 8 * index.data(FolderLevelRole).toInt());
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

// A name as the grid shows it.
QString shownName(const QByteArray &name)
{
    // gbkReading is used when it gives a value; displayText is computed either way, since value_or
    // takes its fallback as an argument.
    return gbkReading(name).value_or(displayText(name));
}

} // namespace

TfrmLoadPic::TfrmLoadPic(QWidget *parent)
    : QDialog(parent)
    , m_files(new PickerFileModel(this))
{
    setWindowTitle(QStringLiteral("调入图像"));
    QFont dialogFont = windowFont();
    // The pixel size passed here is the same 13 that fitLayoutToFont gets below, so the layout is
    // fitted to the font actually set.
    dialogFont.setPixelSize(scaledPixels(13));
    setFont(dialogFont);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(0);
    // Only the folder column stretches when the dialog grows; the file and preview columns keep
    // their fixed widths.
    columns->addWidget(createFolderColumn(), 1);
    columns->addWidget(createFileColumn());
    columns->addWidget(createPreviewColumn());
    outer->addLayout(columns, 1);
    auto *statusBar = new QStatusBar(this);
    statusBar->setFixedHeight(19);
    statusBar->setSizeGripEnabled(false);
    sbInfo = new QLabel(statusBar);
    statusBar->addWidget(sbInfo, 1);
    outer->addWidget(statusBar);
    resize(489, 442); // the client area of a 497 x 469 window
    fitLayoutToFont(this, 13);

    // The lists start in the process's current folder; one that has vanished leaves nothing to
    // show, so the picker starts at home instead.
    QByteArray start = currentFolder();
    if (start.isEmpty())
        start = enterFolder(QFile::encodeName(QDir::homePath())).value_or(QByteArray("/"));
    // The filter text is kept so sbtAddExClick can append a typed mask to it and rebuild the
    // combo.
    m_filterText = pickerFilterText();
    for (const TypeFilterEntry &entry : parseTypeFilter(m_filterText))
        fcbFilt->addItem(entry.name, entry.mask);
    // The model is filled first because fillFolderList and showVolumeOf both work from the folder
    // it shows; fillVolumes must run before showVolumeOf so the combo holds the volumes.
    m_files->show(start, fcbFilt->currentData().toString());
    fillVolumes();
    fillFolderList();
    showVolumeOf(start);
    // The dialog opens with OK disabled and the counter and preview empty, as nothing is selected
    // yet.
    NotAllowDoOK();

    // activated fires only for picks by the user, not when showVolumeOf moves the combo, so a
    // resync never opens a folder.
    connect(dcbDirver, &QComboBox::activated, this, &TfrmLoadPic::dcbDirverPick);
    connect(dlbFoldList, &QListWidget::itemActivated, this, &TfrmLoadPic::dlbFoldListOpen);
    // The selection model is the one created when createFileColumn set the model; setting another
    // model would replace it and lose this connection.
    connect(flbFileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmLoadPic::fileSelectionChanged);
    connect(ckbSelType, &QCheckBox::clicked, this, &TfrmLoadPic::ckbSelTypeClick);
    connect(fcbFilt, &QComboBox::activated, this, &TfrmLoadPic::fcbFiltPick);
    connect(sbtAddEx, &QToolButton::clicked, this, &TfrmLoadPic::sbtAddExClick);
    connect(sbtAddAll, &QToolButton::clicked, this, &TfrmLoadPic::sbtAddAllClick);
    connect(bbtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget *TfrmLoadPic::createFolderColumn()
{
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *strip = new QWidget(column);
    strip->setFixedHeight(32);
    dcbDirver = new QComboBox(strip);
    dcbDirver->setGeometry(2, 8, 145, 19);
    layout->addWidget(strip);
    dlbFoldList = new QListWidget(column);
    dlbFoldList->setToolTip(QStringLiteral("双击打开目录"));
    dlbFoldList->setItemDelegate(new IndentedItemDelegate(dlbFoldList));
    dlbFoldList->setUniformItemSizes(true);
    layout->addWidget(dlbFoldList, 1);
    return column;
}

QGroupBox *TfrmLoadPic::createFileColumn()
{
    auto *GroupBox1 = new QGroupBox(QStringLiteral("当前图片"), this);
    GroupBox1->setFixedWidth(144);
    auto *layout = new QVBoxLayout(GroupBox1);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);

    flbFileList = new QListView(GroupBox1);
    flbFileList->setModel(m_files);
    flbFileList->setUniformItemSizes(true); // a long list lays out at once
    flbFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    flbFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(flbFileList, 1);

    auto *strip = new QWidget(GroupBox1);
    strip->setFixedHeight(24);
    ckbSelType = new QCheckBox(QStringLiteral("增强方式"), strip);
    fitToContentsAtDesign(ckbSelType);
    ckbSelType->move(8, 3);
    ckbSelType->setChecked(true);
    ckbSelType->setToolTip(QStringLiteral("使用Shift或Ctrl快速选择"));
    layout->addWidget(strip);

    auto *GroupBox4 = new QGroupBox(QStringLiteral("格式选择"), GroupBox1);
    GroupBox4->setFixedHeight(93);
    // Only the three controls' pointers are kept; their building and placing inside the group box
    // are left to createTypeFilterControls.
    const TypeFilterControls typeFilter = createTypeFilterControls(GroupBox4, 21);
    fcbFilt = typeFilter.fcbFilt;
    ledtUser = typeFilter.ledtUser;
    sbtAddEx = typeFilter.sbtAddEx;
    layout->addWidget(GroupBox4);
    return GroupBox1;
}

QWidget *TfrmLoadPic::createPreviewColumn()
{
    auto *column = new QWidget(this);
    column->setFixedWidth(129);
    // The minimum height keeps the cancel button, placed at y 360 and 25 high, inside the column.
    column->setMinimumHeight(390);

    auto *GroupBox3 = new QGroupBox(QStringLiteral("预览"), column);
    GroupBox3->setGeometry(0, 0, 129, 185);
    Panel3 = new QFrame(GroupBox3);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel3->setLineWidth(2);
    Panel3->setGeometry(2, 15, 125, 124);
    auto *caption = new QLabel(QStringLiteral("空空如也"), Panel3);
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(2, 2, 121, 120);
    // The picture lies over the caption: the caption shows while it is hidden or empty.
    ImgView = new QLabel(Panel3);
    ImgView->setGeometry(2, 2, 121, 120);
    ImgView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbInfo = new QLabel(GroupBox3);
    lbInfo->setGeometry(8, 144, 115, 16);
    ckbViewPic = new QCheckBox(QStringLiteral("预览"), GroupBox3);
    fitToContentsAtDesign(ckbViewPic);
    ckbViewPic->move(8, 163);
    ckbViewPic->setChecked(true);

    sbtAddAll = new QToolButton(column);
    sbtAddAll->setText(QStringLiteral("全部选中"));
    sbtAddAll->setGeometry(24, 203, 65, 22);
    bbtnOk = new QPushButton(QStringLiteral("确定"), column);
    bbtnOk->setGeometry(24, 320, 75, 25);
    bbtnOk->setDefault(true);
    bbtnCancel = new QPushButton(QStringLiteral("取消"), column);
    bbtnCancel->setGeometry(24, 360, 75, 25);
    return column;
}

QByteArray TfrmLoadPic::folder() const
{
    return m_files->folder();
}

PathList TfrmLoadPic::selectedPaths() const
{
    QList<int> rows;
    // Rows are taken as the selection model gives them, and the model maps them to full paths.
    for (const QModelIndex &index : flbFileList->selectionModel()->selectedRows())
        rows.append(index.row());
    return m_files->paths(rows);
}

void TfrmLoadPic::fillVolumes()
{
    m_volumes = pickableVolumes(QFile::encodeName(QDir::homePath()));
    for (const Volume &volume : m_volumes) {
        const QString mount = displayText(volume.mountPoint);
        // A volume with a label shows it in brackets, as "/media/disk [DATA]"; combo entries stay
        // in m_volumes order, so a combo index is an index into m_volumes.
        dcbDirver->addItem(volume.label.isEmpty() ? mount : mount + QStringLiteral(" [%1]").arg(volume.label));
    }
}

void TfrmLoadPic::showVolumeOf(const QByteArray &folder)
{
    dcbDirver->setCurrentIndex(volumeHolding(m_volumes, folder));
}

void TfrmLoadPic::fillFolderList()
{
    dlbFoldList->clear();
    const QByteArray folder = m_files->folder();
    const QList<QByteArray> chain = folderChain(folder);
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto add = [this](const QIcon &icon, const QString &text, const QByteArray &path, int level) {
        auto *item = new QListWidgetItem(icon, text, dlbFoldList);
        item->setData(FolderPathRole, path);
        item->setData(FolderLevelRole, level);
    };
    for (int level = 0; level < chain.size(); ++level) {
        const QByteArray &path = chain[level];
        // The trailing '/' is chopped before taking the last segment: "/home/user/" becomes
        // "/home/user", its last '/' is at 5, so the name is "user".
        const QByteArray name = path.chopped(1).mid(path.chopped(1).lastIndexOf('/') + 1);
        add(open, level == 0 ? QStringLiteral("/") : shownName(name), path, level);
    }
    // Subfolders sit one level below the last chain entry, and their paths are built to end with
    // '/' like the chain's.
    for (const QByteArray &name : listSubFolders(folder))
        add(closed, shownName(name), AddSlash(folder) + name + '/', int(chain.size()));
    // The last chain entry is the folder being shown, so it becomes the current row.
    dlbFoldList->setCurrentRow(int(chain.size()) - 1);
}

bool TfrmLoadPic::openFolder(const QByteArray &folder)
{
    // enterFolder gives the folder actually entered, or nothing when it cannot be entered, in
    // which case the lists are not touched.
    const std::optional<QByteArray> now = enterFolder(folder);
    if (!now) {
        showFolderError(folder);
        return false;
    }
    // The current mask is kept, so the type filter still applies in the new folder.
    m_files->show(*now, m_files->mask());
    fillFolderList();
    showVolumeOf(*now);
    // The file list was refilled, so OK, the counter and the preview are reset.
    dlbFoldListChange();
    return true;
}

void TfrmLoadPic::showFolderError(const QByteArray &folder)
{
    // errno is read here, so this must be called straight after the call that failed, before
    // anything else can change it.
    showErrorBox(this, exactName(folder) + QStringLiteral(": ") + systemErrorText(errno));
}

void TfrmLoadPic::dcbDirverPick(int index)
{
    // value gives a default Volume for an index outside m_volumes, whose mount point is empty.
    const QByteArray mountPoint = m_volumes.value(index).mountPoint;
    // A volume that cannot be read (no medium, a failing disk) is refused before the lists move.
    const bool readable = isReadableFolder(mountPoint);
    if (!readable)
        showFolderError(mountPoint);
    // After a refusal or a failed move the combo goes back to the volume holding the folder still
    // shown.
    if (!readable || !openFolder(mountPoint))
        showVolumeOf(m_files->folder());
}

void TfrmLoadPic::dlbFoldListOpen(QListWidgetItem *item)
{
    openFolder(item->data(FolderPathRole).toByteArray());
}

void TfrmLoadPic::fcbFiltPick(int index)
{
    // Each combo entry holds its mask as item data, set where the entries were added.
    setFileMask(fcbFilt->itemData(index).toString());
    fcbFiltChange();
}

void TfrmLoadPic::setFilterText(const QString &filterText)
{
    m_filterText = filterText;
    fcbFilt->clear();
    for (const TypeFilterEntry &entry : parseTypeFilter(filterText))
        fcbFilt->addItem(entry.name, entry.mask);
    // Rebuilding empties the combo, so the first entry is made current and its mask applied to the
    // list.
    fcbFilt->setCurrentIndex(0);
    setFileMask(fcbFilt->currentData().toString());
    fcbFiltChange();
}

bool TfrmLoadPic::setFileMask(const QString &mask)
{
    return m_files->show(m_files->folder(), mask);
}

void TfrmLoadPic::fileSelectionChanged()
{
    // Program-made selections are no clicks; while a call is pending, further changes fold into
    // that one call.
    if (m_quietSelection || m_clickPending)
        return;
    // A key moves the focus mark after it changed the selection: the click is handled once both
    // have settled.
    m_clickPending = true;
    // Queued, the call runs after the current event is done, when the focus mark has moved too.
    QMetaObject::invokeMethod(this, [this] {
        m_clickPending = false;
        flbFileListClick();
    }, Qt::QueuedConnection);
}

QByteArray TfrmLoadPic::clickedPath() const
{
    const QModelIndex focused = flbFileList->currentIndex();
    // A focused row that is not selected, as after a Ctrl-click that deselected it, gives no path
    // and the preview stays as it was.
    if (!focused.isValid() || !flbFileList->selectionModel()->isSelected(focused))
        return {};
    return m_files->path(focused.row());
}

void TfrmLoadPic::AllowDoOK()
{
    const qsizetype selected = flbFileList->selectionModel()->selectedRows().size();
    sbInfo->setText(QStringLiteral("共选中:%1个图片").arg(selected));
    // Only the count is refreshed for an empty selection; OK is disabled in NotAllowDoOK alone.
    if (selected > 0)
        bbtnOk->setEnabled(true);
}

void TfrmLoadPic::NotAllowDoOK()
{
    bbtnOk->setEnabled(false);
    sbInfo->clear();
    ImgView->clear();
    lbInfo->clear();
}

void TfrmLoadPic::flbFileListClick()
{
    AllowDoOK();
    const QByteArray path = clickedPath();
    if (path.isEmpty())
        return;
    if (!IsPictureFile(path)) {
        // A file that is no picture hides the picture so the frame's caption shows.
        ImgView->hide();
        return;
    }
    if (ckbViewPic->isChecked())
        viewPic(path);
}

void TfrmLoadPic::sbtAddAllClick()
{
    // The flag keeps selectAll from queueing a click; the counter and OK are then set once for the
    // whole list.
    m_quietSelection = true;
    flbFileList->selectAll();
    m_quietSelection = false;
    AllowDoOK();
}

void TfrmLoadPic::ckbSelTypeClick()
{
    // Checked, Shift and Ctrl pick ranges and extra files; unchecked, every click toggles one
    // file.
    flbFileList->setSelectionMode(ckbSelType->isChecked() ? QAbstractItemView::ExtendedSelection
                                                          : QAbstractItemView::MultiSelection);
    // Reloading the files starts the selection over, so OK and the preview are reset after it.
    m_files->reload();
    NotAllowDoOK();
}

void TfrmLoadPic::fcbFiltChange()
{
    NotAllowDoOK();
}

void TfrmLoadPic::dlbFoldListChange()
{
    NotAllowDoOK();
}

void TfrmLoadPic::sbtAddExClick()
{
    // setFilterText rebuilds the combo and shows entry 1's mask; the last entry, the one just
    // appended, is then made current and applied.
    setFilterText(appendCustomMask(m_filterText, ledtUser->text()));
    fcbFilt->setCurrentIndex(fcbFilt->count() - 1);
    if (!setFileMask(fcbFilt->currentData().toString())) {
        // The same mask as entry 1's: the list was not read again, but it starts unselected.
        m_quietSelection = true;
        flbFileList->clearSelection();
        m_quietSelection = false;
    }
}

void TfrmLoadPic::viewPic(const QByteArray &path)
{
    ImgView->show();
    ImgView->clear(); // nothing of the previous preview may stay
    const PicturePreview preview = renderPicturePreview(path, ImgView->size());
    // An undecodable file has no size: it reads 0 x 0.
    const QSize size = preview.image.isNull() ? QSize(0, 0) : preview.pictureSize;
    lbInfo->setText(QStringLiteral("宽:%1 高:%2").arg(size.width()).arg(size.height()));
    if (preview.image.isNull()) {
        ImgView->hide(); // the frame's caption shows rather than a blank frame
        return;
    }
    // Only a decoded picture replaces the cleared label; the failing case returned above with the
    // frame's caption showing.
    ImgView->setPixmap(QPixmap::fromImage(preview.image));
}

} // namespace zorvane
