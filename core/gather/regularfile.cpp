/*
 * Opens a path for reading only when it is a regular file. The constructor checks the path's type,
 * opens it without waiting, checks the open handle again and then makes reads blocking. It records
 * a handle, an errno value or a not-regular flag, which failure turns into text. readFirst and
 * readAll read through the handle until they have enough bytes or reach the end.
 */
#include "regularfile.h"

#include "list/errortext.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

RegularFile::RegularFile(const QByteArray &path)
{
    // Decided before opening: opening a device can itself do something (rewind a tape, claim a port).
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        m_error = errno;
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        m_notRegular = true;
        return;
    }
    // O_NONBLOCK keeps the open from waiting, and O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    const int handle = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (handle < 0) {
        m_error = errno;
        return;
    }
    // The path may name something else by now.
    const bool known = ::fstat(handle, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        // Whether fstat worked decides the reason recorded: a type that is not regular, or fstat's
        // errno.
        if (known)
            m_notRegular = true;
        else
            m_error = errno;
        ::close(handle);
        return;
    }
    const int flags = ::fcntl(handle, F_GETFL);
    // Reads are made blocking again. If F_GETFL fails, the handle stays non-blocking.
    if (flags >= 0)
        ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    m_handle = handle;
    m_size = qint64(info.st_size);
}

RegularFile::~RegularFile()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

QString RegularFile::failure() const
{
    if (m_notRegular)
        return notRegularFileText();
    return m_error != 0 ? systemErrorText(m_error) : QString();
}

int RegularFile::takeHandle()
{
    const int handle = m_handle;
    // The handle is set to -1 so the destructor does not close a handle the caller now owns.
    m_handle = -1;
    return handle;
}

std::optional<QByteArray> RegularFile::readAll()
{
    return readFirst(m_size);
}

std::optional<QByteArray> RegularFile::readFirst(qint64 limit)
{
    if (m_handle < 0)
        return std::nullopt;
    // The buffer is capped at the size recorded when the file was opened. With limit 4096 and size
    // 100, at most 100 bytes are read; bytes the file gained later are not read.
    QByteArray bytes(qsizetype(std::min(limit, m_size)), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Reading starts at the handle's current offset, so a later call continues where the
        // previous one stopped.
        const ssize_t got = ::read(m_handle, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_error = errno;
            return std::nullopt;
        }
        // The end of the file came early because the file shrank; the buffer is cut to what was
        // read.
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

} // namespace zorvane
