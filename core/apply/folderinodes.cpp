/*
 * Maps each name in a folder to its inode number from a single readdir pass, and keeps that map
 * current as renames are made there. Names go into a NameIndex whose numbers index m_inodes. A
 * name renamed away keeps its slot, set to 0.
 */
#include "folderinodes.h"

#include "gather/folderscan.h"

#include <cerrno>
#include <utility>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

FolderInodes::FolderInodes(const QByteArray &folder, const CancelFlag *cancel)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    // fdopendir takes over fd, so fd is closed here only when no DIR was made; otherwise closedir
    // closes it.
    DIR *dir = ::fstat(fd, &st) == 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        ::close(fd);
        return;
    }
    m_device = quint64(st.st_dev);
    // readdir returns null both at the end and on error, so errno is cleared to tell the two
    // apart.
    errno = 0;
    bool cancelled = false;
    for (size_t read = 0; const dirent *entry = ::readdir(dir); ++read) {
        // Cancellation is checked on the first entry and every 4096th after it.
        if (read % 4096 == 0 && isCancelled(cancel)) {
            cancelled = true;
            break;
        }
        if (IsDotEntry(entry->d_name))
            continue;
        if (m_names.insert(QByteArrayView(entry->d_name)) == int(m_inodes.size()))
            m_inodes.push_back(quint64(entry->d_ino));
    }
    m_listed = errno == 0 && !cancelled;
    ::closedir(dir);
}

quint64 FolderInodes::inodeAt(QByteArrayView name) const
{
    const int id = m_names.find(name);
    return id < 0 ? 0 : m_inodes[size_t(id)];
}

void FolderInodes::renamed(QByteArrayView from, QByteArrayView to)
{
    const int source = m_names.find(from);
    // The old name reads 0 from now on; an unknown source carries inode 0 to the target.
    const quint64 inode = source < 0 ? 0 : std::exchange(m_inodes[size_t(source)], 0);
    const int target = m_names.insert(to);
    if (target == int(m_inodes.size()))
        m_inodes.push_back(inode);
    else
        m_inodes[size_t(target)] = inode;
}

} // namespace zorvane
