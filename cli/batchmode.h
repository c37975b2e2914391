#pragma once

#include <QString>

// The program's batch mode: the list, its new names and the runs from the command line, through the
// same core functions as the window, with no window and no display.
namespace zorvane::batch {

// Whether the command line asks for batch mode: its first argument names a step or a list file option.
bool isBatchCommand(int argc, char **argv);

// Runs the steps of the command line in order and prints the list. Exit status: 0 success, 1 some rows
// failed (or have problems, for a check), 2 bad arguments or unreadable input.
int run(int argc, char **argv);

} // namespace zorvane::batch
