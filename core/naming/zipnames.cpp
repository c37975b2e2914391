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

// Whether a part of a path on the disk can be the unpacked form of a part of an entry's path.
bool partMatches(const QByteArray &onDisk, const QByteArray &stored)
{
    if (onDisk == stored)
        return true;
    if (isAscii(stored) && isAscii(onDisk))
        return false;
    const NameReading reading = readName(stored);
    if (reading.encoding == NameEncoding::Gbk && reading.utf8 == onDisk)
        return true;
    return skeleton(onDisk) == skeleton(stored);
}

// The name in UTF-8, as the entry marks it or by its certain GBK reading; empty otherwise.
QByteArray trueNameOf(const QByteArray &stored)
{
    const NameReading reading = readName(stored);
    switch (reading.encoding) {
    case NameEncoding::Utf8:
        return stored;
    case NameEncoding::Gbk:
        return reading.utf8;
    default:
        return {};
    }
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

} // namespace

ZipNames::ZipNames(const QByteArray &path, const QSet<qint64> &sizes)
{
    readEntries(path, sizes);
}

void ZipNames::readEntries(const QByteArray &path, const QSet<qint64> &sizes)
{
    const Utf8LocaleScope utf8Locale;
    const std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
    if (!a)
        throw ZipNamesError{QStringLiteral("内存不足")};
    archive_read_support_format_zip_seekable(a.get());
    // The file's own problems (missing, unreadable) in their words; libarchive's are about the format.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ZipNamesError{QStringLiteral("无法打开ZIP文件 %1: %2")
                                    .arg(displayText(path), QString::fromLocal8Bit(std::strerror(errno)))};
    ::close(fd);
    if (archive_read_open_filename(a.get(), path.constData(), 65536) != ARCHIVE_OK)
        throw ZipNamesError{QStringLiteral("%1 不是ZIP文件, 或已损坏").arg(displayText(path))};
    archive_entry *entry = nullptr;
    int status;
    while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        const char *name = archive_entry_pathname(entry);
        if (!name || archive_entry_filetype(entry) != AE_IFREG || !archive_entry_size_is_set(entry))
            continue;
        const qint64 size = archive_entry_size(entry);
        if (!sizes.contains(size))
            continue;
        const std::optional<quint32> crc = crcOfEntryData(a.get());
        if (!crc)
            continue;
        Entry e;
        for (const QByteArray &part : QByteArray(name).split('/')) {
            if (!part.isEmpty() && part != ".")
                e.parts.append(part);
        }
        if (e.parts.isEmpty())
            continue;
        e.trueName = zorvane::trueNameOf(e.parts.last());
        e.crc = *crc;
        m_bySize[size].append(int(m_entries.size()));
        m_entries.append(e);
    }
    if (status != ARCHIVE_EOF)
        throw ZipNamesError{QStringLiteral("%1 不是ZIP文件, 或已损坏").arg(displayText(path))};
}

std::optional<QByteArray> ZipNames::trueNameOf(const QByteArray &path) const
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
    std::optional<QByteArray> found;
    for (const int index : *candidates) {
        const Entry &entry = m_entries[index];
        if (entry.parts.size() > parts.size())
            continue;
        const qsizetype offset = parts.size() - entry.parts.size();
        bool matches = true;
        for (qsizetype k = 0; k < entry.parts.size() && matches; ++k)
            matches = partMatches(parts[offset + k], entry.parts[k]);
        if (!matches)
            continue;
        if (!crc)
            crc = crcOfFile(path);
        if (!crc || *crc != entry.crc)
            continue;
        if (entry.trueName.isEmpty() || (found && *found != entry.trueName))
            return std::nullopt; // no certain name, or two entries that disagree
        found = entry.trueName;
    }
    return found;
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
