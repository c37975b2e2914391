#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Walking folders as the folder chooser and the file picker do: the folders and files directly inside
// a folder, the chain of folders above it, and the process's current folder.
namespace zorvane {

// The names of the folders directly inside folder, as bytes exactly as readdir gives them (names that
// are not UTF-8 included), sorted with letter case ignored. Hidden folders (a name beginning with '.')
// are left out unless withHidden; a link to a folder counts as a folder. A folder that cannot be
// read gives nothing.
QList<QByteArray> listSubFolders(const QByteArray &folder, bool withHidden = false);

// Every folder below root at any depth, each path ending with '/', a folder before those inside
// it. Links are not followed and hidden folders are left out; folders that cannot be read give no
// folders inside them.
QList<QByteArray> folderTree(const QByteArray &root);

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

} // namespace zorvane
