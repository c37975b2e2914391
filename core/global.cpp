/*
 * Helpers for the file list: tidying paths and text, reading folders through opendir and readdir
 * on raw byte names, a locale-aware sort for display, and fitting a picture's rectangle into a
 * frame. The folder readers classify entries by d_type and call fstatat, relative to the open
 * folder's descriptor, only when readdir reports an unknown type or a link. listSubFolders,
 * listMatchingFiles and scanFolder end with sortPathsForDisplay, so their callers get names
 * already ordered. SearchFiles itself appends to results in readdir order.
 */
#include "global.h"

#include <QCollator>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <dirent.h>
#include <fnmatch.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

QByteArray AddSlash(const QByteArray &folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

QString AddSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString trimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Code 0 to 32 covers NUL, the C0 controls and space, but not DEL or non-ASCII spaces. "\t a
    // b\n" gives "a b", and an all-blank text gives an empty string.
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsDotEntry(const char *name)
{
    // Each later byte is read only when the one before it was a dot, so a short name is never read
    // past its terminator.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

QList<QByteArray> maskToExtensions(const QString &mask)
{
    QList<QByteArray> extensions;
    // mid(1) drops the first character whatever it is, so "*.*" gives ".*", the marker
    // matchesAllFiles looks for. An empty mask gives one empty extension.
    for (const QString &piece : mask.split(u';'))
        extensions.append(piece.mid(1).toUtf8());
    return extensions;
}

bool matchesAllFiles(const QList<QByteArray> &extensions)
{
    return extensions.contains(QByteArrayLiteral(".*"));
}

namespace {

enum class EntryKind { File, Folder, Other };

// Classifies a directory entry, looking at the disk only where readdir did not say.
EntryKind entryKind(int dirFd, const dirent *entry)
{
    unsigned char type = entry->d_type;
    // fstatat first follows the name; when that fails, as for a dangling link, the link itself is
    // looked at, and only when both fail is the entry Other.
    if (type == DT_UNKNOWN || type == DT_LNK) {
        struct stat st;
        // A link counts as what it points to; a dangling link is still an entry of its own.
        if (fstatat(dirFd, entry->d_name, &st, 0) != 0
            && fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::Other;
        if (S_ISDIR(st.st_mode))
            return type == DT_LNK ? EntryKind::Other : EntryKind::Folder;
        return EntryKind::File;
    }
    // Every known type other than DT_DIR, pipes and devices included, counts as a file.
    return type == DT_DIR ? EntryKind::Folder : EntryKind::File;
}

bool extensionMatches(const char *name, size_t length, const QList<QByteArray> &extensions)
{
    // The extension runs from the last dot to the end, dot included: "Photo.JPG" gives ".JPG",
    // lowered to ".jpg". A name without a dot has length 0 and matches only an empty extension
    // entry. Only A-Z are lowered, and the extensions are compared byte for byte as given, so only
    // lower-case entries can equal a name's letters.
    const char *dot = static_cast<const char *>(memrchr(name, '.', length));
    const size_t extLength = dot ? size_t(name + length - dot) : 0;
    char lowered[256];
    if (extLength > sizeof lowered)
        return false; // longer than any file name can be
    for (size_t i = 0; i < extLength; ++i) {
        const char c = dot[i];
        lowered[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    for (const QByteArray &ext : extensions) {
        if (size_t(ext.size()) == extLength && std::memcmp(ext.constData(), lowered, extLength) == 0)
            return true;
    }
    return false;
}

// Deleter for unique_ptr, so every early return closes the folder.
struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

void SearchFiles(const QByteArray &folder, const QList<QByteArray> &extensions, PathList &results,
                 bool subFolders, bool allFiles)
{
    const QByteArray d = AddSlash(folder);
    std::unique_ptr<DIR, DirCloser> dir(opendir(d.constData()));
    if (!dir)
        return;
    const int fd = dirfd(dir.get());
    QList<QByteArray> subFolderNames;
    while (const dirent *entry = readdir(dir.get())) {
        const char *name = entry->d_name;
        const EntryKind kind = entryKind(fd, entry);
        if (kind == EntryKind::File) {
            const size_t length = std::strlen(name);
            // Hidden files are not filtered here; only allFiles or an extension match decides.
            if (allFiles || extensionMatches(name, length, extensions))
                results.append(d + QByteArray::fromRawData(name, qsizetype(length)));
        } else if (kind == EntryKind::Folder && subFolders && name[0] != '.') {
            subFolderNames.append(QByteArray(name));
        }
    }
    // Closing before descending keeps only one folder open at a time, however deep the tree goes.
    dir.reset();
    for (const QByteArray &name : subFolderNames)
        SearchFiles(d + name, extensions, results, true, allFiles);
}

QList<QByteArray> listSubFolders(const QByteArray &folder, bool withHidden)
{
    QList<QByteArray> names;
    std::unique_ptr<DIR, DirCloser> dir(opendir(AddSlash(folder).constData()));
    if (!dir)
        return names;
    const int fd = dirfd(dir.get());
    while (const dirent *entry = readdir(dir.get())) {
        const char *name = entry->d_name;
        // IsDotEntry drops "." and ".." even with withHidden, where the prefix test alone would
        // let them through.
        if (IsDotEntry(name) || (name[0] == '.' && !withHidden))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            // Follows a link; a dangling link or a failed stat leaves the entry out.
            isFolder = fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder)
            names.append(QByteArray(name));
    }
    sortPathsForDisplay(names);
    return names;
}

namespace {

// The mask's patterns as fnmatch takes them.
QList<QByteArray> filePatterns(const QString &mask)
{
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
        // No FNM_PERIOD is passed, so '*' would match a leading dot, but hidden names are dropped
        // before any pattern is tried.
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
        // The name tests come first, so fstatat is spent only on entries that would be listed.
        if (name[0] == '.' || !matchesAnyPattern(name, patterns))
            continue;
        if (entry->d_type == DT_DIR)
            continue;
        // Any other known type is listed without touching the disk.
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
    // Empty pieces from leading, doubled or trailing slashes are skipped. "//a//b/" gives the same
    // chain as "/a/b", and so does a relative "a/b". An empty folder gives just "/".
    QList<QByteArray> chain{QByteArrayLiteral("/")};
    for (const QByteArray &name : folder.split('/')) {
        if (!name.isEmpty())
            chain.append(chain.last() + name + '/');
    }
    return chain;
}

QByteArray currentFolder()
{
    // getcwd with a null buffer and size 0 allocates one of the needed size (a glibc extension),
    // released with free by the unique_ptr. It yields null when the folder is gone or cannot be
    // reached.
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? AddSlash(QByteArray(cwd.get())) : QByteArray();
}

std::optional<QByteArray> enterFolder(const QByteArray &folder)
{
    if (::chdir(folder.constData()) != 0)
        return std::nullopt;
    const QByteArray now = currentFolder();
    // After a successful chdir the system's own name (absolute, links resolved) is preferred; only
    // if getcwd then fails is the argument returned with a slash.
    return now.isEmpty() ? AddSlash(folder) : now;
}

bool isReadableFolder(const QByteArray &folder)
{
    // Opening the folder is the test, and it is closed at once; on failure errno is left as
    // opendir set it.
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return false;
    closedir(dir);
    return true;
}

void sortPathsForDisplay(PathList &paths)
{
    // Each path is converted and keyed once, so the sort compares ready keys instead of collating
    // strings at every comparison. Bytes that are not UTF-8 become replacement characters, so
    // distinct names can share a key; the byte tie-break then orders them.
    QCollator collator; // the user's locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Keyed {
        QCollatorSortKey key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i)
        // Folded first: in the C locale the collator compares code points and keeps case.
        keyed.push_back({collator.sortKey(QString::fromUtf8(paths[i]).toCaseFolded()), i});
    // Paths the collation finds equal keep a fixed order by their bytes.
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
        // "a.txt" and "A.txt" fold to one key, and "A.txt" then comes first because 'A' < 'a'.
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : paths[a.index] < paths[b.index];
    });
    PathList sorted;
    sorted.reserve(paths.size());
    // Elements are moved out by index into a new list, which then replaces paths by swap.
    for (const Keyed &k : keyed)
        sorted.append(std::move(paths[k.index]));
    paths.swap(sorted);
}

PathList scanFolder(const QByteArray &folder, const QString &mask, bool subFolders)
{
    const QList<QByteArray> extensions = maskToExtensions(mask);
    PathList paths;
    // An entry ".*" in the mask switches the scan to every file.
    SearchFiles(folder, extensions, paths, subFolders, matchesAllFiles(extensions));
    sortPathsForDisplay(paths);
    return paths;
}

bool IsPictureFile(const QByteArray &path)
{
    static const QByteArray pictureExtensions[] = {".BMP", ".JPG", ".JPEG", ".ICO", ".EMF", ".WMF",
                                                   ".PNG", ".TIF", ".TIFF", ".DIB", ".RLE", ".GIF"};
    const QByteArray extension = extensionOf(path).toUpper();
    return !extension.isEmpty()
            && std::find(std::begin(pictureExtensions), std::end(pictureExtensions), extension)
            != std::end(pictureExtensions);
}

namespace {

// Nearest integer, an exact half to the even one (2.5 -> 2, 13.5 -> 14), whatever the floating-point
// rounding mode is set to.
int roundHalfToEven(double value)
{
    // Negative values, which centring a covering picture yields, round the same way: -2.5 has
    // floor -3 and fraction 0.5, and -3 is odd, giving -2.
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction < 0.5)
        return int(below);
    if (fraction > 0.5)
        return int(below) + 1;
    return std::fmod(below, 2.0) == 0.0 ? int(below) : int(below) + 1;
}

} // namespace

double FitRect(const QRect &frame, QRect &picture, bool cover)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 0.0; // nothing to scale; a ratio would divide by zero
    const double sx = double(frame.width()) / picture.width();
    const double sy = double(frame.height()) / picture.height();
    // Frame 200x100 and picture 400x100 give sx 0.5 and sy 1. Fitting takes 0.5: 200x50 at (0,
    // 25). Covering takes 1: 400x100 at (-100, 0), the offset going negative on the axis that
    // sticks out.
    const double s = cover ? (sx > sy ? sx : sy) : (sx >= sy ? sy : sx);
    const int width = roundHalfToEven(picture.width() * s);
    const int height = roundHalfToEven(picture.height() * s);
    picture.setRect(roundHalfToEven((frame.width() - width) / 2.0),
                    roundHalfToEven((frame.height() - height) / 2.0), width, height);
    return s;
}

QByteArray toCrLfLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    // "a\nb\n" splits into a, b and an empty piece, which is dropped, giving "a\r\nb\r\n". "a\nb"
    // gives the same, and "\n" gives a single "\r\n".
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast(); // the text already ended its last line
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace zorvane
