// The window's program: started by zorvane (see main.cpp) when the command line asks for the window.
#include "frontend.h"
#include "look.h"
#include "mainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <utility>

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

// Without a display Qt ends the program in its platform plugin's start with a message about plugins
// and an abort. Until the application stands, the platform's warnings are held back and such an end
// is told in the user's terms instead: no display, the batch mode needs none, exit status 2.
QtMessageHandler qtHandler = nullptr;
struct HeldWarning {
    QtMsgType type;
    const char *category; // a logging category's name, which lives as long as the program
    QString message;
};
QList<HeldWarning> heldWarnings;

QString displayNamed()
{
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (x11.isEmpty() && wayland.isEmpty())
        return QStringLiteral("DISPLAY 和 WAYLAND_DISPLAY 都未设置");
    return QString::fromLocal8Bit(x11.isEmpty() ? "WAYLAND_DISPLAY=" + wayland : "DISPLAY=" + x11)
            + QStringLiteral(" 无法连接");
}

void startMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool platform = context.category && QByteArrayView(context.category).startsWith("qt.qpa");
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        const QString text = QStringLiteral("zorvane: 没有找到显示器 (%1), 无法打开窗口。批处理模式不需要显示器, "
                                            "见 zorvane --help\n").arg(displayNamed());
        std::fputs(text.toUtf8().constData(), stderr);
        std::_Exit(2);
    }
    if (platform && type != QtFatalMsg)
        heldWarnings.append({type, context.category, message});
    else
        qtHandler(type, context, message);
}

// The application stands: the platform's warnings are worth reading after all.
void endStartMessages()
{
    qInstallMessageHandler(qtHandler);
    for (const HeldWarning &held : std::exchange(heldWarnings, {}))
        qt_message_output(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category), held.message);
}

} // namespace

int main(int argc, char *argv[])
{
    zorvane::batch::ignoreFileSizeSignal();
    qtHandler = qInstallMessageHandler(startMessage);
    QApplication app(argc, argv); // takes Qt's own options out of argv
    endStartMessages();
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
