#include "look.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zorvane"));
    app.setFont(zorvane::windowFont());
    zorvane::TfrmMain window;
    window.show();
    window.offerUndoOfUnfinishedRun();
    return app.exec();
}
