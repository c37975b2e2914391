#pragma once

#include "folderscan.h"
#include "list/filetable.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Paths handed to the program from outside (its command line, a drop from a file manager) turned into
// the list they load.
namespace zorvane {

// What a set of given paths loads: the list, the folders it was loaded from (each folder given, and
// the folder of each file given, as the list spells them) and the paths that name nothing.
struct GatheredPaths {
    PathList paths;
    QList<QByteArray> folders;
    QList<QByteArray> missing;
};

// In the order given: a folder contributes its files of the mask's types (by default every file, no
// sub-folders), sorted as the folder loading sorts; any other existing entry is added as a file, whatever
// the mask. Relative paths are taken from the current folder, and each path's folder is given as an
// absolute folder ending with '/'. Bytes are kept exactly.
// Throws WorkCancelled once cancel is set; found is told the number of files so far, now and then.
GatheredPaths gatherPaths(const QList<QByteArray> &given, const QString &folderMask = QStringLiteral("*.*"),
                          bool subFolders = false, const CancelFlag *cancel = nullptr,
                          const FoundCallback &found = {});

// The folder as an absolute path without "." or ".." steps or links; the folder itself when that fails.
QByteArray canonicalFolder(const QByteArray &folder);

// The local paths of the file:// URLs in a text/uri-list: comment lines skipped, percent-encoded
// bytes decoded exactly (names that are not UTF-8 included), "localhost" or no host only; other URLs
// and malformed lines are left out.
QList<QByteArray> localPathsFromUriList(const QByteArray &uriList);

} // namespace zorvane
