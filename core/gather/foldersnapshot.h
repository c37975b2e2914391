#pragma once

#include "list/nameindex.h"

#include <QByteArray>
#include <vector>

// What one folder holds and how its file system compares and limits names, read once so that a
// whole list can be checked against it with lookups in memory.
namespace zorvane {

// How a folder's file system treats names.
struct NameRules {
    // "A.jpg" and "a.jpg" name one file (FAT, exFAT, case-folding ext4 folders, most SMB shares).
    bool caseInsensitive = false;
    // The longest name the folder takes, in bytes, or in UTF-16 units where lengthInUtf16.
    int maxNameLength = 255;
    // FAT and exFAT store names in UTF-16 and count their limit that way, whatever the bytes.
    bool lengthInUtf16 = false;
};

// The name as a case-insensitive file system compares it: valid UTF-8 case-folded, other bytes with
// A-Z lowered.
QByteArray foldedName(const QByteArray &name);

class FolderSnapshot
{
public:
    // Reads the folder (a path ending with '/', or empty for the current folder) with one listing
    // and one statfs. A folder that cannot be listed (no read permission) is asked per name instead.
    explicit FolderSnapshot(const QByteArray &folder);

    const QByteArray &folder() const { return m_folder; }
    const NameRules &rules() const { return m_rules; }

    // The name as this folder compares it: itself, or foldedName where letter case is ignored.
    QByteArray key(const QByteArray &name) const;

    // True when an entry of that name stood in the folder when it was read.
    bool holds(const QByteArray &name, const QByteArray &key) const;
    // True when the name stood there as a directory.
    bool holdsFolder(const QByteArray &name, const QByteArray &key) const;
    // True when the name stood there as a regular file, or a link to one.
    bool holdsRegularFile(const QByteArray &name, const QByteArray &key) const;

    // True when a file of that name fits the folder's limit on name length.
    bool nameFits(const QByteArray &name) const;

private:
    void readRules(int folderFd);
    bool list(int folderFd);
    void foldEntries();
    bool probeCaseInsensitive(bool fallback) const;
    // The entry's type as readdir gave it (DT_*), or DT_UNKNOWN after a stat on the disk is needed.
    int entryType(const QByteArray &name, const QByteArray &key) const;

    QByteArray m_folder;
    NameRules m_rules;
    bool m_listed = false;
    NameIndex m_entries;        // by key
    std::vector<quint8> m_types; // DT_* of each entry
};

} // namespace zorvane
