/*
 * Turns paths from outside the program into a list to load. gatherPaths stats each given path. It
 * scans a folder under its canonical path, adds any other existing entry as a file whose folder
 * part is made canonical, and collects the rest as missing. localPathsFromUriList keeps only local
 * file URLs and decodes their percent escapes byte for byte through percentDecode.
 */
#include "openpaths.h"

#include "folders.h"
#include "folderscan.h"
#include "list/text.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

QByteArray currentFolder()
{
    // getcwd with a null buffer returns allocated memory, which is freed by the unique_ptr. On
    // failure the folder falls back to "/".
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? QByteArray(cwd.get()) : QByteArray("/");
}

QByteArray absolute(const QByteArray &path)
{
    return path.startsWith('/') ? path : AddSlash(currentFolder()) + path;
}

// A file path whose folder part is canonical, so the list's folder column reads as a plain folder.
QByteArray fileInCanonicalFolder(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // The path is absolute here, so a slash exists. A slash at position 0 means a file in the
    // root: "/a" gives folder "/" and name "a".
    const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
    // For example, "/tmp/../etc/x" becomes "/etc/x" once its folder is resolved.
    return AddSlash(canonicalFolder(folder)) + path.mid(slash + 1);
}

// Percent-decodes bytes; a '%' not followed by two hex digits makes the whole text invalid.
bool percentDecode(QByteArrayView encoded, QByteArray &decoded)
{
    decoded.clear();
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded.append(encoded[i]);
            continue;
        }
        // Two bytes must follow the '%': with "%4" at the end, i + 2 equals the size, so the text
        // is rejected.
        if (i + 2 >= encoded.size())
            return false;
        const int high = hexDigitValue(encoded[i + 1]);
        const int low = hexDigitValue(encoded[i + 2]);
        if (high < 0 || low < 0)
            return false;
        // For example, "%2F" gives 2 * 16 + 15 = 47, a '/'.
        decoded.append(char(high * 16 + low));
        i += 2;
    }
    return true;
}

} // namespace

QByteArray canonicalFolder(const QByteArray &folder)
{
    // realpath returns a buffer allocated by malloc, or null when it fails, for example on a
    // missing folder. In that case the folder is returned unchanged.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.constData(), nullptr), &std::free);
    return real ? QByteArray(real.get()) : folder;
}

GatheredPaths gatherPaths(const QList<QByteArray> &given, const QString &folderMask, bool subFolders,
                          const CancelFlag *cancel, const FoundCallback &found)
{
    GatheredPaths gathered;
    for (const QByteArray &path : given) {
        throwIfCancelled(cancel);
        struct stat st;
        // stat follows links, so a link to nothing counts as missing, as does an empty path.
        if (path.isEmpty() || stat(path.constData(), &st) != 0) {
            gathered.missing.append(path);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const qsizetype before = gathered.paths.size();
            // Counts from this folder are offset by the files already gathered: with 10 before and
            // 3 found here, found hears 13.
            const FoundCallback foundHere = found ? [&](int n) { found(int(before) + n); } : FoundCallback();
            const QByteArray folder = canonicalFolder(path);
            PathList scanned = scanFolder(folder, folderMask, subFolders, cancel, foundHere);
            // The swap avoids copying the first folder's list.
            if (gathered.paths.isEmpty())
                gathered.paths.swap(scanned); // the usual single folder: its list as it is
            else
                gathered.paths.append(std::move(scanned));
            gathered.folders.append(AddSlash(folder));
        } else {
            gathered.paths.append(fileInCanonicalFolder(absolute(path)));
            // The folder part is taken from the path just added, so it is spelled the way the list
            // spells it.
            gathered.folders.append(splitPath(gathered.paths.constLast()).folder);
        }
    }
    return gathered;
}

QList<QByteArray> localPathsFromUriList(const QByteArray &uriList)
{
    QList<QByteArray> paths;
    for (QByteArray line : uriList.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#') || !line.startsWith("file://"))
            continue;
        QByteArrayView rest = QByteArrayView(line).sliced(7);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            continue;
        const QByteArrayView host = rest.first(slash);
        if (!host.isEmpty() && host != "localhost")
            continue;
        QByteArray path;
        // Decoding starts at the slash, so each path is absolute. A decoded NUL is rejected
        // because the path will be passed on as a C string.
        if (percentDecode(rest.sliced(slash), path) && !path.contains('\0'))
            paths.append(path);
    }
    return paths;
}

} // namespace zorvane
