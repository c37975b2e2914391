// The file picker: its listing of a folder, its volumes, and the dialog's rules for OK, the status,
// the selection modes, the preview and the current folder.
#include "testhelpers.h"

#include "gather/folders.h"
#include "gather/pickerfilemodel.h"
#include "gather/typefilter.h"
#include "gather/volumes.h"
#include "list/filetablemodel.h"
#include "loadPicture.h"
#include "mainwindow.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// GBK bytes of 照 with an extension: a name that is not UTF-8.
const QByteArray gbkPhoto("\xd5\xd5.jpg");

// Encodes a solid dark green RGB32 image of the given size as PNG bytes in memory. Files written
// with these bytes decode to real sizes, so the preview can report 64 by 64 or 200 by 100 for
// them.
QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// A folder of pictures and other files: hidden ones, a sub-folder whose name matches the mask, a
// link to it, a named pipe and a name that is not UTF-8.
void makePhotoFolder(const QByteArray &root)
{
    // Names mix case on purpose (B.JPG, c.Png) so the masks must match regardless of case. The
    // sizes differ so that each preview reports its own width and height. d.jpeg and x.tiff get no
    // bytes from png().
    writeFile(root, "a.jpg", png(QSize(64, 64)));
    writeFile(root, "B.JPG", png(QSize(200, 100)));
    writeFile(root, "c.Png", png(QSize(10, 20)));
    writeFile(root, "d.jpeg");
    writeFile(root, "x.tiff");
    writeFile(root, ".hidden.jpg");
    writeFile(root, "notes.txt", "text");
    writeFile(root, "Makefile");
    writeFile(root, gbkPhoto);
    // This folder's name matches *.jpg, so the listing has to reject it by its type, not by its
    // name.
    makeFolder(root + "/sub.jpg");
    makeFolder(root + "/Albums");
    makeFolder(root + "/.cache");
    // The link target "sub.jpg" is relative, so it resolves next to the link and link.jpg points
    // at a folder. pipe.jpg is a named pipe whose name matches the picture masks. If either call
    // fails, qFatal aborts the whole run, because later checks count on both entries.
    if (::symlink("sub.jpg", (root + "/link.jpg").constData()) != 0
        || ::mkfifo((root + "/pipe.jpg").constData(), 0644) != 0)
        qFatal("cannot make the fixture");
}

// Reads the display text of column 0 for every row, in row order, as the user sees it. The GBK
// entry therefore comes back as its shown text, not its raw bytes.
QStringList shownFiles(const TfrmLoadPic &dialog)
{
    QStringList names;
    const QAbstractItemModel *model = dialog.flbFileList->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data().toString());
    return names;
}

// Compares the raw byte names from fileModel(), so a name that is not UTF-8 can be found by its
// bytes. A name that is not listed ends the run through qFatal instead of returning a row that
// does not exist.
int rowOf(const TfrmLoadPic &dialog, const QByteArray &name)
{
    for (int row = 0; row < dialog.fileModel()->rowCount(); ++row) {
        if (dialog.fileModel()->name(row) == name)
            return row;
    }
    qFatal("%s is not listed", name.constData());
}

// A mouse click on a row of the file list, as the user makes it; the click handler runs once
// the selection and the focus mark have settled.
void clickFile(TfrmLoadPic &dialog, int row, Qt::KeyboardModifiers modifiers = {})
{
    QListView *list = dialog.flbFileList;
    const QModelIndex index = list->model()->index(row, 0);
    // The row is scrolled into view first, so its visualRect lies inside the viewport. An item
    // view takes mouse events on its viewport, not on the list widget itself.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(index).center());
    QCoreApplication::processEvents();
}

void openListedFolder(TfrmLoadPic &dialog, const QString &shown)
{
    // The last exact match is taken. Sub-folders come after the chain, so a sub-folder wins over
    // an upper chain entry with the same name. A failed QVERIFY here only returns from this
    // helper, though the failure is still recorded.
    const QList<QListWidgetItem *> found = dialog.dlbFoldList->findItems(shown, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    emit dialog.dlbFoldList->itemActivated(found.last());
}

} // namespace

