#include "zipnames.h"

#include "list/displayname.h"
#include "utf8names.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

// libarchive converts names marked UTF-8 into the charset of the thread's locale; under a UTF-8
// locale that is a plain copy, whatever locale the program runs in. Unmarked names come as stored.
class Utf8LocaleScope
{
public:
    Utf8LocaleScope()
        : m_locale(newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr)))
    {
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~Utf8LocaleScope()
    {
        if (!m_locale)
            return;
        uselocale(m_previous);
        freelocale(m_locale);
    }
    Utf8LocaleScope(const Utf8LocaleScope &) = delete;
    Utf8LocaleScope &operator=(const Utf8LocaleScope &) = delete;

private:
    locale_t m_locale;
    locale_t m_previous = locale_t(nullptr);
};

struct ArchiveFree {
    void operator()(archive *a) const { archive_read_free(a); }
};

// The bytes a code-page translation keeps: ASCII other than the characters it puts in place of
// those it cannot translate.
QByteArray skeleton(const QByteArray &part)
{
    static const QByteArrayView replacements("+-|_=?i");
    QByteArray out;
    for (const char c : part) {
        if (static_cast<unsigned char>(c) < 0x80 && !replacements.contains(c))
            out += c;
    }
    return out;
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Whether a part of a path on the disk can be the unpacked form of a part of an entry's path, whose
// true name is trueName (empty when uncertain).
bool partMatches(const QByteArray &onDisk, const QByteArray &stored, const QByteArray &trueName)
{
    if (onDisk == stored || (!trueName.isEmpty() && onDisk == trueName))
        return true;
    if (isAscii(stored) && isAscii(onDisk))
        return false;
    return skeleton(onDisk) == skeleton(stored);
}

// A part's name in UTF-8: for an entry marked UTF-8 as stored (or its certain GBK reading, where
// it is no UTF-8 after all); for an unmarked one, the certain GBK reading of its bytes, even where
// they happen to be valid UTF-8 too. Empty when there is no certain reading.
QByteArray trueNameOf(const QByteArray &stored, bool markedUtf8)
{
    const NameReading reading = markedUtf8 ? readName(stored) : readGbkName(stored);
    switch (reading.encoding) {
    case NameEncoding::Utf8:
        return stored;
    case NameEncoding::Gbk:
        return reading.utf8;
    default:
        return {};
    }
}

// Opens the archive at path for reading its entries; names not marked UTF-8 are read in
// hdrCharset when one is given. Throws ZipNamesError.
std::unique_ptr<archive, ArchiveFree> openArchive(const QByteArray &path, const char *hdrCharset = nullptr)
{
    std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    if (!a)
        throw ZipNamesError{QStringLiteral("内存不足")};
    archive_read_support_format_zip_seekable(a.get());
    if (hdrCharset)
        archive_read_set_format_option(a.get(), "zip", "hdrcharset", hdrCharset);
    // The file's own problems (missing, unreadable) in their words; libarchive's are about the format.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ZipNamesError{QStringLiteral("无法打开ZIP文件 %1: %2")
                                    .arg(displayText(path), QString::fromLocal8Bit(std::strerror(errno)))};
    ::close(fd);
    if (archive_read_open_filename(a.get(), path.constData(), 65536) != ARCHIVE_OK)
        throw ZipNamesError{QStringLiteral("%1 不是ZIP文件, 或已损坏").arg(displayText(path))};
    return a;
}

// The entries' names read as Latin-1 where they are not marked UTF-8, in the archive's order: a
// name that reads otherwise than its stored bytes is not marked. libarchive tells the mark no other
// way. Throws ZipNamesError.
QList<QByteArray> namesReadAsLatin1(const QByteArray &path)
{
    const std::unique_ptr<archive, ArchiveFree> a = openArchive(path, "ISO-8859-1");
    QList<QByteArray> names;
    archive_entry *entry = nullptr;
    int status;
    while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN)
        names.append(archive_entry_pathname(entry));
    if (status != ARCHIVE_EOF)
        throw ZipNamesError{QStringLiteral("%1 不是ZIP文件, 或已损坏").arg(displayText(path))};
    return names;
}

std::optional<quint32> crcOfEntryData(archive *a)
{
    uLong crc = crc32(0, nullptr, 0);
    char buffer[65536];
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n < 0)
            return std::nullopt; // encrypted, an unknown method, or damaged content
        if (n == 0)
            return quint32(crc);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer), uInt(n));
    }
}

std::optional<quint32> crcOfFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    uLong crc = crc32(0, nullptr, 0);
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer), uInt(n));
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return quint32(crc);
}

std::optional<qint64> regularFileSize(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return qint64(st.st_size);
}

