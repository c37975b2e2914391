#pragma once

#include "list/nameindex.h"
#include "namerules.h"

#include <QByteArray>
#include <QHash>
#include <functional>
#include <memory>
#include <vector>

// What one folder holds and how its file system compares and limits names, read once so that a
// whole list can be checked against it with lookups in memory.
namespace zorvane {

class FolderSnapshot
{
public:
    // Reads the folder (a path ending with '/', or empty for the current folder) with one listing
    // and one statfs. A folder that cannot be listed (no read permission) is asked per name instead.
    explicit FolderSnapshot(const QByteArray &folder);

    const QByteArray &folder() const { return m_folder; }
    const NameRules &rules() const { return m_rules; }

    // The name as this folder compares it (foldedName by its case rule).
    QByteArray key(const QByteArray &name) const { return foldedName(name, m_rules.caseRule); }

    // Whether the folder could be listed; when it could not, names are looked up on the disk.
    bool isListed() const { return m_listed; }
    // The names of a listed folder as it compares them, each once, numbered 0 .. keyCount() - 1.
    int keyCount() const { return m_entries.size(); }
    // The number of the entry with that key, or -1 when none stood there (or the folder is not listed).
    int keyNumber(QByteArrayView key) const { return m_entries.find(key); }

    // True when an entry of that name stood in the folder when it was read.
    bool holds(const QByteArray &name, const QByteArray &key) const;
    // True when the name stood there as a directory.
    bool holdsFolder(const QByteArray &name, const QByteArray &key) const;
    // True when the name stood there as a regular file, or a link to one.
    bool holdsRegularFile(const QByteArray &name, const QByteArray &key) const;

    // The entries read, as the folder spells them (a folder that could not be listed has none), with
    // their types as the listing gave them (DT_*, DT_UNKNOWN where it did not tell).
    int entryCount() const { return spelled().size(); }
    QByteArrayView entryName(int entry) const { return spelled().name(entry); }
    int entryTypeAt(int entry) const { return m_folded ? m_spelledTypes[size_t(entry)] : m_types[size_t(entry)]; }

    // True when the sticky bit keeps this user from moving or replacing files of others here.
    bool keepsOthersFiles() const { return m_keepsOthersFiles; }

private:
    bool list(int folderFd);
    void foldEntries();
    QByteArray sampleName() const;
    // The entry's type as readdir gave it (DT_*), or DT_UNKNOWN after a stat on the disk is needed.
    int entryType(const QByteArray &name, const QByteArray &key) const;
    const NameIndex &spelled() const { return m_folded ? m_spelled : m_entries; }

    QByteArray m_folder;
    NameRules m_rules;
    bool m_listed = false;
    bool m_keepsOthersFiles = false;
    NameIndex m_entries;        // by key
    std::vector<quint8> m_types; // DT_* of each entry
    // Where names are folded, the entries as spelled and their types.
    bool m_folded = false;
    NameIndex m_spelled;
    std::vector<quint8> m_spelledTypes;
};

// Folders read once for all the steps of one piece of work (a check in several passes, the search
// for companion files before it), each when first asked for.
// reading, when given, is told each folder before it is read and an empty folder once it is read:
// a folder of a million files takes a while, which long work shows as a phase of its own.
class FolderSnapshots
{
public:
    explicit FolderSnapshots(std::function<void(const QByteArray &folder)> reading = {})
        : m_reading(std::move(reading))
    {
    }

    std::shared_ptr<const FolderSnapshot> get(const QByteArray &folder);

private:
    std::function<void(const QByteArray &folder)> m_reading;
    QHash<QByteArray, std::shared_ptr<const FolderSnapshot>> m_read;
};

} // namespace zorvane
