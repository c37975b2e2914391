#pragma once

#include <QString>

using GError = struct _GError;

// Library reports in the program's words: the texts libgsf and libxml2 give are English, and a user
// acts on what kind of failure it was, not on the library's phrasing.
namespace zorvane::workbook {

// A GError of libgsf: a failure of the system (a file error) in the system's words, anything else
// (damage libgsf found in a container) as otherwise. Frees error; null gives otherwise.
QString takeLibraryError(GError *error, const QString &otherwise);

// What a part that is not well-formed XML is called: the line where the parser stopped.
QString xmlDamageText(qint64 line);

} // namespace zorvane::workbook