class TestPicker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listMatchingFiles_data();
    void listMatchingFiles();
    void vanishedFolderListsNothing();
    void folderChain_data();
    void folderChain();
    void filterEntries();
    void pickableVolumes_data();
    void pickableVolumes();
    void volumesOnAnyBytes();
    void volumeHolding();
    void startState();
    void okAndStatus_data();
    void okAndStatus();
    void customMaskListsWhatItMatches();
    void previewFollowsTheClickedFile();
    void pipeIsNeverOpened();
    void folderListOpensAndCarriesOver();
    void unopenableFolderShowsErrorAndStays();
    void okHandsSelectedPathsInListOrder();
    void okWithNothingSelectedEmptiesTheList();
    void cancelKeepsTheRows();
    void nonUtf8NameReachesTheGrid();

private:
    // This is the working directory from before each test, restored in cleanup. The dialog changes
    // the process's current folder, and later tests must not start inside a removed tree.
    QByteArray m_savedFolder;
    // Holds a fresh folder tree for each test, built in init and destroyed in cleanup.
    std::unique_ptr<TempTree> m_dir;
};

void TestPicker::init()
{
    // Changing into the new tree makes every dialog opened by a test start there. startState
    // relies on this when it expects folder() to be the tree path plus '/'.
    m_savedFolder = currentFolder();
    m_dir = std::make_unique<TempTree>();
    makePhotoFolder(m_dir->path());
    QVERIFY(::chdir(m_dir->path().constData()) == 0);
}

void TestPicker::cleanup()
{
    // The process leaves the tree before it is deleted, so it never sits in a folder that no
    // longer exists.
    QVERIFY(::chdir(m_savedFolder.constData()) == 0);
    m_dir.reset();
}

void TestPicker::listMatchingFiles_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QByteArrayList>("names");
    // The order is case-insensitive by name (a, B, c, d, pipe), with the GBK bytes last. x.tiff is
    // left out because the mask has *.tif, not *.tiff. The pipe matches and is listed.
    const QByteArrayList pictures = {"a.jpg", "B.JPG", "c.Png", "d.jpeg", "pipe.jpg", gbkPhoto};
    QTest::newRow("picture mask, any case") << "*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.tif;*.gif"
                                            << pictures;
    // Both patterns match a.jpg and B.JPG regardless of case, yet each file appears once.
    QTest::newRow("two patterns, one file once") << "*.jpg;*.JPG"
                                                 << QByteArrayList{"a.jpg", "B.JPG", "pipe.jpg", gbkPhoto};
    // Makefile has no dot and is still listed. .hidden.jpg stays out.
    QTest::newRow("*.* takes names without a dot") << "*.*"
                                                   << QByteArrayList{"a.jpg", "B.JPG", "c.Png", "d.jpeg", "Makefile",
                                                                     "notes.txt", "pipe.jpg", "x.tiff", gbkPhoto};
    QTest::newRow("txt") << "*.txt" << QByteArrayList{"notes.txt"};
    // A single ? before ".jp", then * matching nothing or "e", gives a.jpg, B.JPG and d.jpeg.
    // pipe.jpg and the GBK name are left out.
    QTest::newRow("name pattern") << "?.jp*g" << QByteArrayList{"a.jpg", "B.JPG", "d.jpeg"};
    QTest::newRow("nothing matches") << "abc*.jpg" << QByteArrayList{};
    // An empty mask lists nothing at all, unlike *.*.
    QTest::newRow("empty mask") << "" << QByteArrayList{};
}

void TestPicker::listMatchingFiles()
{
    QFETCH(QString, mask);
    QFETCH(QByteArrayList, names);
    // Hidden files, folders and links to folders never come, whatever the mask.
    QCOMPARE(zorvane::listMatchingFiles(m_dir->path(), mask), names);
}

