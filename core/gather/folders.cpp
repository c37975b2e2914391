/*
 * Lists folders and files for the folder chooser and file picker straight from readdir, and names
 * the folders above a path and the process's current folder. Each listing holds its DIR in a
 * unique_ptr with DirCloser, and calls fstatat on the directory's descriptor only where d_type
 * leaves the kind open. Name lists end sorted by sortPathsForDisplay; folderTree keeps the order
 * in which it finds folders.
 */
#include "folders.h"

#include "folderscan.h"

#include <cstdlib>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

QList<QByteArray> listSubFolders(const QByteArray &folder, bool withHidden)
{
    QList<QByteArray> names;
    std::unique_ptr<DIR, DirCloser> dir(opendir(AddSlash(folder).constData()));
    if (!dir)
        return names;
    const int fd = dirfd(dir.get());
    while (const dirent *entry = readdir(dir.get())) {
        const char *name = entry->d_name;
        if (IsDotEntry(name) || (name[0] == '.' && !withHidden))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // d_type may be DT_UNKNOWN where the file system leaves it out. Following links (flags 0)
        // counts a link to a folder as a folder; a dangling link fails the stat and is skipped.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            isFolder = fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder)
            names.append(QByteArray(name));
    }
    sortPathsForDisplay(names);
    return names;
}

QList<QByteArray> folderTree(const QByteArray &root)
{
    QList<QByteArray> folders;
    // A stack: the last folder found is read next, so the walk goes depth first, and each folder
    // is appended when found, before anything inside it.
    QList<QByteArray> waiting{AddSlash(root)};
    while (!waiting.isEmpty()) {
        const QByteArray folder = waiting.takeLast();
        std::unique_ptr<DIR, DirCloser> dir(opendir(folder.constData()));
        if (!dir)
            continue;
        const int fd = dirfd(dir.get());
        while (const dirent *entry = readdir(dir.get())) {
            const char *name = entry->d_name;
            if (IsDotEntry(name) || name[0] == '.')
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            // Links are neither followed nor resolved, so a link to a folder is never entered and
            // link cycles cannot loop the walk.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st;
                isFolder = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isFolder)
                continue;
            folders.append(folder + name + '/');
            waiting.append(folders.last());
        }
    }
    return folders;
}

namespace {

// The mask's patterns as fnmatch takes them.
QList<QByteArray> filePatterns(const QString &mask)
{
    // Every piece is kept, empty ones too; an empty pattern matches only an empty name, which
    // readdir never gives.
    QList<QByteArray> patterns;
    for (const QString &piece : mask.split(u';')) {
        // "*.*" means every file where masks come from, also a name without a dot.
        patterns.append(piece == QLatin1String("*.*") ? QByteArrayLiteral("*") : piece.toUtf8());
    }
    return patterns;
}

bool matchesAnyPattern(const char *name, const QList<QByteArray> &patterns)
{
    for (const QByteArray &pattern : patterns) {
        if (fnmatch(pattern.constData(), name, FNM_CASEFOLD) == 0)
            return true;
    }
    return false;
}

} // namespace

QList<QByteArray> listMatchingFiles(const QByteArray &folder, const QString &mask)
{
    QList<QByteArray> names;
    std::unique_ptr<DIR, DirCloser> dir(opendir(AddSlash(folder).constData()));
    if (!dir)
        return names;
    const QList<QByteArray> patterns = filePatterns(mask);
    const int fd = dirfd(dir.get());
    // One pass with every pattern rather than one per pattern: the same names, each once.
    while (const dirent *entry = readdir(dir.get())) {
        const char *name = entry->d_name;
        if (name[0] == '.' || !matchesAnyPattern(name, patterns))
            continue;
        if (entry->d_type == DT_DIR)
            continue;
        // Other known types, pipes and devices among them, are listed without a stat.
        if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
            names.append(QByteArray(name));
            continue;
        }
        // A link to a folder is a folder here; a dangling link is listed like a file.
        struct stat st;
        if (fstatat(fd, name, &st, 0) != 0 || !S_ISDIR(st.st_mode))
            names.append(QByteArray(name));
    }
    dir.reset();
    sortPathsForDisplay(names);
    return names;
}

QList<QByteArray> folderChain(const QByteArray &folder)
{
    // Empty pieces from leading, doubled or trailing slashes are skipped, and a relative path is
    // read from the root: "a//b/" gives "/", "/a/", "/a/b/".
    QList<QByteArray> chain{QByteArrayLiteral("/")};
    for (const QByteArray &name : folder.split('/')) {
        if (!name.isEmpty())
            chain.append(chain.last() + name + '/');
    }
    return chain;
}

QByteArray currentFolder()
{
    // getcwd with a null buffer allocates what it needs, and the unique_ptr frees it.
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? AddSlash(QByteArray(cwd.get())) : QByteArray();
}

std::optional<QByteArray> enterFolder(const QByteArray &folder)
{
    if (::chdir(folder.constData()) != 0)
        return std::nullopt;
    const QByteArray now = currentFolder();
    // When the entered folder cannot be named, the path as given is returned with a slash added.
    return now.isEmpty() ? AddSlash(folder) : now;
}

bool isReadableFolder(const QByteArray &folder)
{
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return false;
    closedir(dir);
    return true;
}

} // namespace zorvane
