/*
 * Reads one folder with a single listing, so later name checks are lookups in memory. Where the
 * folder's rules ignore letter case, the index is rebuilt by folded key and the listing's
 * spellings are kept aside. Where the folder could not be listed, or a listed type is unknown or,
 * for regular files, a link, the disk is asked instead. FolderSnapshots builds each snapshot on
 * first request and returns that same one afterwards.
 */
#include "foldersnapshot.h"

#include "folderscan.h"

#include <algorithm>
#include <string>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

int typeOnDisk(const QByteArray &path, bool followLink)
{
    struct stat st;
    const int rc = followLink ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    return rc == 0 ? int(IFTODT(st.st_mode)) : -1;
}

} // namespace

FolderSnapshot::FolderSnapshot(const QByteArray &folder)
    : m_folder(folder)
{
    // Empty means "."; m_folder + name then stays relative to the current folder.
    const char *path = folder.isEmpty() ? "." : folder.constData();
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only a missing folder counts as listed and empty; other failures, no permission among them,
    // leave names to be checked on disk.
    if (fd < 0) {
        // A folder that is not there holds nothing; one that cannot be read is asked per name.
        m_listed = errno == ENOENT || errno == ENOTDIR;
    } else {
        m_listed = list(fd); // closes fd
    }
    m_rules = nameRulesOf(folder, sampleName(), RuleProbe::LookUpOnly);
    struct stat st;
    const uid_t user = ::geteuid();
    // The sticky bit binds only users who are neither root nor the folder's owner; a failed stat
    // gives false.
    m_keepsOthersFiles = ::stat(path, &st) == 0 && (st.st_mode & S_ISVTX) && user != 0 && user != st.st_uid;
    if (m_listed && m_rules.caseInsensitive())
        foldEntries();
}

void FolderSnapshot::foldEntries()
{
    NameIndex folded;
    folded.reserve(m_entries.size());
    std::vector<quint8> types;
    types.reserve(m_types.size());
    // types stays parallel to folded's numbers: a type is added only when insert answers with the
    // next free number.
    for (int id = 0; id < m_entries.size(); ++id) {
        if (folded.insert(key(m_entries.name(id).toByteArray())) == int(types.size()))
            types.push_back(m_types[size_t(id)]);
    }
    m_spelled = std::move(m_entries);
    m_spelledTypes = std::move(m_types);
    m_folded = true;
    m_entries = std::move(folded);
    m_types = std::move(types);
}

bool FolderSnapshot::list(int folderFd)
{
    DIR *dir = ::fdopendir(folderFd);
    // fdopendir did not take the descriptor, so it is closed here; after success, closedir closes
    // it.
    if (!dir) {
        ::close(folderFd);
        return false;
    }
    // Gathered first, so the index is sized once for all of them.
    std::string names;
    std::vector<std::uint32_t> ends;
    std::vector<quint8> types;
    // readdir gives null both at the end and on an error; only errno tells them apart.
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
    // A partial listing is not used: the folder is left unlisted and checked per name.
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

// A listed name with an ASCII letter, by which the folder's letter-case rule can be asked.
QByteArray FolderSnapshot::sampleName() const
{
    for (int id = 0; id < m_entries.size(); ++id) {
        const QByteArrayView name = m_entries.name(id);
        // c | 0x20 lowers an ASCII capital, 'Q' (0x51) to 'q' (0x71); '@' (0x40) becomes '`',
        // outside the range.
        if (std::any_of(name.begin(), name.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }))
            return name.toByteArray();
    }
    return {};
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
    // Unknown in the listing, so it is checked with lstat: a link to a folder is not a folder.
    if (type == DT_UNKNOWN)
        return typeOnDisk(m_folder + name, false) == DT_DIR;
    return type == DT_DIR;
}

bool FolderSnapshot::holdsRegularFile(const QByteArray &name, const QByteArray &key) const
{
    const int type = entryType(name, key);
    // Links are followed with stat, so a link to a regular file counts and a dangling one does
    // not.
    if (type == DT_LNK || type == DT_UNKNOWN)
        return typeOnDisk(m_folder + name, true) == DT_REG;
    return type == DT_REG;
}

std::shared_ptr<const FolderSnapshot> FolderSnapshots::get(const QByteArray &folder)
{
    auto found = m_read.constFind(folder);
    if (found == m_read.cend()) {
        // Told only on a folder's first read.
        if (m_reading)
            m_reading(folder);
        found = m_read.insert(folder, std::make_shared<const FolderSnapshot>(folder));
        if (m_reading)
            m_reading({});
    }
    return *found;
}

} // namespace zorvane
