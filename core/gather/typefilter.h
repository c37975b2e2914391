#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zorvane {

// One entry of a type filter: the name shown and its mask of ';'-joined wildcard patterns.
struct TypeFilterEntry {
    QString name;
    QString mask;
};

// The folder dialog's starting filter text: name|mask pairs joined by '|'.
QString folderFilterText();

// The file picker's starting filter text: the folder dialog's first ten entries, then its own five.
QString pickerFilterText();

// Cuts a filter text at every '|' and pairs the pieces in order as (name, mask); a last name
// without a mask gets an empty mask.
QList<TypeFilterEntry> parseTypeFilter(const QString &filterText);

// The filter text with the custom mask appended as the entry "自定义(m)" with the mask m, m being
// the typed text without leading and trailing blanks and control characters. A '|' in the typed
// text cuts it like any other '|' of a filter text.
QString appendCustomMask(const QString &filterText, const QString &typedMask);

// True when the path's extension (see extensionOf), in upper case, is one of .BMP .JPG .JPEG .ICO
// .EMF .WMF .PNG .TIF .TIFF .DIB .RLE .GIF.
bool IsPictureFile(const QByteArray &path);

} // namespace zorvane
