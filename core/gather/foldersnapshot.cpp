#include "foldersnapshot.h"

#include "folderscan.h"
#include "list/displayname.h"

#include <QString>

#include <string>
#include <vector>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace zorvane {

namespace {

// Network shares whose magic linux/magic.h does not carry.
constexpr unsigned long smb2Magic = 0xFE534D42;
constexpr unsigned long cifsMagic = 0xFF534D42;

bool isFatFamily(unsigned long type)
{
    return type == MSDOS_SUPER_MAGIC || type == EXFAT_SUPER_MAGIC;
}

// File systems whose letter-case rule depends on what serves them: a FUSE driver (exFAT memory cards
// mounted by exfat-fuse) or the server of a share.
bool caseRuleVaries(unsigned long type)
{
    return type == FUSE_SUPER_MAGIC || type == SMB_SUPER_MAGIC || type == smb2Magic || type == cifsMagic;
}

// ext4 and f2fs can fold letter case per folder.
bool hasCaseFoldFlag(int folderFd)
{
    int flags = 0;
    return ::ioctl(folderFd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL);
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

bool hasAsciiLetter(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return true;
    }
    return false;
}

QByteArray asciiCaseFlipped(QByteArray bytes)
{
    for (char &c : bytes) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return bytes;
}

int typeOnDisk(const QByteArray &path, bool followLink)
{
    struct stat st;
    const int rc = followLink ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    return rc == 0 ? int(IFTODT(st.st_mode)) : -1;
}

} // namespace

QByteArray foldedName(const QByteArray &name)
{
    if (isAscii(name) || !isValidUtf8(name))
        return name.toLower(); // lowers A-Z only
    return QString::fromUtf8(name).toCaseFolded().toUtf8();
}

FolderSnapshot::FolderSnapshot(const QByteArray &folder)
    : m_folder(folder)
{
    const char *path = folder.isEmpty() ? "." : folder.constData();
    struct statfs fs;
    const bool known = ::statfs(path, &fs) == 0;
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A folder that is not there holds nothing; one that cannot be read is asked per name.
        m_listed = errno == ENOENT || errno == ENOTDIR;
        if (known)
            m_rules.caseInsensitive = isFatFamily(fs.f_type);
    } else {
        const bool caseFolding = hasCaseFoldFlag(fd);
        m_listed = list(fd); // closes fd
        if (known) {
            const bool fallback = isFatFamily(fs.f_type) || caseRuleVaries(fs.f_type);
            m_rules.caseInsensitive = isFatFamily(fs.f_type) || caseFolding || probeCaseInsensitive(fallback);
        }
    }
    if (known) {
        m_rules.lengthInUtf16 = isFatFamily(fs.f_type)
                || (fs.f_type == FUSE_SUPER_MAGIC && m_rules.caseInsensitive);
        m_rules.maxNameLength = m_rules.lengthInUtf16 ? 255 : fs.f_namelen > 0 ? int(fs.f_namelen) : NAME_MAX;
    }
    if (m_listed && m_rules.caseInsensitive)
        foldEntries();
}

void FolderSnapshot::foldEntries()
{
    NameIndex folded;
    folded.reserve(m_entries.size());
    std::vector<quint8> types;
    types.reserve(m_types.size());
    for (int id = 0; id < m_entries.size(); ++id) {
        if (folded.insert(foldedName(m_entries.name(id).toByteArray())) == int(types.size()))
            types.push_back(m_types[size_t(id)]);
    }
    m_entries = std::move(folded);
    m_types = std::move(types);
}

bool FolderSnapshot::list(int folderFd)
{
    DIR *dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return false;
    }
    // Gathered first, so the index is sized once for all of them.
    std::string names;
    std::vector<std::uint32_t> ends;
    std::vector<quint8> types;
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (IsDotEntry(entry->d_name))
            continue;
        names.append(entry->d_name);
        ends.push_back(std::uint32_t(names.size()));
        types.push_back(entry->d_type);
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    if (!complete)
        return false;
    m_entries.reserve(int(ends.size()));
    m_types.reserve(ends.size());
    std::uint32_t begin = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        if (m_entries.insert(QByteArrayView(names.data() + begin, ends[i] - begin)) == int(m_types.size()))
            m_types.push_back(types[i]);
        begin = ends[i];
    }
    return true;
}

// Looks a listed name up under its other letter case: a folder that ignores case finds it, one that
// does not either lists it as a second name or does not find it. Without a name to try, fallback.
bool FolderSnapshot::probeCaseInsensitive(bool fallback) const
{
    for (int id = 0; id < m_entries.size(); ++id) {
        const QByteArray name = m_entries.name(id).toByteArray();
        if (!hasAsciiLetter(name))
            continue;
        const QByteArray flipped = asciiCaseFlipped(name);
        if (m_entries.find(flipped) >= 0)
            return false;
        return typeOnDisk(m_folder + flipped, false) >= 0;
    }
    return fallback;
}

QByteArray FolderSnapshot::key(const QByteArray &name) const
{
    return m_rules.caseInsensitive ? foldedName(name) : name;
}

int FolderSnapshot::entryType(const QByteArray &name, const QByteArray &key) const
{
    if (name.isEmpty())
        return -1;
    if (!m_listed)
        return typeOnDisk(m_folder + name, false);
    const int id = m_entries.find(key);
    return id < 0 ? -1 : int(m_types[size_t(id)]);
}

bool FolderSnapshot::holds(const QByteArray &name, const QByteArray &key) const
{
    return entryType(name, key) >= 0;
}

bool FolderSnapshot::holdsFolder(const QByteArray &name, const QByteArray &key) const
{
    const int type = entryType(name, key);
    if (type == DT_UNKNOWN)
        return typeOnDisk(m_folder + name, false) == DT_DIR;
    return type == DT_DIR;
}

bool FolderSnapshot::holdsRegularFile(const QByteArray &name, const QByteArray &key) const
{
    const int type = entryType(name, key);
    if (type == DT_LNK || type == DT_UNKNOWN)
        return typeOnDisk(m_folder + name, true) == DT_REG;
    return type == DT_REG;
}

bool FolderSnapshot::nameFits(const QByteArray &name) const
{
    if (m_rules.lengthInUtf16 && isValidUtf8(name))
        return QString::fromUtf8(name).size() <= m_rules.maxNameLength;
    return name.size() <= m_rules.maxNameLength;
}

} // namespace zorvane
