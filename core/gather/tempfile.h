#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace zorvane {

// The folder part of a path, ending with '/'; "./" for a bare name.
QByteArray folderOf(const QByteArray &path);

// A file being written in a target's folder, seen under the target name only once published.
// Anonymous (O_TMPFILE) where the file system allows it, so even a killed process leaves nothing
// behind; otherwise a hidden name that is removed again unless published. It is open for reading
// too, so that what was written can be read back.
class TempFile
{
public:
    explicit TempFile(const QByteArray &folder);
    // The same with the file's permission bits given from the start (for file systems that refuse
    // to change them later) and, where there are no anonymous files, the hidden name given: a name
    // chosen beforehand can be written down before the file exists. The name must be free.
    TempFile(const QByteArray &folder, const QByteArray &hiddenName, mode_t mode);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    int fd() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

    // A path by which the file can be opened again while it is being written, for libraries that
    // take a file name rather than a descriptor.
    QByteArray reopenPath() const;

    // Puts the file at target, replacing whatever file stood there. On failure errno tells why. A file
    // with a hidden name is written to the disk and closed before it is renamed (fd() is then -1).
    bool publish(const QByteArray &target);

private:
    bool linkUnderHiddenName(const QByteArray &self);

    QByteArray m_folder;
    QByteArray m_name; // empty while the file has no name
    QByteArray m_hiddenName; // the name given for the file, if any
    int m_fd;
};

} // namespace zorvane
