/*
 * Writes a file in a folder and then publishes it under a target name. It starts unnamed through
 * O_TMPFILE where the folder's file system allows that, and otherwise under a generated name or a
 * given hidden name. m_name holds whatever name exists on disk, so the destructor can remove it if
 * nothing was published. publish either links the unnamed file straight to the target, or gives it
 * a name, flushes and closes it, then renames it over the target.
 */
#include "tempfile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace zorvane {

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // A path without a slash gives "./"; "a/b" gives "a/".
    return slash < 0 ? QByteArrayLiteral("./") : path.left(slash + 1);
}

TempFile::TempFile(const QByteArray &folder)
    : m_folder(folder)
    , m_fd(::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600))
{
    // These errors mean O_TMPFILE is not available here. The folder is joined directly to the
    // pattern, so it is expected to end with '/'. mkostemp replaces the XXXXXX.
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        QByteArray pattern = folder + ".zorvane-XXXXXX";
        m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (m_fd >= 0)
            m_name = pattern;
    }
}

TempFile::TempFile(const QByteArray &folder, const QByteArray &hiddenName, mode_t mode)
    : m_folder(folder)
    , m_hiddenName(hiddenName)
    , m_fd(::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode))
{
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // O_EXCL makes this fail if the hidden name already exists, rather than reuse another
        // file.
        m_fd = ::open(hiddenName.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        if (m_fd >= 0)
            m_name = hiddenName;
    }
}

TempFile::~TempFile()
{
    const int savedErrno = errno; // callers read errno after a failed publish
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_name.isEmpty())
        ::unlink(m_name.constData());
    errno = savedErrno;
}

QByteArray TempFile::reopenPath() const
{
    // This /proc path names the unnamed file, so linkat with AT_SYMLINK_FOLLOW can give it a real
    // name.
    return m_name.isEmpty() ? "/proc/self/fd/" + QByteArray::number(m_fd) : m_name;
}

bool TempFile::publish(const QByteArray &target)
{
    if (m_name.isEmpty()) {
        const QByteArray self = reopenPath();
        // Where no file stands at target yet the link alone publishes it, atomically.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        // When the target exists, the link fails with EEXIST. The file is then given a name of its
        // own so that rename can replace the target in one step.
        if (errno != EEXIST || !linkUnderHiddenName(self))
            return false;
    }
    // An SMB server refuses to rename a file that is still open (EBUSY): the file is written to the
    // disk and closed first, so that what the rename publishes is whole.
    if (::fsync(m_fd) != 0 || ::close(std::exchange(m_fd, -1)) != 0)
        return false;
    if (::rename(m_name.constData(), target.constData()) != 0)
        return false;
    // After the rename the old name is gone; clearing it keeps the destructor from unlinking
    // anything.
    m_name.clear();
    return true;
}

bool TempFile::linkUnderHiddenName(const QByteArray &self)
{
    if (!m_hiddenName.isEmpty()) {
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, m_hiddenName.constData(), AT_SYMLINK_FOLLOW) != 0)
            return false;
        m_name = m_hiddenName;
        return true;
    }
    // Up to 100 random names are tried. Any error other than EEXIST stops the attempts.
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

} // namespace zorvane
