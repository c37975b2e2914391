#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zorvane {

// A file opened for reading only when it is a regular file. A named pipe, a device or a folder is
// never read: its type is looked at before it is opened, and the opening itself never waits (a named
// pipe without a writer would block for good), then checked again on the open handle. Every file the
// program reads (workbooks, list files, pictures) is opened through this.
class RegularFile
{
public:
    explicit RegularFile(const QByteArray &path);
    ~RegularFile();
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return m_handle >= 0; }
    // Why the file did not open: "不是普通文件" or the system's reason, in Chinese.
    QString failure() const;
    // The open handle (blocking reads, closed on exec); -1 when not open.
    int handle() const { return m_handle; }
    // Hands the handle over to the caller, who closes it.
    int takeHandle();
    // The file's size when it was opened.
    qint64 size() const { return m_size; }
    // The whole file; a file that shrank meanwhile is read as far as it goes. Nothing on a read
    // error, which failure() then names.
    std::optional<QByteArray> readAll();
    // The first bytes of the file, at most limit of them.
    std::optional<QByteArray> readFirst(qint64 limit);

private:
    int m_handle = -1;
    int m_error = 0;
    bool m_notRegular = false;
    qint64 m_size = 0;
};

} // namespace zorvane
