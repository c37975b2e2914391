#pragma once

#include "filetable.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The list saved as text for scripts: a header line, then one line per row with the old name, new
// name, extension, folder and result separated by tabs. Each field is the exact form of its cell
// (displayname.h), so any name survives the round trip byte for byte.
namespace zorvane {

// A list whose rows change extensions adds a sixth field, the new extension (newExtensionField).
QByteArray listFileText(const FileTable &table);

// The new extension as list files and the batch mode's seventh column write it: empty when the
// extension stays, "-" when it is removed, else its exact form with its dot (".jpg").
QByteArray newExtensionField(const std::optional<QByteArray> &extension);
// The new extension a field stands for; nothing for a field no new extension gives.
std::optional<std::optional<QByteArray>> newExtensionFromField(QByteArrayView field);

// Reads a list file's text into table (replacing its rows); on failure leaves table unchanged and
// returns the reason (naming the line). A field stands for the bytes of its exact form.
std::optional<QString> readListFileText(const QByteArray &text, FileTable &table);

} // namespace zorvane
