// The window's program: started by zorvane (see main.cpp) when the command line asks for the window.
#include "frontend.h"
#include "look.h"
#include "mainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

namespace {

// The paths of the command line as bytes, exactly as given (the parser's texts would lose bytes that
// are not UTF-8).
QList<QByteArray> pathArguments(int argc, char **argv)
{
    QList<QByteArray> paths;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!optionsEnded && argument == "--")
            optionsEnded = true;
        else if (optionsEnded || !argument.startsWith('-'))
            paths.append(argument);
    }
    return paths;
}

} // namespace

int main(int argc, char *argv[])
{
    zorvane::batch::ignoreFileSizeSignal();
    QApplication app(argc, argv); // takes Qt's own options out of argv
    zorvane::batch::nameApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zorvane.Zorvane"));
    QCommandLineParser parser;
    zorvane::batch::describeCommandLine(parser);
    parser.process(app);
    app.setFont(zorvane::windowFont());
    // Without the translation Qt's texts stay English; the program works all the same.
    zorvane::installQtTranslation(app);
    zorvane::TfrmMain window;
    window.restoreSettings();
    window.show();
    window.offerUndoOfUnfinishedRun();
    const QList<QByteArray> paths = pathArguments(argc, argv);
    // From the event loop, so the window is drawn first and closing it during the load ends the program.
    if (!paths.isEmpty())
        QTimer::singleShot(0, &window, [&window, paths] { window.loadPaths(paths); });
    return app.exec();
}
