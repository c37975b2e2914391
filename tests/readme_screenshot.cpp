// Makes the README's picture of the main window: a small photo folder loaded into the list, grabbed
// on the offscreen platform. Usage: readme_screenshot OUTPUT.png
#include "filegridview.h"
#include "filetablemodel.h"
#include "global.h"
#include "look.h"
#include "mainwindow.h"
#include "testhelpers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    app.setFont(zorvane::windowFont());
    const zorvane::test::TempTree dir;
    // Loaded by a relative folder, so the picture shows no temporary path.
    const QByteArray photos = "照片/2026 春游/";
    for (const char *name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG", "DSC_0107.jpg",
                             "DSC_0108.jpg", "全家福.png", "notes.txt"})
        zorvane::test::writeFile(dir.path() + '/' + photos, name);
    const QByteArray output = QFile::encodeName(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    QDir::setCurrent(QFile::decodeName(dir.path()));

    zorvane::TfrmMain window;
    window.show();
    zorvane::FileTableModel *model = window.model();
    model->fillGrid(zorvane::scanFolder(photos, QStringLiteral("*.jpg;*.png"), false));
    for (int r = 0; r < model->rowCount(); ++r)
        model->table().setCell(zorvane::ColNewName, r, "B0" + QByteArray::number(r + 1));
    model->columnsChanged(zorvane::ColNewName, zorvane::ColNewName);
    window.advGrid->setCurrentIndex(model->index(2, zorvane::ColNewName));
    QApplication::processEvents();
    return window.grab().save(QFile::decodeName(output)) ? 0 : 1;
}