void TestPicker::vanishedFolderListsNothing()
{
    // show returns whether the model was read again. The first call on a missing folder returns
    // true and gives zero rows.
    PickerFileModel model;
    QVERIFY(model.show(m_dir->path() + "/gone", QStringLiteral("*.*")));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.show(m_dir->path() + "/gone", QStringLiteral("*.*"))); // nothing new: not read again
}

void TestPicker::folderChain_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArrayList>("chain");
    // Every prefix of the path ends in a slash, with "/" first. A missing trailing slash is added.
    // The bytes of a component that is not UTF-8 pass through unchanged.
    QTest::newRow("root") << QByteArray("/") << QByteArrayList{"/"};
    QTest::newRow("two levels") << QByteArray("/a/b/") << QByteArrayList{"/", "/a/", "/a/b/"};
    QTest::newRow("no trailing slash") << QByteArray("/a/b") << QByteArrayList{"/", "/a/", "/a/b/"};
    QTest::newRow("gbk") << QByteArray("/\xb4\xba/") << QByteArrayList{"/", "/\xb4\xba/"};
}

void TestPicker::folderChain()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArrayList, chain);
    QCOMPARE(zorvane::folderChain(folder), chain);
}

void TestPicker::filterEntries()
{
    // The first ten picker entries equal the folder filter's entries in name and mask. Five more
    // follow at indexes 10 to 14. Other checks depend on two of them: 13 is MP3, which matches
    // nothing in the tree, and 14 is 全部文件 with *.*.
    const QList<TypeFilterEntry> picker = parseTypeFilter(pickerFilterText());
    const QList<TypeFilterEntry> folder = parseTypeFilter(folderFilterText());
    QCOMPARE(picker.size(), 15);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(picker[i].name, folder[i].name);
        QCOMPARE(picker[i].mask, folder[i].mask);
    }
    const QStringList names = {"测序图谱文件(*.ab1)", "序列文件(*.seq)", "文本文件(*.txt)", "MP3(*.mp3)", "全部文件(*.*)"};
    const QStringList masks = {"*.ab1", "*.seq", "*.txt", "*.mp3", "*.*"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(picker[10 + i].name, names[i]);
        QCOMPARE(picker[10 + i].mask, masks[i]);
    }
}

void TestPicker::pickableVolumes_data()
{
    QTest::addColumn<QByteArray>("mountPoint");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("pickable");
    // The root is pickable whatever its type. The EFI row shares vfat with the USB stick yet is
    // refused, so the decision depends on the mount point, not on the type alone.
    QTest::newRow("root, even an overlay") << QByteArray("/") << QByteArray("overlay") << true;
    QTest::newRow("home partition") << QByteArray("/home") << QByteArray("ext4") << true;
    QTest::newRow("usb stick") << QByteArray("/media/ann/USB") << QByteArray("vfat") << true;
    QTest::newRow("usb under /run/media") << QByteArray("/run/media/ann/CARD") << QByteArray("exfat") << true;
    QTest::newRow("proc") << QByteArray("/proc") << QByteArray("proc") << false;
    QTest::newRow("sysfs") << QByteArray("/sys") << QByteArray("sysfs") << false;
    QTest::newRow("cgroup") << QByteArray("/sys/fs/cgroup") << QByteArray("cgroup2") << false;
    QTest::newRow("snap") << QByteArray("/snap/core/1") << QByteArray("squashfs") << false;
    QTest::newRow("tmpfs") << QByteArray("/dev/shm") << QByteArray("tmpfs") << false;
    QTest::newRow("user runtime") << QByteArray("/run/user/1000/doc") << QByteArray("fuse.portal") << false;
    QTest::newRow("efi partition") << QByteArray("/boot/efi") << QByteArray("vfat") << false;
}

