/*
 * Keeps a status file beside a journal, at its path plus ".status", that sums up a run: its id,
 * start, kind, whether it was undone, the files it changed and their shared folder. Each status
 * carries a mark of the journal it was written for: the journal's length, the run id in its
 * header, and a BLAKE2b-256 hash of the file up to the end of its state bytes. readJournalStatus()
 * accepts a status only while the journal still gives that same mark, so an appended record or a
 * changed state byte makes it stale. The journal code also calls removeJournalStatus() before
 * changing the file.
 */
#include "journalstatus.h"

#include "journalfields.h"

#include <QCryptographicHash>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

using namespace journalfields;

constexpr char magic[] = "ZORVSTA2";
constexpr qsizetype magicSize = 8;
// Status files are read up to this many bytes; a longer one fails its checksum.
constexpr qsizetype largestRecord = 65536;
// The journal's start: its magic and header record, where its run's identity is.
constexpr qsizetype journalHeaderSize = 64;
constexpr auto headHashKind = QCryptographicHash::Blake2b_256;

QByteArray statusPath(QByteArrayView journalPath)
{
    return journalPath.toByteArray() + ".status";
}

// Returns fewer bytes than limit at end of file or on error.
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

QByteArray readSomeAt(int fd, qint64 offset, qsizetype limit)
{
    // A failed seek gives an empty result, which markOf takes as failure.
    return ::lseek(fd, off_t(offset), SEEK_SET) == off_t(offset) ? readSome(fd, limit) : QByteArray();
}

// What the journal file at path holds as it stands: its length, the run its header names and a hash
// of its head, read in pieces so that the states of a million steps take no room of their own.
std::optional<JournalFileMark> markOf(QByteArrayView path)
{
    const int fd = ::open(path.toByteArray().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    // The first 64 bytes hold the 38-byte magic and header, so parseJournal yields the header
    // fields even though the state block is cut short.
    const std::optional<Journal> header = parseJournal(readSome(fd, journalHeaderSize));
    if (!header)
        return std::nullopt;
    // The hash covers the magic, the header and the state bytes, clamped to the file's length.
    const qint64 headEnd = std::min<qint64>(header->statesOffset + header->capacity, st.st_size);
    constexpr qsizetype piece = 1 << 20;
    QCryptographicHash hash(headHashKind);
    // 1 MiB at a time; an empty piece means the file ended early, and no mark is given.
    for (qint64 at = 0; at < headEnd; at += piece) {
        const QByteArray bytes = readSomeAt(fd, at, qsizetype(std::min<qint64>(piece, headEnd - at)));
        if (bytes.isEmpty())
            return std::nullopt;
        hash.addData(bytes);
    }
    return JournalFileMark{quint64(st.st_size), header->runId, hash.result()};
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
    // The body is the journal mark, then the status. It is checksummed as a whole and put after
    // the magic and the checksum.
    QByteArray body;
    putU64(body, journal.size);
    putU64(body, journal.runId);
    putBytes(body, journal.headHash);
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
    // The checksum covers every byte after it, so a truncated or extended file fails here.
    const quint32 sum = quint32(in.number(4));
    if (checksum(bytes.sliced(magicSize + 4)) != sum)
        return std::nullopt;
    JournalFileMark mark;
    mark.size = in.number(8);
    mark.runId = in.number(8);
    mark.headHash = in.bytes();
    JournalStatus status;
    status.runId = in.number(8);
    status.startedMs = qint64(in.number(8));
    const quint64 kind = in.number(1);
    const quint64 undone = in.number(1);
    const quint64 files = in.number(4);
    status.folder = in.bytes();
    // Everything must be read and nothing left over; the kind and the undone flag must be known
    // values, and the file count must fit an int.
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
    // Written only for the run whose id is in the journal's header as the journal stands now.
    if (!journal || journal->runId != status.runId)
        return false;
    // Written aside and renamed into place, so a reader finds the whole record or none.
    const QByteArray path = statusPath(journalPath);
    const QByteArray aside = path + ".new";
    const int fd = ::open(aside.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = writeWhole(fd, journalStatusBytes(status, *journal));
    // A failed close counts as a failed write. On any failure the aside file is removed and the
    // old status is left as it was.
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
    // The status must name the same run as its mark, and the journal must still give that mark.
    if (!status || writtenFor.runId != status->runId || markOf(journalPath) != writtenFor)
        return std::nullopt;
    return status;
}

} // namespace zorvane
