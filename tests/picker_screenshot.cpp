// Makes the README's picture of the file picker: a folder of small photos (made with ImageMagick's
// built-in images), some picked, one previewed, grabbed on the offscreen platform.
// Usage: picker_screenshot OUTPUT.png
#include "gather/pickerfilemodel.h"
#include "loadPicture.h"
#include "look.h"
#include "testhelpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QListView>
#include <QListWidget>
#include <QProcess>
#include <QTest>

#include <unistd.h>

namespace {

// Writes a JPEG photo made by ImageMagick from one of its built-in images.
bool makePhoto(const QByteArray &path, const char *builtIn, const char *size)
{
    // QProcess::execute waits for ImageMagick's convert and returns its exit code, or a negative
    // value when the program cannot be started or crashes, so only a clean exit counts as a
    // written photo. A size such as "320x" fixes the width only.
    return QProcess::execute(QStringLiteral("convert"),
                             {QString::fromLatin1(builtIn), QStringLiteral("-resize"), QString::fromLatin1(size),
                              QStringLiteral("-quality"), QStringLiteral("85"), QFile::decodeName(path)})
            == 0;
}

// A linear search of the dialog's file model by name. A name that is not listed gives row 0, so a
// click still lands on the first row instead of failing.
int rowOf(const zorvane::TfrmLoadPic &dialog, const QByteArray &name)
{
    for (int row = 0; row < dialog.fileModel()->rowCount(); ++row) {
        if (dialog.fileModel()->name(row) == name)
            return row;
    }
    return 0;
}

void click(zorvane::TfrmLoadPic &dialog, const QByteArray &name, Qt::KeyboardModifiers modifiers = {})
{
    QListView *list = dialog.flbFileList;
    const QModelIndex index = list->model()->index(rowOf(dialog, name), 0);
    // Clicking the centre of the item's rectangle in the viewport lets the view handle the
    // modifiers as it would a user's click. processEvents lets the selection settle before the
    // next click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(index).center());
    QApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QApplication is constructed, because the platform plugin is chosen at
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    app.setFont(zorvane::windowFont());
    // Made absolute now, because the chdir below would otherwise change what a relative output
    // path means.
    const QByteArray output = QFile::encodeName(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    const zorvane::test::TempTree dir;
    const QByteArray photos = dir.path() + "/照片/2026 春游";
    zorvane::test::makeFolder(photos + "/精选");
    zorvane::test::makeFolder(photos + "/原图");
    const struct {
        const char *name;
        const char *builtIn;
        const char *size;
    } pictures[] = {{"IMG_0001.JPG", "rose:", "320x"},  {"IMG_0002.JPG", "wizard:", "240x"},
                    {"IMG_0003.JPG", "granite:", "200x"}, {"DSC_0107.jpg", "logo:", "320x"},
                    {"DSC_0108.jpg", "netscape:", "160x"}, {"全家福.jpg", "rose:", "640x"}};
    for (const auto &picture : pictures) {
        if (!makePhoto(photos + '/' + picture.name, picture.builtIn, picture.size))
            return 1;
    }
    zorvane::test::writeFile(photos, "说明.txt", "春游");
    // The working directory is the photo folder while the dialog is made and shown. It is set back
    // to "/" before main returns, so that the TempTree's destructor removes a folder the process
    // is no longer inside.
    if (::chdir(photos.constData()) != 0)
        return 1;

    zorvane::TfrmLoadPic dialog;
    dialog.show();
    QApplication::processEvents();
    // The plain click on DSC_0108 anchors a selection, the Shift-click extends it to IMG_0002 over
    // whatever rows lie between them in the model, and the Control-click adds 全家福.jpg without
    // dropping the range.
    click(dialog, "DSC_0108.jpg");
    click(dialog, "IMG_0002.JPG", Qt::ShiftModifier);
    click(dialog, "全家福.jpg", Qt::ControlModifier);
    dialog.dlbFoldList->scrollToBottom();
    QApplication::processEvents();
    // grab() renders the dialog into a pixmap even on the offscreen platform, and save picks the
    // image format from the file's extension.
    const bool saved = dialog.grab().save(QFile::decodeName(output));
    return ::chdir("/") == 0 && saved ? 0 : 1;
}