void TestPicker::pickableVolumes()
{
    QFETCH(QByteArray, mountPoint);
    QFETCH(QByteArray, type);
    QFETCH(bool, pickable);
    QCOMPARE(isPickableVolume(mountPoint, type), pickable);
}

// A mount point is bytes: a folder whose name is not UTF-8, and the table's octal escapes.
void TestPicker::volumesOnAnyBytes()
{
    // Each line gives a device, a mount point, a type and options. Mount points use the mount
    // table's octal escapes: \040 for a space, \134 for a backslash and \011 for a tab.
    const QByteArray table = "/dev/sda1 / ext4 rw 0 0\n"
                             "proc /proc proc rw 0 0\n"
                             "/dev/sdb1 /media/ann/\xd5\xd5\\040card vfat rw 0 0\n"
                             "/dev/sdc1 /media/ann/back\\134slash\\011tab exfat rw 0 0\n";
    const QList<Volume> volumes = pickableVolumesIn(table, "/home/ann");
    // proc is dropped, leaving three volumes. Each mount point gains a trailing slash and is
    // decoded. The results sort by bytes: "/", then "back..." (its 'b' is 0x62) before the entry
    // starting with byte 0xd5.
    QCOMPARE(volumes.size(), 3);
    QCOMPARE(volumes[0].mountPoint, QByteArray("/"));
    QCOMPARE(volumes[1].mountPoint, QByteArray("/media/ann/back\\slash\ttab/"));
    QCOMPARE(volumes[2].mountPoint, QByteArray("/media/ann/\xd5\xd5 card/"));
}

void TestPicker::volumeHolding()
{
    const QList<Volume> volumes = {{"/", {}}, {"/home/", {}}, {"/media/ann/USB/", QStringLiteral("USB")}};
    // The most specific mount point that contains the path wins: /home/ann/Pictures lies under
    // both "/" and "/home/", and the result is 1.
    QCOMPARE(zorvane::volumeHolding(volumes, "/home/ann/Pictures"), 1);
    // A path equal to a mount point without its trailing slash still maps to that volume.
    QCOMPARE(zorvane::volumeHolding(volumes, "/media/ann/USB"), 2);
    // "/media/ann/USB2/x" is not under "/media/ann/USB/", so it falls back to the root at 0.
    QCOMPARE(zorvane::volumeHolding(volumes, "/media/ann/USB2/x"), 0);
    // This reads the live mount table of the machine running the tests and expects the root first.
    QCOMPARE(zorvane::pickableVolumes("/home/ann").value(0).mountPoint, QByteArray("/"));
}

void TestPicker::startState()
{
    TfrmLoadPic dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("调入图像"));
    QCOMPARE(dialog.folder(), m_dir->path() + '/');
    QCOMPARE(dialog.fcbFilt->count(), 15);
    QCOMPARE(dialog.fcbFilt->currentIndex(), 0);
    QCOMPARE(dialog.ledtUser->text(), QStringLiteral("*.*"));
    // OK starts disabled, but it is the default button for when it is enabled.
    QVERIFY(!dialog.bbtnOk->isEnabled());
    QVERIFY(dialog.bbtnOk->isDefault());
    QCOMPARE(dialog.sbInfo->text(), QString());
    QCOMPARE(dialog.lbInfo->text(), QString());
    QVERIFY(dialog.ckbViewPic->isChecked());
    QVERIFY(dialog.ckbSelType->isChecked());
    QCOMPARE(dialog.flbFileList->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Entry 0 lists the same six files as the picture mask. Row 5 is the GBK name, shown decoded.
    QCOMPARE(shownFiles(dialog), (QStringList{"a.jpg", "B.JPG", "c.Png", "d.jpeg", "pipe.jpg", "照.jpg"}));
    // The tooltip of a name that is not UTF-8 gives its bytes as \x escapes, followed by a note on
    // how the name is shown.
    QCOMPARE(dialog.flbFileList->model()->index(5, 0).data(Qt::ToolTipRole).toString(),
             QStringLiteral("\\xd5\\xd5.jpg\n名称不是UTF-8编码,按GBK显示"));

    // The chain from "/" down to the folder, then its sub-folders: no hidden ones, links included.
    const QList<QByteArray> chain = zorvane::folderChain(m_dir->path());
    QStringList folders;
    for (int row = 0; row < dialog.dlbFoldList->count(); ++row)
        folders.append(dialog.dlbFoldList->item(row)->text());
    // The three extra rows are the sub-folders. .cache is hidden and does not appear, while
    // link.jpg, a link to a folder, does.
    QCOMPARE(folders.size(), chain.size() + 3);
    QCOMPARE(folders.first(), QStringLiteral("/"));
    QCOMPARE(folders.mid(chain.size()), (QStringList{"Albums", "link.jpg", "sub.jpg"}));
    // The current row is the last chain entry, which is the open folder itself.
    QCOMPARE(dialog.dlbFoldList->currentRow(), chain.size() - 1);
    QCOMPARE(dialog.dlbFoldList->toolTip(), QStringLiteral("双击打开目录"));
    QCOMPARE(dialog.dcbDirver->itemText(0).left(1), QStringLiteral("/"));
    QVERIFY(dialog.dcbDirver->currentIndex() >= 0);
}

