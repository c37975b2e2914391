// The program as the user starts it. The batch mode, the sheet command, --help and --version need
// Qt Core alone; the window is a program of its own (windowmain.cpp), started in this process's place,
// so that a batch run does not load the window's libraries first.
#include "batchmode.h"
#include "frontend.h"
#include "sheetcommand.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The folder this program was started from, with a slash at the end.
QByteArray ownFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || size_t(length) >= sizeof path)
        return {};
    const QByteArray self(path, length);
    return self.left(self.lastIndexOf('/') + 1);
}

// Replaces this process by the window's program: beside this one in the build tree, in the library
// folder where installed. Returns only when neither could be started.
int startWindow(char *argv[])
{
    const QByteArray folder = ownFolder();
    int error = ENOENT;
    // Without its own folder it starts nothing: a bare name would be looked up in the current folder.
    const QList<QByteArray> candidates = folder.isEmpty() ? QList<QByteArray>()
            : QList<QByteArray>{folder + "zorvane-window", folder + ZORVANE_WINDOW_PROGRAM};
    for (const QByteArray &candidate : candidates) {
        ::execv(candidate.constData(), argv);
        if (errno != ENOENT)
            error = errno;
    }
    std::fprintf(stderr, "zorvane: 无法启动窗口 (%s): %s\n", ZORVANE_WINDOW_PROGRAM, std::strerror(error));
    return 127;
}

} // namespace

int main(int argc, char *argv[])
{
    zorvane::batch::ignoreFileSizeSignal();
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
        zorvane::batch::nameApplication();
        QCommandLineParser parser;
        zorvane::batch::describeCommandLine(parser);
        parser.process(app); // prints and exits
        return 0;
    }
    case FrontEnd::Window:
        break;
    }
    return startWindow(argv);
}
