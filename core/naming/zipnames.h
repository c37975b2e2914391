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

class ZipNames
{
public:
    // Reads the entries of the archive at path (libarchive's seekable ZIP reader, which walks the
    // central directory). Names are taken as the archive marks them: UTF-8 when the entry says so
    // (its UTF-8 flag or its Unicode path extra field), else their GBK reading where it is certain.
    // The CRC-32 of an entry's content is read only for entries of one of the sizes given, the
    // sizes of the files that are to be matched. Throws ZipNamesError.
    ZipNames(const QByteArray &path, const QSet<qint64> &sizes);

    // The true file name (UTF-8) of the file at path, from the one entry whose path is the end of
    // this path (each part equal, or equal but for what a code-page translation replaced), whose
    // size and CRC-32 are the file's. Nothing when no entry, or entries of different names, match.
    std::optional<QByteArray> trueNameOf(const QByteArray &path) const;

    int entryCount() const { return int(m_entries.size()); }

private:
    struct Entry {
        QList<QByteArray> parts;     // the path's parts as libarchive names them
        QByteArray trueName;          // the last part in UTF-8; empty when no certain reading
        quint32 crc = 0;
    };

    void readEntries(const QByteArray &path, const QSet<qint64> &sizes);

    QList<Entry> m_entries;
    QHash<qint64, QList<int>> m_bySize; // entries whose CRC-32 is known, by size
};

// The sizes of the regular files at paths (a path that is no regular file is left out).
QSet<qint64> fileSizes(const QList<QByteArray> &paths);

} // namespace zorvane
