#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The true names of the files of a ZIP archive, for files unpacked from it under names that lost
// their encoding on the way.
namespace zorvane {

// A ZIP archive that cannot be read: the message names the file and the problem (Chinese).
struct ZipNamesError {
    QString message;
};

// A folder on the disk (its path ending with '/') and the name the archive gives it.
struct FolderName {
    QByteArray folder;
    QByteArray trueName;
};

// A file's name in an archive: as the archive stores it, and its true name in UTF-8.
struct ArchiveName {
    QByteArray stored;
    QByteArray trueName;
};

class ZipNames
{
public:
    // Reads the entries of the archive at path (libarchive's seekable ZIP reader, which walks the
    // central directory). Names are taken as the archive marks them: UTF-8 when the entry says so
    // (its UTF-8 flag or its Unicode path extra field), else the GBK reading of their bytes where it
    // is certain, even for bytes that would also read as UTF-8.
    // The CRC-32 of an entry's content is read only for entries of one of the sizes given, the
    // sizes of the files that are to be matched. Throws ZipNamesError.
    ZipNames(const QByteArray &path, const QSet<qint64> &sizes);

    // The true file name (UTF-8) of the file at path, and its name as the archive stores it, from
    // the one entry whose path is the end of this path (each part equal, or equal but for what a
    // code-page translation replaced), whose size and CRC-32 are the file's. Nothing when no entry,
    // or entries of different names, match.
    std::optional<ArchiveName> trueNameOf(const QByteArray &path) const;

    // The true names (UTF-8) of the folders that hold the file at path, as the entry that gives its
    // true name has them, innermost first: each folder path on the disk (ending with '/') with the
    // name the archive gives it. Folders above the entry's path, or of no certain name, are left out.
    QList<FolderName> trueFolderNamesOf(const QByteArray &path) const;

    // Whether an entry's file name (its path's last part) is stored exactly as name.
    bool storesName(const QByteArray &name) const { return m_storedNames.contains(name); }

    int entryCount() const { return int(m_entries.size()); }

private:
    struct Entry {
        QList<QByteArray> parts;     // the path's parts as libarchive names them
        QList<QByteArray> trueParts; // each part in UTF-8; empty when no certain reading
        quint32 crc = 0;
    };

    void readEntries(const QByteArray &path, const QSet<qint64> &sizes);
    // The entry whose true name the file at path takes (see trueNameOf).
    std::optional<int> entryOf(const QByteArray &path) const;

    QList<Entry> m_entries;
    QHash<qint64, QList<int>> m_bySize; // entries whose CRC-32 is known, by size
    QSet<QByteArray> m_storedNames;
};

// The sizes of the regular files at paths (a path that is no regular file is left out).
QSet<qint64> fileSizes(const QList<QByteArray> &paths);

} // namespace zorvane
