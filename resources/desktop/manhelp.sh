#!/bin/sh
# help2man reads the manual page from this script's --help and --version: the program's own output,
# with its "Exit status:" heading turned into the page's EXIT STATUS section, and the usage and version
# lines naming the installed command. The program's path comes in ZORVANE_EXECUTABLE.
"$ZORVANE_EXECUTABLE" "$@" | sed -e 's/^Exit status:$/*Exit status*/' -e 's|^Usage: [^ ]*|Usage: zorvane|' \
                                 -e 's/^Zorvane \([0-9]\)/zorvane \1/'
