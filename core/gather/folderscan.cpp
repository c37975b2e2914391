#include "folderscan.h"

#include <QCollator>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace zorvane {

QByteArray AddSlash(const QByteArray &folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

QString AddSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool IsDotEntry(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

QList<QByteArray> maskToExtensions(const QString &mask)
{
    QList<QByteArray> extensions;
    for (const QString &piece : mask.split(u';'))
        extensions.append(piece.mid(1).toUtf8());
    return extensions;
}

namespace {

// Why no file's extension can equal the piece less its first character; empty when one can.
QString maskPieceProblem(const QString &piece)
{
    if (piece.contains(u','))
        return QStringLiteral("逗号不分隔类型, 请用分号 ; 分隔, 如 *.jpg;*.png");
    if (!piece.startsWith(QLatin1String("*.")))
        return QStringLiteral("类型按扩展名挑选, 要写成 *.扩展名, 如 *.jpg");
    const QString extension = piece.mid(1);
    if (extension == QLatin1String(".*"))
        return {};
    if (extension.contains(u'*') || extension.contains(u'?'))
        return QStringLiteral("扩展名中的 * 和 ? 不是通配符");
    if (extension.indexOf(u'.', 1) >= 0)
        return QStringLiteral("扩展名只是最后一个点之后的部分");
    const auto isAsciiUpper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    if (std::any_of(extension.begin(), extension.end(), isAsciiUpper))
        return QStringLiteral("扩展名按小写比较, 请写 %1 (大写的文件也会找到)").arg(piece.toLower());
    return {};
}

} // namespace

QList<MaskProblem> maskProblems(const QString &mask)
{
    QList<MaskProblem> problems;
    for (const QString &piece : mask.split(u';')) {
        if (piece.isEmpty())
            continue;
        if (const QString reason = maskPieceProblem(piece); !reason.isEmpty())
            problems.append({piece, reason});
    }
    return problems;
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
    return type == DT_DIR ? EntryKind::Folder : EntryKind::File;
}

bool extensionMatches(const char *name, size_t length, const QList<QByteArray> &extensions)
{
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

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

void SearchFiles(const QByteArray &folder, const QList<QByteArray> &extensions, PathList &results,
                 bool subFolders, bool allFiles, const CancelFlag *cancel, const FoundCallback &found)
{
    const QByteArray d = AddSlash(folder);
    std::unique_ptr<DIR, DirCloser> dir(opendir(d.constData()));
    if (!dir)
        return;
    const int fd = dirfd(dir.get());
    QList<QByteArray> subFolderNames;
    while (const dirent *entry = readdir(dir.get())) {
        if (isCancelled(cancel))
            return;
        const char *name = entry->d_name;
        const EntryKind kind = entryKind(fd, entry);
        if (kind == EntryKind::File) {
            const size_t length = std::strlen(name);
            if (allFiles || extensionMatches(name, length, extensions)) {
                QByteArray path(d.size() + qsizetype(length), Qt::Uninitialized); // no room to grow
                std::memcpy(path.data(), d.constData(), size_t(d.size()));
                std::memcpy(path.data() + d.size(), name, length);
                results.append(std::move(path));
                if (found && results.size() % 4096 == 0)
                    found(int(results.size()));
            }
        } else if (kind == EntryKind::Folder && subFolders && name[0] != '.') {
            subFolderNames.append(QByteArray(name));
        }
    }
    dir.reset();
    for (const QByteArray &name : subFolderNames)
        SearchFiles(d + name, extensions, results, true, allFiles, cancel, found);
}

namespace {

// Puts paths in the order of keyed, a list of (key, index into paths).
template <typename Keyed>
void takeOrder(PathList &paths, const std::vector<Keyed> &keyed)
{
    PathList sorted;
    sorted.reserve(paths.size());
    for (const Keyed &k : keyed)
        sorted.append(std::move(paths[k.index]));
    paths.swap(sorted);
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// The first eight bytes of a key from start, as a number that orders as the bytes do; a key that
// ends sooner is padded with zeros, which no path holds.
quint64 leadingBytes(std::string_view key, size_t start)
{
    quint64 lead = 0;
    for (size_t i = 0; i < 8; ++i)
        lead = lead << 8 | (start + i < key.size() ? uchar(key[start + i]) : 0);
    return lead;
}

// The C locale's collator compares the UTF-8 of its texts byte by byte, so there the folded paths
// are their own keys: one buffer of them, ASCII folded in place, and no collator key object per path.
// The keys' common beginning (their folder) is passed over, and the eight bytes after it are kept
// beside each key, so most comparisons read no key at all.
void sortPathsByCodePoints(PathList &paths, const CancelFlag *cancel)
{
    struct Keyed {
        size_t begin;
        quint64 lead;
        quint32 size;
        quint32 index;
    };
    size_t bytes = 0;
    for (const QByteArray &path : paths)
        bytes += size_t(path.size());
    std::string keys;
    keys.reserve(bytes + bytes / 8); // folding lengthens a few non-ASCII names
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i % 4096 == 0)
            throwIfCancelled(cancel);
        const QByteArray &path = paths[i];
        const size_t begin = keys.size();
        if (isAscii(path)) {
            keys.append(path.constData(), size_t(path.size()));
            for (size_t k = begin; k < keys.size(); ++k)
                keys[k] = char(keys[k] >= 'A' && keys[k] <= 'Z' ? keys[k] + ('a' - 'A') : keys[k]);
        } else {
            keys.append(QString::fromUtf8(path).toCaseFolded().toUtf8().toStdString());
        }
        keyed.push_back({begin, 0, quint32(keys.size() - begin), quint32(i)});
    }
    throwIfCancelled(cancel);
    const auto keyOf = [&](const Keyed &k) { return std::string_view(keys).substr(k.begin, k.size); };
    size_t common = keyed.empty() ? 0 : keyed.front().size;
    for (const Keyed &k : keyed) {
        const std::string_view first = keyOf(keyed.front()), key = keyOf(k);
        common = size_t(std::mismatch(first.begin(), first.begin() + std::min(common, key.size()), key.begin()).first
                        - first.begin());
    }
    for (Keyed &k : keyed)
        k.lead = leadingBytes(keyOf(k), common);
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
        if (a.lead != b.lead)
            return a.lead < b.lead;
        const int c = keyOf(a).substr(common).compare(keyOf(b).substr(common));
        return c != 0 ? c < 0 : paths[a.index] < paths[b.index];
    });
    takeOrder(paths, keyed);
}

} // namespace

void sortPathsForDisplay(PathList &paths, const CancelFlag *cancel)
{
    QCollator collator; // the user's locale
    if (collator.locale().language() == QLocale::C) {
        sortPathsByCodePoints(paths, cancel);
        return;
    }
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Keyed {
        QCollatorSortKey key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i % 4096 == 0)
            throwIfCancelled(cancel);
        // Folded first, so that letter case is ignored alike in every locale.
        keyed.push_back({collator.sortKey(QString::fromUtf8(paths[i]).toCaseFolded()), i});
    }
    throwIfCancelled(cancel);
    // Paths the collation finds equal keep a fixed order by their bytes.
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : paths[a.index] < paths[b.index];
    });
    takeOrder(paths, keyed);
}

PathList scanFolder(const QByteArray &folder, const QString &mask, bool subFolders,
                    const CancelFlag *cancel, const FoundCallback &found)
{
    const QList<QByteArray> extensions = maskToExtensions(mask);
    PathList paths;
    SearchFiles(folder, extensions, paths, subFolders, matchesAllFiles(extensions), cancel, found);
    throwIfCancelled(cancel);
    sortPathsForDisplay(paths, cancel);
    return paths;
}

} // namespace zorvane
