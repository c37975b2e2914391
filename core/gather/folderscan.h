#pragma once

#include "list/cancel.h"
#include "list/filetable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// The folder scan of the folder dialog: a folder's files of the chosen types, with its sub-folders
// if asked, sorted for the list.
namespace zorvane {

// The folder with a '/' appended unless it already ends with one.
QByteArray AddSlash(const QByteArray &folder);
QString AddSlash(const QString &folder);

// True exactly for "." and "..".
bool IsDotEntry(const char *name);

// Cuts a type mask at every ';' and drops the first character of each piece:
// "*.jpg;*.png" gives ".jpg" and ".png". Entries are kept exactly as cut, empty ones included.
QList<QByteArray> maskToExtensions(const QString &mask);

// A piece of a type mask that can never match a file, and why (a text for the user).
struct MaskProblem {
    QString piece;
    QString reason;
};

// The pieces of a type mask that no file can match: the scan compares a file's extension, lowered,
// with the piece less its first character, so "*.JPG", "IMG_*.jpg", "*jpg" or "*.jpg,*.png" find
// nothing. Empty pieces and "*.*" are fine.
QList<MaskProblem> maskProblems(const QString &mask);

// True when one of the extensions is exactly ".*".
bool matchesAllFiles(const QList<QByteArray> &extensions);

// Appends to results the path of every file in folder whose extension, with A-Z lowered, equals
// one of extensions (or of every file with allFiles). Hidden files are taken. With subFolders,
// folders are entered depth first; hidden folders and links to folders never are. A folder that
// cannot be read adds nothing. With cancel set the scan returns at the next entry; found is told
// the number of results now and then.
using FoundCallback = std::function<void(int found)>;
void SearchFiles(const QByteArray &folder, const QList<QByteArray> &extensions, PathList &results,
                 bool subFolders, bool allFiles, const CancelFlag *cancel = nullptr,
                 const FoundCallback &found = {});

// Sorts paths in the user's locale collation with letter case ignored. Throws WorkCancelled once
// cancel is set, leaving paths as they were.
void sortPathsForDisplay(PathList &paths, const CancelFlag *cancel = nullptr);

// The files of a folder (and of its sub-folders with subFolders) matching a type mask, sorted for
// the list: the mask cut into extensions, the scan, then the sort. Throws WorkCancelled once cancel
// is set.
PathList scanFolder(const QByteArray &folder, const QString &mask, bool subFolders,
                    const CancelFlag *cancel = nullptr, const FoundCallback &found = {});

} // namespace zorvane
