/*
 * Decides from the raw arguments which front end to start, before any Qt application object
 * exists. It also sets the application's names and the --help text, and turns off SIGXFSZ.
 * chooseFrontEnd checks the first argument against the step words and "sheet". It then scans the
 * arguments up to "--", sorting each dash word into a text option, one of Qt's own options or an
 * unknown option. It checks only the first plain word against the file system.
 */
#include "frontend.h"

#include "batchargs.h"
#include "batchhelp.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QList>

#include <csignal>
#include <sys/stat.h>

namespace zorvane::batch {

namespace {

// Options that only print text; any of them, with no unknown option, gives FrontEnd::TextOnly.
bool isTextOption(const QByteArray &argument)
{
    static const QList<QByteArray> options = {"-h", "--help", "--help-all", "-v", "--version"};
    return options.contains(argument);
}

// Qt's own options, which QApplication takes out of the command line (given with one dash or two, a
// value after '=' or as the next argument).
enum class QtOption { None, Flag, Valued };

QtOption qtOption(const QByteArray &argument)
{
    static const QList<QByteArray> flags = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    static const QList<QByteArray> valued = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                             "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                             "display", "geometry", "style", "stylesheet", "qmljsdebugger",
                                             "name", "title", "visual", "fontengine", "dialogs"};
    QByteArray name = argument.mid(argument.startsWith("--") ? 2 : 1);
    // Dashes are dropped first, so "-style" and "--style" both become "style". A valued option
    // written with '=' holds its value itself and takes no next argument, so it counts as a flag:
    // "-style=fusion" gives Flag, while "-reverse=1" gives None.
    const qsizetype equals = name.indexOf('=');
    if (equals >= 0)
        return valued.contains(name.left(equals)) ? QtOption::Flag : QtOption::None;
    if (flags.contains(name))
        return QtOption::Flag;
    return valued.contains(name) ? QtOption::Valued : QtOption::None;
}

FrontEndChoice mistake(const QString &message)
{
    return {FrontEnd::Mistake, message};
}

// A first word that is no existing path: most likely a mistyped step.
QString unknownWord(const QByteArray &word)
{
    // When likelyStep returns nothing, the message points to --help instead of naming a step.
    const QByteArray meant = likelyStep(word);
    if (!meant.isEmpty())
        return QStringLiteral("未知步骤 %1; 是否想用 %2?").arg(text(word), QString::fromLatin1(meant));
    return QStringLiteral("%1 既不是步骤, 也不是存在的文件或目录 (见 zorvane --help)").arg(text(word));
}

} // namespace

FrontEndChoice chooseFrontEnd(int argc, char **argv)
{
    if (argc < 2)
        return {};
    const QByteArray first(argv[1]);
    if (isStepWord(first))
        return {FrontEnd::Batch, {}};
    if (first == "sheet")
        return {FrontEnd::Sheet, {}};
    // A mistyped step comes first, and its options would otherwise be taken for the window's.
    struct stat st;
    // lstat does not follow a final link, so a dangling symbolic link still counts as an existing
    // path.
    if (!first.startsWith('-') && lstat(first.constData(), &st) != 0)
        return mistake(unknownWord(first));
    QString problem;
    bool textOnly = false;
    bool pathSeen = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // A lone "-" is not an option and is checked as a path.
        const bool option = argument.startsWith('-') && argument.size() > 1;
        if (argument == "--")
            break;
        if (option && isTextOption(argument)) {
            textOnly = true;
        } else if (option) {
            const QtOption qt = qtOption(argument);
            if (qt == QtOption::None)
                return mistake(QStringLiteral("未知选项 %1 (见 zorvane --help)").arg(text(argument)));
            // Skips the value of "-style fusion" so it is not taken for a path.
            i += qt == QtOption::Valued ? 1 : 0;
        } else if (!pathSeen) {
            // The failure is held rather than returned, so an unknown option later in the line
            // still wins, and --help or --version still prints.
            if (lstat(argument.constData(), &st) != 0)
                problem = unknownWord(argument);
            pathSeen = true;
        }
    }
    if (textOnly)
        return {FrontEnd::TextOnly, {}};
    return problem.isEmpty() ? FrontEndChoice{} : mistake(problem);
}

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Zorvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5"));
}

void describeCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Zorvane renames many files in one go.\n\n") + helpText());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("Folders (every file in them) and files to load into the list."),
                                 QStringLiteral("[PATH...]"));
}

void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace zorvane::batch
