// Makes the README's picture of the main window: a small photo folder loaded into the list, numbered
// and renamed (one name taken twice, so the failure list shows a line), grabbed on the offscreen
// platform. Usage: readme_screenshot OUTPUT.png
#include "filegridview.h"
#include "gather/folderscan.h"
#include "list/filetablemodel.h"
#include "look.h"
#include "mainwindow.h"
#include "testhelpers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>

namespace {

// A small landscape: sky, sun and a hill.
QImage landscape()
{
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor(0x3a, 0x6f, 0xc4));
    sky.setColorAt(1, QColor(0xcf, 0xe4, 0xf7));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xd3, 0x4e));
    painter.drawEllipse(QPoint(240, 60), 28, 28);
    painter.setBrush(QColor(0x2e, 0x8b, 0x57));
    painter.drawEllipse(QRect(-80, 150, 480, 200));
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    app.setFont(zorvane::windowFont());
    const QByteArray output = QFile::encodeName(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    // An absolute folder, as the program shows every folder, and a short one, so the picture shows no
    // temporary name; a folder of that name that is already there is never touched.
    const QString root = QStringLiteral("/tmp/照片");
    if (QFileInfo::exists(root))
        return 2;
    const QByteArray photos = QFile::encodeName(root) + "/2026 春游/";
    for (const char *name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "DSC_0107.jpg", "DSC_0108.jpg",
                             "notes.txt"})
        zorvane::test::writeFile(photos.chopped(1), name);
    landscape().save(QFile::decodeName(photos + "全家福.png"));
    const auto removeFolder = qScopeGuard([&root] { QDir(root).removeRecursively(); });

    zorvane::TfrmMain window;
    window.show();
    zorvane::FileTableModel *model = window.model();
    model->fillGrid(zorvane::scanFolder(photos, QStringLiteral("*.jpg;*.png"), false));
    const char *newNames[] = {"春游_01", "春游_02", "春游_03", "春游_03", "春游_05", "全家福"};
    for (int r = 0; r < model->rowCount(); ++r)
        model->table().setCell(zorvane::ColNewName, r, newNames[r]);
    window.actRenameExecute();
    window.advGrid->setCurrentIndex(model->index(5, zorvane::ColNewName));
    QApplication::processEvents();
    return window.grab().save(QFile::decodeName(output)) ? 0 : 1;
}
