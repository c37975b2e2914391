#pragma once

#include "list/filetable.h"
#include "takentime.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace zorvane {

// What was found out about when one file was taken.
struct DateReading {
    std::optional<TakenTime> taken;       // from the file's metadata, a sidecar or its movie header
    NameSource source = NameSource::NoDate; // where taken came from
    std::optional<TakenTime> modified;    // the file's modification time on the local clock
    QByteArray model;                     // the camera's model, empty when unknown
};

// Finds when the file at path was taken, the first found winning: Exif DateTimeOriginal, Exif
// DateTimeDigitized, the file's XMP, a sidecar NAME.EXT.xmp or NAME.xmp, the movie header of an
// MP4/MOV/3GP; the modification time is read besides. Only a regular file is opened, read-only
// (never a pipe or a device); a damaged file gives what could be read from it. Thread-safe.
DateReading readDateTaken(const QByteArray &path);

// Reads the files one by one, telling progress the number done now and then. With cancel set the
// reading stops early and the result is shorter than paths.
std::vector<DateReading> readDatesTaken(const PathList &paths, const std::function<void(int)> &progress = {},
                                        const std::atomic_bool *cancel = nullptr);
// The same for the files of the list's rows, in their order, with no list of their paths made first.
std::vector<DateReading> readDatesTaken(const FileTable &table, const std::function<void(int)> &progress = {},
                                        const std::atomic_bool *cancel = nullptr);

} // namespace zorvane
