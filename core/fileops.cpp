#include "fileops.h"

#include <QRandomGenerator>

#include <cerrno>
#include <memory>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

// errno values by which a file system says it does not know renameat2's flags.
bool renameFlagRefused(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// errno values by which a file system says it cannot make this hard link at all.
bool hardLinksRefused(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// True when target is the source under another spelling: the very same file, and a file with one
// name only, so that it is not a second hard link in the folder.
bool isSameFile(const char *source, const char *target)
{
    struct stat s, t;
    return ::lstat(source, &s) == 0 && ::lstat(target, &t) == 0 && s.st_dev == t.st_dev
            && s.st_ino == t.st_ino && s.st_nlink == 1;
}

// A rename whose target is the source itself cannot replace another file, so plain rename() is safe.
bool renameOntoItself(const char *source, const char *target)
{
    return isSameFile(source, target) && ::rename(source, target) == 0;
}

// Closes a file descriptor when it goes out of scope.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArrayLiteral("./") : path.left(slash + 1);
}

// A file being written in the target's folder, seen under the target name only once published.
// Anonymous (O_TMPFILE) where the file system allows it, so even a killed process leaves nothing
// behind; otherwise a hidden name that is removed again unless published.
class TempFile
{
public:
    explicit TempFile(const QByteArray &folder)
        : m_folder(folder)
        , m_fd(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600))
    {
        if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            QByteArray pattern = folder + ".zorvane-XXXXXX";
            m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (m_fd >= 0)
                m_name = pattern;
        }
    }
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    int fd() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

    // Puts the file at target, replacing whatever file stood there.
    bool publish(const QByteArray &target)
    {
        if (m_name.isEmpty()) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
            // Where no file stands at target yet the link alone publishes it, atomically.
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0)
                return true;
            if (errno != EEXIST || !linkUnderHiddenName(self))
                return false;
        }
        if (::rename(m_name.constData(), target.constData()) != 0)
            return false;
        m_name.clear();
        return true;
    }

private:
    bool linkUnderHiddenName(const QByteArray &self)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = m_folder + ".zorvane-"
                    + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
                m_name = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    QByteArray m_folder;
    QByteArray m_name; // empty while the file has no name
    int m_fd;
};

enum class CopyStep { Done, Failed, Unsupported };

constexpr size_t chunkSize = size_t(1) << 30;

// Copies in the kernel with copy_file_range. Unsupported when it refuses before any byte moved.
CopyStep copyWithCopyFileRange(int in, int out, off_t size)
{
    bool moved = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunkSize, 0);
        if (n > 0) {
            moved = true;
            continue;
        }
        if (n == 0) // some file systems answer 0 at once for content they cannot copy this way
            return moved || size == 0 ? CopyStep::Done : CopyStep::Unsupported;
        if (errno == EINTR)
            continue;
        const bool refused = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
                || errno == EBADF;
        return !moved && refused ? CopyStep::Unsupported : CopyStep::Failed;
    }
}

CopyStep copyWithSendfile(int in, int out)
{
    bool moved = false;
    for (;;) {
        const ssize_t n = ::sendfile(out, in, nullptr, chunkSize);
        if (n > 0) {
            moved = true;
            continue;
        }
        if (n == 0)
            return CopyStep::Done;
        if (errno == EINTR)
            continue;
        return !moved && (errno == EINVAL || errno == ENOSYS) ? CopyStep::Unsupported : CopyStep::Failed;
    }
}

bool writeAll(int out, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(out, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool copyWithReadWrite(int in, int out)
{
    static constexpr size_t bufferSize = 128 * 1024;
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), bufferSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (!writeAll(out, buffer.get(), size_t(n)))
            return false;
    }
}

// Copies the whole content of in to out, in the kernel where the file systems allow it.
bool copyContent(int in, int out, off_t size)
{
    CopyStep step = copyWithCopyFileRange(in, out, size);
    if (step == CopyStep::Unsupported)
        step = copyWithSendfile(in, out);
    if (step == CopyStep::Unsupported)
        return copyWithReadWrite(in, out);
    return step == CopyStep::Done;
}

// Gives the copy the source's permission bits and times. File systems without Unix permissions
// (FAT memory cards) refuse parts of this; the copy itself still stands, as with cp.
void keepModeAndTimes(int out, const struct stat &source)
{
    (void)::fchmod(out, source.st_mode & 07777);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    (void)::futimens(out, times);
}

} // namespace

bool renameNoReplace(const QByteArray &source, const QByteArray &target)
{
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    const int error = errno;
    if (error == EEXIST)
        return renameOntoItself(source.constData(), target.constData());
    return renameFlagRefused(error) && renameNoReplaceFallback(source, target);
}

bool renameNoReplaceFallback(const QByteArray &source, const QByteArray &target)
{
    const char *s = source.constData();
    const char *t = target.constData();
    // link() fails when target exists, so this never replaces a file even against a racing writer.
    if (::link(s, t) == 0) {
        if (::unlink(s) == 0)
            return true;
        ::unlink(t); // the file keeps its old name only
        return false;
    }
    const int error = errno;
    if (error == EEXIST)
        return renameOntoItself(s, t);
    if (!hardLinksRefused(error))
        return false;
    struct stat st;
    if (::lstat(t, &st) == 0)
        return renameOntoItself(s, t);
    return errno == ENOENT && ::rename(s, t) == 0;
}

bool copyReplacing(const QByteArray &source, const QByteArray &target)
{
    // O_NONBLOCK keeps a listed FIFO from blocking the run; it is refused below as no regular file.
    const FileDescriptor in(::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    TempFile temp(folderOf(target));
    if (!temp.valid() || !copyContent(in.get(), temp.fd(), st.st_size))
        return false;
    keepModeAndTimes(temp.fd(), st);
    return temp.publish(target);
}

std::optional<FileId> fileIdOf(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return std::nullopt;
    return FileId{quint64(st.st_dev), quint64(st.st_ino)};
}

bool isWriteProtected(const QByteArray &path)
{
    // faccessat follows a link, as the copy that replaces the link would write through its name
    // only; a dangling link therefore counts as free.
    return ::faccessat(AT_FDCWD, path.constData(), F_OK, AT_EACCESS) == 0
            && ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0;
}

void makeOwnerWritable(const QByteArray &path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        (void)::chmod(path.constData(), (st.st_mode & 07777) | S_IWUSR);
}

} // namespace zorvane