// Steps, separated by blanks: "click:R", "ctrl:R", "shift:R" (a click on row R), "all" (全部选中),
// "seltype" (a click on 增强方式), "filter:N" (the user picks entry N, from 0), "addex" (增加),
// "folder" (the folder list opens a sub-folder).
void TestPicker::okAndStatus_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<QString>("status");
    QTest::newRow("at start") << "" << false << "";
    QTest::newRow("one click") << "click:0" << true << "共选中:1个图片";
    QTest::newRow("ctrl adds") << "click:0 ctrl:2" << true << "共选中:2个图片";
    // Shift from row 1 to row 4 selects rows 1, 2, 3 and 4, so four.
    QTest::newRow("shift takes a range") << "click:1 shift:4" << true << "共选中:4个图片";
    QTest::newRow("a plain click selects one") << "click:0 ctrl:1 click:3" << true << "共选中:1个图片";
    // OK follows clicks, not a non-empty selection. The status still counts 0.
    QTest::newRow("ctrl removes the last, OK stays") << "click:0 ctrl:0" << true << "共选中:0个图片";
    QTest::newRow("select all") << "all" << true << "共选中:6个图片";
    // Entry 13 (MP3) lists nothing. 全部选中 then reports 0 while OK stays disabled.
    QTest::newRow("select all on an empty list") << "filter:13 all" << false << "共选中:0个图片";
    QTest::newRow("filter entry drops OK") << "all filter:1" << false << "";
    // Activating the entry that is already current still clears the selection and the status.
    QTest::newRow("same filter entry drops OK too") << "click:0 filter:0" << false << "";
    QTest::newRow("selection mode drops all") << "click:0 ctrl:1 seltype" << false << "";
    QTest::newRow("custom mask drops OK") << "click:0 addex" << false << "";
    QTest::newRow("folder change drops OK") << "click:0 folder" << false << "";
    // With 增强方式 unticked, a plain click toggles one row. Clicks on 0, 2 and 3 give three, and a
    // second click on 0 removes it.
    QTest::newRow("unticked, clicks add") << "seltype click:0 click:2 click:3" << true << "共选中:3个图片";
    QTest::newRow("unticked, a second click removes") << "seltype click:0 click:2 click:0" << true << "共选中:1个图片";
    // Ticking again restores replace-on-click, so the click on 2 leaves one row selected.
    QTest::newRow("ticked again") << "seltype seltype click:0 click:2" << true << "共选中:1个图片";
}