// Whether an entry's name was stored without a mark of UTF-8, by its two readings: as stored, and
// with unmarked names read as Latin-1. Only an unmarked name differs, and then its Latin-1 reading
// gives back its stored bytes (a Unicode path field's name, which the first reading takes, does not).
bool isUnmarked(const QByteArray &asStored, const QByteArray &asLatin1)
{
    return asLatin1 != asStored && QString::fromUtf8(asLatin1).toLatin1() == asStored;
}

} // namespace

ZipNames::ZipNames(const QByteArray &path, const QSet<qint64> &sizes)
{
    readEntries(path, sizes);
}

void ZipNames::readEntries(const QByteArray &path, const QSet<qint64> &sizes)
{
    const Utf8LocaleScope utf8Locale;
    const QList<QByteArray> latin1Names = namesReadAsLatin1(path);
    const std::unique_ptr<archive, ArchiveFree> a = openArchive(path);
    archive_entry *entry = nullptr;
    int status;
    for (qsizetype index = 0; (status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN;
         ++index) {
        const char *name = archive_entry_pathname(entry);
        if (!name || archive_entry_filetype(entry) != AE_IFREG || !archive_entry_size_is_set(entry))
            continue;
        const qint64 size = archive_entry_size(entry);
        if (!sizes.contains(size))
            continue;
        const std::optional<quint32> crc = crcOfEntryData(a.get());
        if (!crc)
            continue;
        const bool markedUtf8 = !isUnmarked(name, latin1Names.value(index));
        Entry e;
        for (const QByteArray &part : QByteArray(name).split('/')) {
            if (!part.isEmpty() && part != ".") {
                e.parts.append(part);
                e.trueParts.append(zorvane::trueNameOf(part, markedUtf8));
            }
        }
        if (e.parts.isEmpty())
            continue;
        e.crc = *crc;
        m_storedNames.insert(e.parts.last());
        m_bySize[size].append(int(m_entries.size()));
        m_entries.append(e);
    }
    if (status != ARCHIVE_EOF)
        throw ZipNamesError{QStringLiteral("%1 不是ZIP文件, 或已损坏").arg(displayText(path))};
}

std::optional<int> ZipNames::entryOf(const QByteArray &path) const
{
    const std::optional<qint64> size = regularFileSize(path);
    if (!size)
        return std::nullopt;
    const auto candidates = m_bySize.constFind(*size);
    if (candidates == m_bySize.cend())
        return std::nullopt;
    QList<QByteArray> parts = path.split('/');
    parts.removeAll(QByteArray());
    std::optional<quint32> crc;
    std::optional<int> found;
    for (const int index : *candidates) {
        const Entry &entry = m_entries[index];
        if (entry.parts.size() > parts.size())
            continue;
        const qsizetype offset = parts.size() - entry.parts.size();
        bool matches = true;
        for (qsizetype k = 0; k < entry.parts.size() && matches; ++k)
            matches = partMatches(parts[offset + k], entry.parts[k], entry.trueParts[k]);
        if (!matches)
            continue;
        if (!crc)
            crc = crcOfFile(path);
        if (!crc || *crc != entry.crc)
            continue;
        if (entry.trueParts.last().isEmpty() || (found && m_entries[*found].trueParts != entry.trueParts))
            return std::nullopt; // no certain name, or two entries that disagree
        found = index;
    }
    return found;
}

std::optional<ArchiveName> ZipNames::trueNameOf(const QByteArray &path) const
{
    const std::optional<int> index = entryOf(path);
    if (!index)
        return std::nullopt;
    return ArchiveName{m_entries[*index].parts.last(), m_entries[*index].trueParts.last()};
}

QList<FolderName> ZipNames::trueFolderNamesOf(const QByteArray &path) const
{
    const std::optional<int> index = entryOf(path);
    if (!index)
        return {};
    const Entry &entry = m_entries[*index];
    QList<FolderName> folders;
    QByteArray folder = path.left(path.lastIndexOf('/') + 1);
    for (qsizetype k = entry.parts.size() - 1; k-- > 0;) {
        const qsizetype start = folder.lastIndexOf('/', folder.size() - 2) + 1;
        if (start <= 0)
            break;
        if (!entry.trueParts[k].isEmpty())
            folders.append({folder, entry.trueParts[k]});
        folder.truncate(start);
    }
    return folders;
}

QSet<qint64> fileSizes(const QList<QByteArray> &paths)
{
    QSet<qint64> sizes;
    for (const QByteArray &path : paths) {
        if (const std::optional<qint64> size = regularFileSize(path))
            sizes.insert(*size);
    }
    return sizes;
}

} // namespace zorvane
