#include "batchhelp.h"
#include "batchmode.h"
#include "frontend.h"
#include "look.h"
#include "mainwindow.h"
#include "sheetcommand.h"
#include "startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

namespace {

// The window's command line: --help and --version, and the paths to load.
void describeCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
            QStringLiteral("Zorvane renames many files in one go.\n\n") + zorvane::batch::helpText());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("Folders (every file in them) and files to load into the list."),
                                 QStringLiteral("[PATH...]"));
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Zorvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5"));
}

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
    zorvane::ignoreFileSizeSignal();
    using zorvane::batch::FrontEnd;
    const zorvane::batch::FrontEndChoice choice = zorvane::batch::chooseFrontEnd(argc, argv);
    switch (choice.frontEnd) {
    case FrontEnd::Mistake:
        std::fputs(("zorvane: " + choice.mistake + u'\n').toUtf8().constData(), stderr);
        return 2;
    case FrontEnd::Batch:
        return zorvane::batch::run(argc, argv);
    case FrontEnd::Sheet:
        return zorvane::runSheetCommand(argc, argv);
    case FrontEnd::TextOnly: {
        QCoreApplication app(argc, argv);
        nameApplication();
        QCommandLineParser parser;
        describeCommandLine(parser);
        parser.process(app); // prints and exits
        return 0;
    }
    case FrontEnd::Window:
        break;
    }
    QApplication app(argc, argv); // takes Qt's own options out of argv
    nameApplication();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zorvane.Zorvane"));
    QCommandLineParser parser;
    describeCommandLine(parser);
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
