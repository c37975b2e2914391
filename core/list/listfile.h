#pragma once

#include "filetable.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The list saved as text for scripts: a header line, then one line per row with the old name, new
// name, extension, folder and result separated by tabs. Fields are UTF-8 with '\\', tab, line feed,
// carriage return, other control characters and every byte that is not part of valid UTF-8 written as
// escapes ("\\\\", "\\t", "\\n", "\\r", "\\xHH"), so any name survives the round trip byte for byte.
namespace zorvane {

QByteArray listFileText(const FileTable &table);

// Reads a list file's text into table (replacing its rows); on failure leaves table unchanged and
// returns the reason (naming the line).
std::optional<QString> readListFileText(const QByteArray &text, FileTable &table);

// One field as written in a list file, and back; unescapeListField gives nothing for a malformed
// escape.
QByteArray escapeListField(QByteArrayView bytes);
std::optional<QByteArray> unescapeListField(QByteArrayView field);

} // namespace zorvane
