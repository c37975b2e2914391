#pragma once

#include <QByteArray>
#include <QHashFunctions>

#include <optional>

namespace zorvane {

// The identity of a file: its device and inode.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileId &, const FileId &) = default;
};

inline size_t qHash(const FileId &id, size_t seed = 0)
{
    return qHashMulti(seed, id.device, id.inode);
}

// The identity of the entry at path itself (a link is not followed), or nothing when none stands there.
std::optional<FileId> fileIdOf(const QByteArray &path);

} // namespace zorvane
