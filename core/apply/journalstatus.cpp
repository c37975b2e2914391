#include "journalstatus.h"

#include "journalfields.h"

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

using namespace journalfields;

constexpr char magic[] = "ZORVSTA1";
constexpr qsizetype magicSize = 8;
constexpr qsizetype largestRecord = 65536;
// The journal's start: its magic and header record, where its run's identity is.
constexpr qsizetype journalHeadSize = 64;

QByteArray statusPath(QByteArrayView journalPath)
{
    return journalPath.toByteArray() + ".status";
}

QByteArray readSome(int fd, qsizetype limit)
{
    QByteArray bytes(limit, '\0');
    qsizetype got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(limit - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// The journal file at path as it stands, with the run its header names.
std::optional<JournalFileMark> markOf(QByteArrayView path)
{
    const int fd = ::open(path.toByteArray().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    const bool statted = ::fstat(fd, &st) == 0;
    const QByteArray head = readSome(fd, journalHeadSize);
    ::close(fd);
    const std::optional<Journal> header = statted ? parseJournal(head) : std::nullopt;
    if (!header)
        return std::nullopt;
    return JournalFileMark{quint64(st.st_dev), quint64(st.st_ino), quint64(st.st_size),
                           qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, header->runId};
}

bool writeWhole(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace

QByteArray journalStatusBytes(const JournalStatus &status, const JournalFileMark &journal)
{
    QByteArray body;
    putU64(body, journal.device);
    putU64(body, journal.inode);
    putU64(body, journal.size);
    putU64(body, quint64(journal.modifiedNs));
    putU64(body, journal.runId);
    putU64(body, status.runId);
    putU64(body, quint64(status.startedMs));
    putU8(body, quint8(status.kind));
    putU8(body, status.undone ? 1 : 0);
    putU32(body, quint32(status.files));
    putBytes(body, status.folder);
    QByteArray out(magic, magicSize);
    putU32(out, checksum(body));
    return out + body;
}

std::optional<JournalStatus> parseJournalStatus(QByteArrayView bytes, JournalFileMark *journal)
{
    if (bytes.size() < magicSize + 4 || bytes.first(magicSize) != QByteArrayView(magic, magicSize))
        return std::nullopt;
    FieldReader in(bytes.sliced(magicSize));
    const quint32 sum = quint32(in.number(4));
    if (checksum(bytes.sliced(magicSize + 4)) != sum)
        return std::nullopt;
    JournalFileMark mark;
    mark.device = in.number(8);
    mark.inode = in.number(8);
    mark.size = in.number(8);
    mark.modifiedNs = qint64(in.number(8));
    mark.runId = in.number(8);
    JournalStatus status;
    status.runId = in.number(8);
    status.startedMs = qint64(in.number(8));
    const quint64 kind = in.number(1);
    const quint64 undone = in.number(1);
    const quint64 files = in.number(4);
    status.folder = in.bytes();
    if (!in.ok() || !in.atEnd() || (kind != quint8(JournalKind::Rename) && kind != quint8(JournalKind::Copy))
        || undone > 1 || files > quint64(std::numeric_limits<int>::max()))
        return std::nullopt;
    status.kind = JournalKind(kind);
    status.undone = undone == 1;
    status.files = int(files);
    if (journal)
        *journal = mark;
    return status;
}

bool writeJournalStatus(const QByteArray &journalPath, const JournalStatus &status)
{
    const std::optional<JournalFileMark> journal = markOf(journalPath);
    if (!journal || journal->runId != status.runId)
        return false;
    // Written aside and renamed into place, so a reader finds the whole record or none.
    const QByteArray path = statusPath(journalPath);
    const QByteArray aside = path + ".new";
    const int fd = ::open(aside.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = writeWhole(fd, journalStatusBytes(status, *journal));
    if (::close(fd) != 0 || !written || ::rename(aside.constData(), path.constData()) != 0) {
        ::unlink(aside.constData());
        return false;
    }
    return true;
}

void removeJournalStatus(const QByteArray &journalPath)
{
    ::unlink(statusPath(journalPath).constData());
}

std::optional<JournalStatus> readJournalStatus(const QByteArrayView journalPath)
{
    const int fd = ::open(statusPath(journalPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const QByteArray bytes = readSome(fd, largestRecord);
    ::close(fd);
    JournalFileMark writtenFor;
    std::optional<JournalStatus> status = parseJournalStatus(bytes, &writtenFor);
    if (!status || writtenFor.runId != status->runId || markOf(journalPath) != writtenFor)
        return std::nullopt;
    return status;
}

} // namespace zorvane