void TestPicker::okAndStatus()
{
    QFETCH(QString, steps);
    QFETCH(bool, okEnabled);
    QFETCH(QString, status);
    TfrmLoadPic dialog;
    // Real mouse clicks need the window mapped with its rows laid out, so the test waits for
    // exposure before clicking.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
        const QString what = step.section(u':', 0, 0);
        // A step without a colon yields 0 here, which no such step uses.
        const int n = step.section(u':', 1, 1).toInt();
        if (what == u"click")
            clickFile(dialog, n);
        else if (what == u"ctrl")
            clickFile(dialog, n, Qt::ControlModifier);
        else if (what == u"shift")
            clickFile(dialog, n, Qt::ShiftModifier);
        else if (what == u"all")
            dialog.sbtAddAll->click();
        else if (what == u"seltype")
            dialog.ckbSelType->click();
        else if (what == u"filter")
            emit dialog.fcbFilt->activated(n);
        else if (what == u"addex")
            dialog.sbtAddEx->click();
        else if (what == u"folder")
            openListedFolder(dialog, QStringLiteral("Albums"));
        QCoreApplication::processEvents();
    }
    QCOMPARE(dialog.bbtnOk->isEnabled(), okEnabled);
    QCOMPARE(dialog.sbInfo->text(), status);
    // The list's selection is checked only when the last step is one that clears it. Other cases
    // check OK and the status alone.
    const bool dropped = steps.endsWith(u"seltype") || steps.endsWith(u"filter:1") || steps.endsWith(u"folder");
    if (dropped)
        QVERIFY(dialog.flbFileList->selectionModel()->selectedRows().isEmpty());
}

void TestPicker::customMaskListsWhatItMatches()
{
    TfrmLoadPic dialog;
    // The surrounding spaces are trimmed off, and "makefile" still matches Makefile because
    // matching ignores case.
    dialog.ledtUser->setText(QStringLiteral(" *.txt;makefile "));
    dialog.sbtAddEx->click();
    // Each 增加 appends a new entry at the end and selects it: 15 entries become 16 here and 17
    // below.
    QCOMPARE(dialog.fcbFilt->count(), 16);
    QCOMPARE(dialog.fcbFilt->currentIndex(), 15);
    QCOMPARE(dialog.fcbFilt->currentText(), QStringLiteral("自定义(*.txt;makefile)"));
    QCOMPARE(shownFiles(dialog), (QStringList{"Makefile", "notes.txt"}));
    QVERIFY(dialog.flbFileList->selectionModel()->selectedRows().isEmpty());

    // The default "*.*": every file, names without a dot included.
    dialog.ledtUser->setText(QStringLiteral("*.*"));
    dialog.sbtAddEx->click();
    QCOMPARE(dialog.fcbFilt->count(), 17);
    // Nine files, the same set as the *.* row of listMatchingFiles.
    QCOMPARE(shownFiles(dialog).size(), 9);
}

