#include "look.h"
#include "mainwindow.h"
#include "startup.h"
#include "sheetcommand.h"

#include <QApplication>

#include <cstring>

int main(int argc, char *argv[])
{
    zorvane::ignoreFileSizeSignal();
    // Commands run without a window, so they need no display.
    if (argc > 1 && std::strcmp(argv[1], "sheet") == 0)
        return zorvane::runSheetCommand(argc, argv);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zorvane"));
    app.setFont(zorvane::windowFont());
    // Without the translation Qt's texts stay English; the program works all the same.
    zorvane::installQtTranslation(app);
    zorvane::TfrmMain window;
    window.show();
    return app.exec();
}
