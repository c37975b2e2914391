#pragma once

#include "list/filetable.h"
#include "takentime.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace zorvane {

// What a file's metadata says about when it was taken, and the camera that took it.
struct EmbeddedDate {
    std::optional<TakenTime> taken;
    NameSource source = NameSource::NoDate;
    QByteArray model; // Exif Model (or XMP tiff:Model), blanks trimmed; empty when unknown
};

// Reads the Exif and XMP of a picture through libexiv2: DateTimeOriginal (with its sub-seconds),
// then DateTimeDigitized, then XMP exif:DateTimeOriginal or xmp:CreateDate. A HEIF/AVIF file whose
// Exif libexiv2 does not find has its Exif item taken through libheif. path must name a regular
// file that stays open while this runs (the caller passes /proc/self/fd/N); nothing is written.
// Damaged or unknown files give no date.
EmbeddedDate readPictureDate(const QByteArray &path);

// The same for a file's first bytes held in memory. A cut that libexiv2 cannot read, or that holds
// no date, gives no date.
EmbeddedDate readPictureDateInMemory(QByteArrayView bytes);

// The Exif date of a HEIF/AVIF file as libheif finds its Exif item, which readPictureDate falls
// back to when libexiv2 finds none.
EmbeddedDate readHeifExifDate(const QByteArray &path);

// The XMP date of a sidecar file (exif:DateTimeOriginal, then xmp:CreateDate) and its camera model.
EmbeddedDate readSidecarDate(const QByteArray &path);

} // namespace zorvane
