#pragma once

#include <QByteArrayList>

namespace zorvane {

// "zorvane export --out FILE [--mask MASK] [--sub] FOLDER": loads the folder as the folder command
// does (mask "*.*" when none is given) and writes the list as "保存列表" does, in the format that
// FILE's extension (.xls, .xlsx or .csv) names. arguments are those after "export", as the bytes
// the command line holds. Needs no display. Returns the exit status: 0, or 2 with the reason on
// standard error.
int runExportCommand(const QByteArrayList &arguments);

} // namespace zorvane
