/*
 * Reads the device and inode of the entry at a path with lstat, so links are not followed.
 */
#include "fileid.h"

#include <sys/stat.h>

namespace zorvane {

std::optional<FileId> fileIdOf(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return std::nullopt;
    return FileId{quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace zorvane