void TestPicker::previewFollowsTheClickedFile()
{
    TfrmLoadPic dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    clickFile(dialog, rowOf(dialog, "a.jpg"));
    QVERIFY(dialog.ImgView->isVisible());
    QVERIFY(!dialog.ImgView->pixmap().isNull());
    // The preview pixmap is always 121 by 120, while lbInfo reports the picture's own size.
    QCOMPARE(dialog.ImgView->pixmap().size(), QSize(121, 120));
    QCOMPARE(dialog.lbInfo->text(), QStringLiteral("宽:64 高:64"));
    // 64 x 64 in 121 x 120: drawn 120 x 120 at X 0, so column 120 stays white.
    const QImage shown = dialog.ImgView->pixmap().toImage();
    QCOMPARE(shown.pixelColor(119, 60), QColor(Qt::darkGreen));
    QCOMPARE(shown.pixelColor(120, 60), QColor(Qt::white));

    // "全部选中" leaves the preview alone.
    dialog.sbtAddAll->click();
    QCOMPARE(dialog.lbInfo->text(), QStringLiteral("宽:64 高:64"));

    // Not a picture: the frame's caption shows, the size stays.
    dialog.fcbFilt->setCurrentIndex(14);
    emit dialog.fcbFilt->activated(14);
    QVERIFY(!dialog.ImgView->isHidden()); // the filter change empties, it does not hide
    QVERIFY(dialog.ImgView->pixmap().isNull());
    clickFile(dialog, rowOf(dialog, "B.JPG"));
    QCOMPARE(dialog.lbInfo->text(), QStringLiteral("宽:200 高:100"));
    // A file that is not a picture hides the preview and keeps the last size text.
    clickFile(dialog, rowOf(dialog, "notes.txt"));
    QVERIFY(dialog.ImgView->isHidden());
    QCOMPARE(dialog.lbInfo->text(), QStringLiteral("宽:200 高:100"));

    // "预览" unticked: a picture click leaves the preview as it was.
    dialog.ckbViewPic->setChecked(false);
    clickFile(dialog, rowOf(dialog, "c.Png"));
    QVERIFY(dialog.ImgView->isHidden());
    QCOMPARE(dialog.lbInfo->text(), QStringLiteral("宽:200 高:100"));
    // With preview off, the click still replaces the selection and the status, but neither the
    // preview nor the size changes.
    QCOMPARE(dialog.sbInfo->text(), QStringLiteral("共选中:1个图片"));
}

void TestPicker::pipeIsNeverOpened()
{
    TfrmLoadPic dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Opening a named pipe for reading would wait for a writer for good.
    clickFile(dialog, rowOf(dialog, "pipe.jpg"));
    // The size text reports 0 by 0 without reading the pipe. If the pipe were opened, the test
    // would block here instead of finishing.
    QCOMPARE(dialog.lbInfo->text(), QStringLiteral("宽:0 高:0"));
    QVERIFY(dialog.ImgView->isHidden());
    QVERIFY(dialog.bbtnOk->isEnabled());
}

void TestPicker::folderListOpensAndCarriesOver()
{
    // The nested path gives Albums a sub-folder 2026 that holds one file.
    writeFile(m_dir->path(), "Albums/2026/e.gif");
    {
        TfrmLoadPic dialog;
        dialog.show();
        openListedFolder(dialog, QStringLiteral("Albums"));
        QCOMPARE(dialog.folder(), m_dir->path() + "/Albums/");
        openListedFolder(dialog, QStringLiteral("2026"));
        QCOMPARE(shownFiles(dialog), QStringList{"e.gif"});
        // Up the chain again, by the entry of an upper folder.
        openListedFolder(dialog, QStringLiteral("Albums"));
        QCOMPARE(dialog.folder(), m_dir->path() + "/Albums/");
        // Going back up to Albums lists 2026 again as its sub-folder, in the last row.
        QCOMPARE(dialog.dlbFoldList->item(dialog.dlbFoldList->count() - 1)->text(), QStringLiteral("2026"));
        // Enter opens the folder too, and does not confirm the dialog.
        dialog.dlbFoldList->setFocus();
        dialog.dlbFoldList->setCurrentItem(dialog.dlbFoldList->findItems(QStringLiteral("2026"), Qt::MatchExactly).last());
        // Return is handled by the folder list, so the default OK button does not close the
        // dialog.
        QTest::keyClick(dialog.dlbFoldList, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.folder(), m_dir->path() + "/Albums/2026/");
        // The inner scope destroys the dialog before the current folder is checked, proving the
        // folder outlives the dialog.
        dialog.reject();
    }
    // The process stays in the folder last shown, and the next opening starts there.
    QCOMPARE(currentFolder(), m_dir->path() + "/Albums/2026/");
    TfrmLoadPic next;
    QCOMPARE(next.folder(), m_dir->path() + "/Albums/2026/");
    QCOMPARE(shownFiles(next), QStringList{"e.gif"});
}

