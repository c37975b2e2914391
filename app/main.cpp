#include "exportcommand.h"
#include "look.h"
#include "mainwindow.h"
#include "startup.h"
#include "sheetcommand.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstring>

int main(int argc, char *argv[])
{
    zorvane::ignoreFileSizeSignal();
    // Commands run without a window, so they need no display.
    if (argc > 1 && std::strcmp(argv[1], "export") == 0) {
        QByteArrayList arguments;
        for (int i = 2; i < argc; ++i)
            arguments.append(QByteArray(argv[i])); // the bytes as given: paths need not be UTF-8
        QCoreApplication app(argc, argv);
        return zorvane::runExportCommand(arguments);
    }
    if (argc > 1 && std::strcmp(argv[1], "sheet") == 0)
        return zorvane::runSheetCommand(argc, argv);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zorvane"));
    app.setFont(zorvane::windowFont());
    // Without the translation Qt's texts stay English; the program works all the same.
    zorvane::installQtTranslation(app);
    zorvane::TfrmMain window;
    window.show();
    window.offerUndoOfUnfinishedRun();
    return app.exec();
}
