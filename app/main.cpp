#include "look.h"
#include "mainwindow.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    zorvane::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zorvane"));
    app.setFont(zorvane::windowFont());
    // Without the translation Qt's texts stay English; the program works all the same.
    zorvane::installQtTranslation(app);
    zorvane::TfrmMain window;
    window.show();
    return app.exec();
}