void TestPicker::unopenableFolderShowsErrorAndStays()
{
    TfrmLoadPic dialog;
    QString error;
    // The message box is modal, so this handler reads its text and accepts it. Otherwise
    // openFolder would not return.
    onNextModal([&error](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        error = box->text();
        box->accept();
    });
    QVERIFY(!dialog.openFolder(m_dir->path() + "/gone/"));
    // The error names the missing path followed by the reason.
    QVERIFY2(error.endsWith(QStringLiteral("/gone/: 文件或文件夹不存在.")), qPrintable(error));
    QCOMPARE(dialog.folder(), m_dir->path() + '/');
    QCOMPARE(currentFolder(), m_dir->path() + '/');
    // The six picture files of the old folder stay listed.
    QCOMPARE(shownFiles(dialog).size(), 6);
}

void TestPicker::okHandsSelectedPathsInListOrder()
{
    TfrmMain window;
    window.show();
    onNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmLoadPic *>(modal);
        QVERIFY(dialog);
        // The files are picked in the order d, a, c. The table receives them in list order: a, c,
        // d.
        clickFile(*dialog, rowOf(*dialog, "d.jpeg"));
        clickFile(*dialog, rowOf(*dialog, "a.jpg"), Qt::ControlModifier);
        clickFile(*dialog, rowOf(*dialog, "c.Png"), Qt::ControlModifier);
        dialog->bbtnOk->click();
    });
    window.actOpenFile->trigger();
    const FileTable &table = window.model()->table();
    QCOMPARE(table.rowCount(), 3);
    QCOMPARE(table.path(0), m_dir->path() + "/a.jpg");
    QCOMPARE(table.path(1), m_dir->path() + "/c.Png");
    QCOMPARE(table.path(2), m_dir->path() + "/d.jpeg");
}

void TestPicker::okWithNothingSelectedEmptiesTheList()
{
    TfrmMain window;
    window.show();
    window.model()->fillGrid({"/p/keep.jpg"});
    onNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmLoadPic *>(modal);
        // A click and then a ctrl-click on the same row leave nothing selected, though OK stays
        // enabled.
        clickFile(*dialog, 0);
        clickFile(*dialog, 0, Qt::ControlModifier);
        QVERIFY(dialog->bbtnOk->isEnabled());
        // Space presses the focused button. The single grid row is replaced by the empty set, not
        // kept.
        QTest::keyClick(dialog->bbtnOk, Qt::Key_Space);
    });
    window.actOpenFile->trigger();
    QCOMPARE(window.model()->table().rowCount(), 0);
}

void TestPicker::cancelKeepsTheRows()
{
    TfrmMain window;
    window.show();
    window.model()->fillGrid({"/p/keep.jpg"});
    onNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmLoadPic *>(modal);
        // The whole list is selected first, so Escape is shown to discard a full selection.
        dialog->sbtAddAll->click();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    window.actOpenFile->trigger();
    // Escape rejects the dialog, and the row added before it opened stays.
    QCOMPARE(window.model()->table().path(0), QByteArray("/p/keep.jpg"));
}

void TestPicker::nonUtf8NameReachesTheGrid()
{
    TfrmMain window;
    window.show();
    onNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmLoadPic *>(modal);
        // The row is found by its raw bytes, not by its shown text.
        clickFile(*dialog, rowOf(*dialog, gbkPhoto));
        dialog->bbtnOk->click();
    });
    window.actOpenFile->trigger();
    const FileTable &table = window.model()->table();
    QCOMPARE(table.rowCount(), 1);
    // The path keeps the name's exact bytes. The old-name column holds them without the extension.
    QCOMPARE(table.path(0), m_dir->path() + '/' + gbkPhoto);
    QCOMPARE(table.cell(ColOldName, 0), QByteArray("\xd5\xd5"));
}

// QTEST_MAIN builds the application object and runs every private slot as a test. The moc include
// is needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestPicker)
#include "tst_picker.moc"
