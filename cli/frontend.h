#pragma once

#include <QString>

class QCommandLineParser;

// Which of the program's front ends a command line asks for, decided from the arguments alone before
// any window object exists, so that a mistake needs no display and never opens a window.
namespace zorvane::batch {

enum class FrontEnd {
    Window,   // the window, with the paths to load
    TextOnly, // --help or --version: text, no display
    Batch,    // a step first: the batch mode
    Sheet,    // the sheet command
    Mistake,  // an unknown option or word: a message and exit status 2
};

struct FrontEndChoice {
    FrontEnd frontEnd = FrontEnd::Window;
    QString mistake; // for FrontEnd::Mistake
};

// The batch mode when the first argument names a step or a global option; "sheet"; otherwise the
// window, whose options are --help, --help-all, --version and Qt's own (-platform, -style, ...). An
// unknown option, or a first path that names nothing, is a mistake: "未知步骤 lsit; 是否想用 list?".
FrontEndChoice chooseFrontEnd(int argc, char **argv);

// The program's name, organisation and version, which settings and data folders are named by.
void nameApplication();

// The command line as --help shows it: --help and --version, the paths to load, and the batch mode.
void describeCommandLine(QCommandLineParser &parser);

// Lets a write past the user's file size limit (ulimit -f) fail with EFBIG, so the copy that hits it
// fails like any other row, instead of SIGXFSZ ending the program and losing the list.
void ignoreFileSizeSignal();

} // namespace zorvane::batch
