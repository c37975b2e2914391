#pragma once

#include "filetable.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace zorvane {

// The folder with a '/' appended unless it already ends with one.
QByteArray AddSlash(const QByteArray &folder);
QString AddSlash(const QString &folder);

// The text without leading and trailing characters of code 0 to 32 (blanks and control characters).
QString trimControls(const QString &text);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int hexDigitValue(char c);

// True exactly for "." and "..".
bool IsDotEntry(const char *name);

// Cuts a type mask at every ';' and drops the first character of each piece:
// "*.jpg;*.png" gives ".jpg" and ".png". Entries are kept exactly as cut, empty ones included.
QList<QByteArray> maskToExtensions(const QString &mask);

// True when one of the extensions is exactly ".*".
bool matchesAllFiles(const QList<QByteArray> &extensions);

// Appends to results the path of every file in folder whose extension, with A-Z lowered, equals
// one of extensions (or of every file with allFiles). Hidden files are taken. With subFolders,
// folders are entered depth first; hidden folders and links to folders never are. A folder that
// cannot be read adds nothing.
void SearchFiles(const QByteArray &folder, const QList<QByteArray> &extensions, PathList &results,
                 bool subFolders, bool allFiles);

// The names of the folders directly inside folder, as bytes exactly as readdir gives them (names that
// are not UTF-8 included), sorted with letter case ignored. Hidden folders (a name beginning with '.')
// are left out unless withHidden; a link to a folder counts as a folder. A folder that cannot be
// read gives nothing.
QList<QByteArray> listSubFolders(const QByteArray &folder, bool withHidden = false);

// The names of the files directly inside folder that match one of the ';'-joined wildcard patterns
// of mask, letter case ignored (fnmatch with case folding on the names' bytes; "*.*" takes every
// name, as it does on the platform the masks come from). Every entry that is not a folder counts
// as a file: links to files, named pipes and devices are listed, never opened. Hidden files are
// left out; a name matched by several patterns comes once. Sorted with letter case ignored; a
// folder that cannot be read gives nothing.
QList<QByteArray> listMatchingFiles(const QByteArray &folder, const QString &mask);

// The folders from "/" down to folder, each ending with '/': "/a/b" gives "/", "/a/", "/a/b/".
QList<QByteArray> folderChain(const QByteArray &folder);

// The process's current folder, ending with '/'; empty when it has vanished.
QByteArray currentFolder();

// Makes folder the process's current folder. Gives the current folder as the system then names it,
// ending with '/', or nothing with errno set when the folder cannot be entered.
std::optional<QByteArray> enterFolder(const QByteArray &folder);

// Whether the folder's entries can be read; errno tells why not.
bool isReadableFolder(const QByteArray &folder);

// Sorts paths in the user's locale collation with letter case ignored.
void sortPathsForDisplay(PathList &paths);

// The files of a folder (and of its sub-folders with subFolders) matching a type mask, sorted for
// the list: the mask cut into extensions, the scan, then the sort.
PathList scanFolder(const QByteArray &folder, const QString &mask, bool subFolders);

// True when the path's extension (see extensionOf), in upper case, is one of .BMP .JPG .JPEG .ICO
// .EMF .WMF .PNG .TIF .TIFF .DIB .RLE .GIF.
bool IsPictureFile(const QByteArray &path);

// Places picture, a (0, 0, width, height) rectangle, in a frame of frame's width and height, in the
// frame's own coordinates: scaled by the smaller of the two axis ratios so that it fits (with cover,
// by the larger, so that it covers the frame and sticks out on one axis), then centred. Sizes and
// offsets are rounded to the nearest integer, exact halves to the even one. A picture smaller than
// the frame is enlarged. Returns the scale; an empty picture is left as it is and gives 0.
double FitRect(const QRect &frame, QRect &picture, bool cover);

// A text's lines, each ended by CR LF, in UTF-8; an empty text gives nothing.
QByteArray toCrLfLines(const QString &text);

} // namespace zorvane
