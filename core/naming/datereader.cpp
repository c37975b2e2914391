#include "datereader.h"

#include "embeddeddate.h"
#include "movieheader.h"


#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

// A regular file opened read-only, closed when this goes.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QByteArray &path)
    {
        struct stat st;
        // Looked at before opening: opening a device or a pipe can block or act on the device.
        if (path.isEmpty() || ::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        m_fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        // The path may have been swapped for something else in between.
        if (::fstat(m_fd, &m_stat) != 0 || !S_ISREG(m_stat.st_mode)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ReadOnlyFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    const struct stat &status() const { return m_stat; }
    // A path to this very file for libraries that open by name.
    QByteArray procPath() const { return "/proc/self/fd/" + QByteArray::number(m_fd); }

    bool readAt(qint64 offset, void *buffer, qint64 size) const
    {
        auto *bytes = static_cast<char *>(buffer);
        while (size > 0) {
            const ssize_t n = ::pread(m_fd, bytes, size_t(size), off_t(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes += n;
            offset += n;
            size -= n;
        }
        return true;
    }

private:
    int m_fd = -1;
    struct stat m_stat {};
};

// The sidecars a photo may have: darktable and others add .xmp to the whole name, Lightroom and
// others put it in place of the extension.
QList<QByteArray> sidecarPaths(const QByteArray &path)
{
    const PathParts parts = splitPath(path);
    const QByteArray stem = parts.folder + parts.oldName;
    QList<QByteArray> paths;
    for (const char *extension : {".xmp", ".XMP"}) {
        paths.append(path + extension);
        if (!parts.extension.isEmpty())
            paths.append(stem + extension);
    }
    return paths;
}

EmbeddedDate sidecarDate(const QByteArray &path)
{
    for (const QByteArray &sidecar : sidecarPaths(path)) {
        const ReadOnlyFile file(sidecar);
        if (!file.isOpen())
            continue;
        const EmbeddedDate date = readSidecarDate(file.procPath());
        if (date.taken)
            return date;
    }
    return {};
}

std::optional<TakenTime> movieDate(const ReadOnlyFile &file)
{
    const ReadAt read = [&file](qint64 offset, void *buffer, qint64 size) {
        return file.readAt(offset, buffer, size);
    };
    const std::optional<qint64> created = movieCreationTime(read, file.status().st_size);
    if (!created)
        return std::nullopt;
    return TakenTime::fromUtcSeconds(*created);
}

// A JPEG keeps its Exif and XMP in front of the picture data. Handing libexiv2 the file's head in
// memory spares it the many small reads of its file access, most of the time spent on a folder of
// photos; a head that is not enough falls back to the whole file.
constexpr qint64 jpegHeadSize = 128 * 1024;

EmbeddedDate pictureDate(const ReadOnlyFile &file)
{
    QByteArray head(qsizetype(std::min<qint64>(file.status().st_size, jpegHeadSize)), Qt::Uninitialized);
    if (head.size() > 3 && file.readAt(0, head.data(), 3) && head.startsWith("\xff\xd8\xff")
        && file.readAt(3, head.data() + 3, head.size() - 3)) {
        const EmbeddedDate date = readPictureDateInMemory(head);
        if (date.taken)
            return date;
    }
    return readPictureDate(file.procPath());
}

TakenTime modificationTime(const struct stat &st)
{
    return TakenTime::fromUtcSeconds(st.st_mtim.tv_sec, qint32(st.st_mtim.tv_nsec));
}

} // namespace

DateReading readDateTaken(const QByteArray &path)
{
    DateReading reading;
    const ReadOnlyFile file(path);
    if (!file.isOpen())
        return reading;
    reading.modified = modificationTime(file.status());
    EmbeddedDate date = pictureDate(file);
    reading.model = date.model;
    if (!date.taken) {
        date = sidecarDate(path);
        if (reading.model.isEmpty())
            reading.model = date.model;
    }
    if (date.taken) {
        reading.taken = date.taken;
        reading.source = date.source;
    } else if (const std::optional<TakenTime> created = movieDate(file)) {
        reading.taken = created;
        reading.source = NameSource::MovieHeader;
    }
    return reading;
}

namespace {

// Reads the files count paths name, path(i) giving the i-th, as readDatesTaken() tells.
template <typename PathOf>
std::vector<DateReading> readDatesOf(qsizetype count, const PathOf &path, const std::function<void(int)> &progress,
                                     const std::atomic_bool *cancel)
{
    std::vector<DateReading> readings;
    readings.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        readings.push_back(readDateTaken(path(i)));
        if (progress && readings.size() % 64 == 0)
            progress(int(readings.size()));
    }
    if (progress)
        progress(int(readings.size()));
    return readings;
}

} // namespace

std::vector<DateReading> readDatesTaken(const PathList &paths, const std::function<void(int)> &progress,
                                        const std::atomic_bool *cancel)
{
    return readDatesOf(paths.size(), [&paths](qsizetype i) { return paths[i]; }, progress, cancel);
}

std::vector<DateReading> readDatesTaken(const FileTable &table, const std::function<void(int)> &progress,
                                        const std::atomic_bool *cancel)
{
    return readDatesOf(table.rowCount(), [&table](qsizetype i) { return table.path(int(i)); }, progress, cancel);
}

} // namespace zorvane
