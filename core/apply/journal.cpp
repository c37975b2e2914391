/*
 * Writes and reads back the journal file of a rename or copy run: a magic, a framed header, one
 * state byte per planned step, then framed records. JournalWriter must be open()ed, then
 * start()ed, before plan(), flush() or setState(). open() takes an exclusive flock on the file.
 * start() rewrites the file and maps its head shared, so setState() stores state bytes straight
 * into the file. plan() queues Plan records in m_pending until flush() writes and syncs them,
 * while recordMoved() and recordCopy() append at once and finish() appends End and writes the
 * status file. After a run, the append*Mark functions and JournalStates change the file, and
 * parseJournal() rebuilds a Journal from its bytes.
 */
#include "journal.h"

#include "journalfields.h"
#include "journalstatus.h"
#include "gather/tempfile.h"
#include "list/errortext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane {

namespace {

using namespace journalfields;

// The first magicSize bytes of every journal; parseJournal rejects any file that does not begin
// with them.
constexpr char magic[] = "ZORVJNL2";
constexpr qsizetype magicSize = 8;
constexpr qsizetype frameSize = 8; // length and checksum
// recordAt takes any frame that claims a longer payload as damaged, so a garbled length never
// makes the reader slice most of the buffer.
constexpr quint32 largestPayload = 1u << 24;
// Flag bits of a Plan record, telling which optional stamps follow its paths.
constexpr quint8 hasReplaced = 1;
constexpr quint8 hasMoved = 2;
// A step record with empty paths and no stamps: its frame, type, index, three lengths, flags, role.
constexpr quint64 smallestStepRecord = frameSize + 1 + 4 + 3 * 4 + 1 + 1;

// The first byte of every payload; applyRecord switches on it. Header is valid only as the first
// record, and applyRecord rejects it anywhere later.
enum RecordType : char {
    Header = 'H',
    Plan = 'P',
    Copy = 'C', // with a BLAKE2b-256 hash: journals of earlier versions
    HashedCopy = 'K', // with the kind of its hash
    Moved = 'M',      // a rename step's file as the step ran
    End = 'E',
    Settled = 'S',
    Undone = 'U',
};

// Four u64 fields, 32 bytes in all, in the order readStamp reads them back; the two must change
// together.
void putStamp(QByteArray &out, const FileStamp &stamp)
{
    putU64(out, stamp.device);
    putU64(out, stamp.inode);
    putU64(out, quint64(stamp.size));
    putU64(out, quint64(stamp.modifiedNs));
}

// Appends a framed record to out.
void frame(QByteArray &out, const QByteArray &payload)
{
    // 8 bytes of frame: the payload length, then its CRC-32, both little-endian u32.
    putU32(out, quint32(payload.size()));
    putU32(out, checksum(payload));
    out.append(payload);
}

QByteArray framed(const QByteArray &payload)
{
    QByteArray out;
    frame(out, payload);
    return out;
}

// FieldReader failures stick, so callers check ok() once after all the fields rather than after
// each one.
FileStamp readStamp(FieldReader &in)
{
    FileStamp stamp;
    stamp.device = in.u64();
    stamp.inode = in.u64();
    stamp.size = qint64(in.u64());
    stamp.modifiedNs = qint64(in.u64());
    return stamp;
}

// The payload of the record at pos, or nothing when it is cut short or damaged.
std::optional<QByteArrayView> recordAt(QByteArrayView bytes, qsizetype pos)
{
    // Fewer than 8 bytes left is a frame header torn by a kill in mid-write.
    if (bytes.size() - pos < frameSize)
        return std::nullopt;
    FieldReader frameFields(bytes.sliced(pos, frameSize));
    const quint32 length = frameFields.u32();
    const quint32 sum = frameFields.u32();
    // A zero length cannot be valid, because every payload holds at least its type byte. A length
    // past the remaining bytes is a torn write; for example, 20 bytes after the frame with a
    // length of 30 gives nothing.
    if (length == 0 || length > largestPayload || quint64(bytes.size() - pos - frameSize) < length)
        return std::nullopt;
    const QByteArrayView payload = bytes.sliced(pos + frameSize, length);
    if (checksum(payload) != sum)
        return std::nullopt;
    return payload;
}

// Adds one record to journal; false when it does not fit what came before.
bool applyRecord(Journal &journal, QByteArrayView payload)
{
    FieldReader in(payload);
    switch (in.u8()) {
    case Plan: {
        // Plan indices must run 0, 1, 2… in file order. With 3 steps read, only index 3 is
        // accepted, so a gap or a repeat ends the walk.
        if (in.u32() != quint32(journal.steps.size()))
            return false;
        JournalStep step;
        step.source = in.bytes();
        step.target = in.bytes();
        step.temporary = in.bytes();
        const quint8 flags = in.u8();
        if (flags & hasReplaced)
            step.replaced = readStamp(in);
        if (flags & hasMoved) {
            step.moved = readStamp(in);
            step.links = in.u32();
        }
        const quint8 role = in.u8();
        // Trailing bytes or an unknown role reject the record, and the step is not appended.
        if (!in.ok() || !in.atEnd() || role > quint8(StepRole::FromTemporary))
            return false;
        step.role = StepRole(role);
        journal.steps.append(std::move(step));
        return true;
    }
    case Copy:
    case HashedCopy: {
        // Records of type Copy carry no kind byte and are read as BLAKE2b-256.
        const bool hashed = payload[0] == HashedCopy;
        const quint32 index = in.u32();
        CopyRecord copy;
        copy.stamp = readStamp(in);
        const quint8 kind = hashed ? in.u8() : quint8(HashKind::Blake2b256);
        copy.hash = in.bytes();
        // A copy may refer only to a step already planned, and its hash kind must be one of the
        // two known kinds.
        if (!in.ok() || !in.atEnd() || index >= quint32(journal.steps.size())
            || (kind != quint8(HashKind::Blake2b256) && kind != quint8(HashKind::Xxh3_128)))
            return false;
        copy.hashKind = HashKind(kind);
        // A second record for the same step replaces the first.
        journal.copies.insert(int(index), copy);
        return true;
    }
    // Overrides the stamp and link count the Plan record gave the step.
    case Moved: {
        const quint32 index = in.u32();
        const FileStamp moved = readStamp(in);
        const quint32 links = in.u32();
        if (!in.ok() || !in.atEnd() || index >= quint32(journal.steps.size()))
            return false;
        JournalStep &step = journal.steps[qsizetype(index)];
        step.moved = moved;
        step.links = links;
        return true;
    }
    // End and Settled carry nothing beyond their type byte.
    case End:
        journal.finished = true;
        return in.atEnd();
    case Settled:
        journal.settled = true;
        return in.atEnd();
    case Undone: {
        // Each entry packs a step and its detour flag as step * 2 + flag; entry 7 is step 3 from
        // its detour. A later Undone record replaces the list of an earlier one.
        const quint32 count = in.u32();
        QList<UndoneStep> undone;
        for (quint32 i = 0; i < count && in.ok(); ++i) {
            const quint32 entry = in.u32();
            if (entry / 2 >= quint32(journal.steps.size()))
                return false;
            undone.append({int(entry / 2), bool(entry & 1)});
        }
        if (!in.ok() || !in.atEnd())
            return false;
        journal.undone = true;
        journal.undoneSteps = undone;
        return true;
    }
    default:
        return false;
    }
}

// Type, kind, capacity, run id and start time: 22 bytes, so 30 with the frame and 38 with the
// magic before the state bytes.
QByteArray headerPayload(JournalKind kind, quint32 capacity, quint64 runId, qint64 startedMs)
{
    QByteArray payload(1, Header);
    payload.append(char(kind));
    putU32(payload, capacity);
    putU64(payload, runId);
    putU64(payload, quint64(startedMs));
    return payload;
}

// An Undone mark gets a zero count so that applyRecord parses it as an empty list.
QByteArray markPayload(RecordType type)
{
    QByteArray payload(1, type);
    if (type == Undone)
        putU32(payload, 0);
    return payload;
}


// Retries after EINTR and goes on after partial writes. A write of zero bytes counts as failure,
// so the loop cannot spin.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= size_t(n);
    }
    return true;
}

// Drops the status file first, because the status no longer describes the journal once a record is
// appended. The file is opened without O_CREAT, so a missing journal fails. fdatasync puts the
// record on disk before this returns true.
bool appendRecord(const QByteArray &path, const QByteArray &payload)
{
    removeJournalStatus(path);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, framed(payload)) && ::fdatasync(fd) == 0;
    ::close(fd);
    return ok;
}

// Reads into room sized by the file's length, so a journal of many megabytes is neither copied
// through a small buffer nor moved as it grows; a file that grows meanwhile is read to its end. It
// is read a few megabytes at a time, each told to control; a cancelled read gives nothing.
std::optional<QByteArray> readWhole(int fd, const JournalReadControl &control)
{
    constexpr qint64 largestRoomAhead = qint64(1) << 30; // whatever length the file claims
    // 8 MiB per read call, with progress reported after each.
    constexpr size_t piece = size_t(1) << 23;
    struct stat st;
    // If fstat fails, the buffer starts at one byte and grows as the reads fill it.
    const qint64 expected = ::fstat(fd, &st) == 0 ? std::clamp<qint64>(st.st_size, 0, largestRoomAhead) : 0;
    QByteArray bytes(qsizetype(expected) + 1, Qt::Uninitialized); // one byte more tells the end from growth
    qsizetype filled = 0;
    for (;;) {
        if (isCancelled(control.cancel))
            return std::nullopt;
        // Grows by half or by 64 KiB, whichever is more. For a 100-byte file the buffer holds 101,
        // and the next read returns 0 without a resize.
        if (filled == bytes.size())
            bytes.resize(bytes.size() + std::max<qsizetype>(bytes.size() / 2, 65536));
        const ssize_t n = ::read(fd, bytes.data() + filled, std::min(size_t(bytes.size() - filled), piece));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a read error ends the loop, and the bytes read so far are returned.
        if (n <= 0)
            break;
        filled += n;
        if (control.progress)
            control.progress(filled, std::max<qint64>(expected, filled));
    }
    bytes.truncate(filled);
    return bytes;
}

} // namespace

// Reads each header field before checking any, since failed reads return 0 and are caught together
// by ok().
std::optional<Journal> parseJournal(QByteArrayView bytes)
{
    if (bytes.size() < magicSize || bytes.first(magicSize) != QByteArrayView(magic, magicSize))
        return std::nullopt;
    const std::optional<QByteArrayView> header = recordAt(bytes, magicSize);
    if (!header)
        return std::nullopt;
    FieldReader in(*header);
    Journal journal;
    const bool isHeader = in.u8() == Header;
    const quint8 kind = in.u8();
    const quint32 capacity = in.u32();
    journal.runId = in.u64();
    journal.startedMs = qint64(in.u64());
    if (!isHeader || !in.ok() || !in.atEnd() || (kind != quint8(JournalKind::Rename) && kind != quint8(JournalKind::Copy)))
        return std::nullopt;
    journal.kind = JournalKind(kind);
    // The state bytes follow the magic, the frame and the header payload; with the 22-byte header
    // this is 38.
    const qsizetype statesAt = magicSize + frameSize + header->size();
    journal.statesOffset = statesAt;
    journal.capacity = capacity;
    // The state block itself is incomplete, so the journal is returned with its header fields and
    // no steps.
    if (quint64(bytes.size() - statesAt) < capacity)
        return journal; // cut short within the states: no step was planned yet
    // Room for the steps at once, as many as the header says and the bytes can hold.
    journal.steps.reserve(qsizetype(std::min<quint64>(capacity, quint64(bytes.size() - statesAt) / smallestStepRecord)));
    // Records begin after all capacity state bytes, used or not. The walk stops at the first
    // record that is damaged, does not fit, or pushes the step count past capacity.
    for (qsizetype pos = statesAt + capacity; pos < bytes.size();) {
        const std::optional<QByteArrayView> payload = recordAt(bytes, pos);
        if (!payload || !applyRecord(journal, *payload) || quint32(journal.steps.size()) > capacity)
            break;
        pos += frameSize + payload->size();
    }
    // The last break can leave capacity + 1 steps, and this trims them back.
    if (journal.steps.size() > qsizetype(capacity))
        journal.steps.resize(capacity);
    // States are read only for steps that have a Plan record. A byte above lastStepState stays
    // Unknown.
    journal.states.resize(size_t(journal.steps.size()), StepState::Unknown);
    for (qsizetype i = 0; i < journal.steps.size(); ++i) {
        const uchar state = uchar(bytes[statesAt + i]);
        if (state <= lastStepState)
            journal.states[size_t(i)] = StepState(state);
    }
    return journal;
}

// XDG_DATA_HOME is used only when it is absolute; otherwise ~/.local/share. The result ends with
// '/'.
QByteArray journalFolder()
{
    QByteArray base = qgetenv("XDG_DATA_HOME");
    if (base.isEmpty() || !base.startsWith('/'))
        base = QFile::encodeName(QDir::homePath()) + "/.local/share";
    return base + "/zorvane/";
}

QByteArray lastJournalPath()
{
    return journalFolder() + "last-run.journal";
}

// The first path sets the shared folder to its folder. Each later path shortens it, handing
// folderOf the shared folder without its final '/', until the path starts with it or only "/" is
// left. The trailing '/' keeps "/a/bc" from matching "/a/b/".
void SharedFolder::add(const QByteArray &path)
{
    if (m_shared.isEmpty()) {
        m_shared = folderOf(path);
        return;
    }
    while (!path.startsWith(m_shared) && m_shared.size() > 1)
        m_shared = folderOf(m_shared.chopped(1));
}

QByteArray SharedFolder::folder() const
{
    // Drops the trailing '/' except for the root "/" or before any path.
    return m_shared.size() > 1 ? m_shared.chopped(1) : m_shared;
}

JournalWriter::~JournalWriter()
{
    close();
}

void JournalWriter::close()
{
    // Unmaps before closing, so the mapping never outlives its descriptor in this object.
    if (m_map)
        ::munmap(m_map, m_mapSize);
    m_map = nullptr;
    if (m_fd >= 0)
        ::close(m_fd); // also lets go of the lock
    m_fd = -1;
}

bool JournalWriter::fail(const char *what)
{
    // Takes errno as it stands, so callers set errno themselves where no system call failed.
    // Returns false so that it can end an && or || chain.
    m_error = QStringLiteral("%1: %2").arg(QString::fromUtf8(what), systemErrorText(errno));
    return false;
}

bool JournalWriter::open(const QByteArray &path, QString *error)
{
    close();
    m_path = path;
    m_heldElsewhere = false;
    // The folder keeps its final '/'.
    const QByteArray folder = path.left(path.lastIndexOf('/') + 1);
    bool ok = QDir().mkpath(QFile::decodeName(folder));
    if (!ok)
        errno = EACCES;
    if (ok) {
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ok = m_fd >= 0 || fail("无法创建撤销记录");
    }
    // A non-blocking lock: a second process fails at once with EWOULDBLOCK instead of waiting, and
    // heldElsewhere() reports it.
    if (ok && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            m_heldElsewhere = true;
            errno = EBUSY;
            ok = fail("撤销记录正被另一个 Zorvane 使用(窗口或批处理)");
        } else {
            ok = fail("无法锁定撤销记录");
        }
    }
    // The status file is written beside the journal under a new name and renamed, so the folder
    // itself must be writable, checked with effective IDs.
    if (ok && ::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0)
        ok = fail("无法写入撤销记录的目录");
    if (!ok) {
        // A failed mkpath sets no message above, so it gets one here.
        if (m_error.isEmpty())
            fail("无法创建撤销记录的目录");
        close();
        if (error)
            *error = m_error;
    }
    return ok;
}

bool JournalWriter::start(JournalKind kind, int capacity)
{
    if (m_fd < 0 || capacity < 0)
        return false;
    // A fresh random id. A status file is accepted only for the journal whose header holds the
    // same id.
    m_runId = QRandomGenerator::system()->generate64();
    m_kind = kind;
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    m_plannedFolder = m_flushedFolder = {};
    m_fromTemporary.clear();
    // Removed before the file is truncated, so the old status is never read beside the new
    // journal.
    removeJournalStatus(m_path);
    const QByteArray header = framed(headerPayload(kind, quint32(capacity), m_runId, m_startedMs));
    QByteArray head = QByteArray(magic, magicSize) + header;
    m_statesOffset = size_t(head.size());
    head.append(QByteArray(capacity, '\0')); // written, not a hole: a store into it never faults
    // Truncates and rewrites the file in place. After this the descriptor's offset sits at the end
    // of the state bytes, where later writes append records.
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0 || !writeAll(m_fd, head))
        return fail("无法写入撤销记录");
    // The map covers the magic, the header and every state byte from offset 0, so no page
    // alignment is needed.
    m_mapSize = size_t(head.size());
    void *map = ::mmap(nullptr, m_mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (map == MAP_FAILED)
        return fail("无法写入撤销记录");
    m_map = static_cast<uchar *>(map);
    m_capacity = capacity;
    m_planned = 0;
    m_pending.clear();
    return true;
}

// Only frames the record into m_pending; nothing reaches the disk until flush(). The index is
// m_planned, matching the order check in applyRecord.
void JournalWriter::plan(const JournalStep &step)
{
    QByteArray payload(1, Plan);
    payload.reserve(64 + step.source.size() + step.target.size() + step.temporary.size());
    putU32(payload, quint32(m_planned));
    putBytes(payload, step.source);
    putBytes(payload, step.target);
    putBytes(payload, step.temporary);
    payload.append(char((step.replaced ? hasReplaced : 0) | (step.moved ? hasMoved : 0)));
    if (step.replaced)
        putStamp(payload, *step.replaced);
    if (step.moved) {
        putStamp(payload, *step.moved);
        putU32(payload, step.links);
    }
    payload.append(char(step.role));
    frame(m_pending, payload);
    // Rename runs are placed by their sources and copy runs by their targets.
    m_plannedFolder.add(m_kind == JournalKind::Rename ? step.source : step.target);
    if (step.role == StepRole::FromTemporary)
        m_fromTemporary.push_back(m_planned);
    ++m_planned;
}

bool JournalWriter::flush()
{
    // More steps planned than there are state bytes: nothing is written.
    if (m_fd < 0 || m_planned > m_capacity)
        return false;
    if (!stillAtPath()) {
        errno = ENOENT;
        return fail("撤销记录已被删除或替换");
    }
    {
        // The same lock as recordMoved, so a record written at once never lands inside the pending
        // bytes.
        const std::lock_guard lock(m_writing);
        if (!m_pending.isEmpty() && !writeAll(m_fd, m_pending))
            return fail("无法写入撤销记录");
    }
    m_pending.clear();
    // The status folder moves forward only once its steps are written.
    m_flushedFolder = m_plannedFolder;
    return ::fdatasync(m_fd) == 0 || fail("无法写入撤销记录");
}

bool JournalWriter::stillAtPath() const
{
    // The open file and the name must be the same device and inode. A removed name fails stat, and
    // a replaced name differs.
    struct stat open, named;
    return ::fstat(m_fd, &open) == 0 && ::stat(m_path.constData(), &named) == 0 && open.st_dev == named.st_dev
            && open.st_ino == named.st_ino;
}

void JournalWriter::setState(int step, StepState state)
{
    // Stored in the shared mapping with no system call, so the kernel keeps it even if the process
    // is killed. Before start() or out of range, nothing is stored.
    if (m_map && step >= 0 && step < m_capacity)
        m_map[m_statesOffset + size_t(step)] = uchar(state);
}

RenameHalves JournalWriter::halvesOf(int step)
{
    // Linked is recorded as Linked, and any other half as Held.
    return [this, step](RenameHalf half) { setState(step, half == RenameHalf::Linked ? StepState::Linked : StepState::Held); };
}

bool JournalWriter::recordMoved(int step, const FileStamp &moved, quint32 links)
{
    // Appended at once and not synced; it lands after any records already written.
    QByteArray payload(1, Moved);
    putU32(payload, quint32(step));
    putStamp(payload, moved);
    putU32(payload, links);
    const std::lock_guard lock(m_writing);
    return m_fd >= 0 && writeAll(m_fd, framed(payload));
}

bool JournalWriter::recordCopy(int step, const CopyRecord &copy)
{
    // Always written as HashedCopy, with the kind byte that older Copy records lack.
    QByteArray payload(1, HashedCopy);
    putU32(payload, quint32(step));
    putStamp(payload, copy.stamp);
    putU8(payload, quint8(copy.hashKind));
    putBytes(payload, copy.hash);
    return m_fd >= 0 && writeAll(m_fd, framed(payload));
}

bool JournalWriter::finish()
{
    if (m_fd < 0)
        return false;
    // Plans not yet flushed are dropped and never written.
    m_pending.clear();
    if (!writeAll(m_fd, framed(markPayload(End))))
        return false;
    // The status file is written after End; its result does not change what finish() returns.
    writeStatus();
    return true;
}

// Counts the Done state bytes, then takes out FromTemporary steps that are Done. Five Done steps,
// one of them FromTemporary, count as 4 files.
void JournalWriter::writeStatus() const
{
    if (!m_map)
        return;
    JournalStatus status;
    status.runId = m_runId;
    status.startedMs = m_startedMs;
    status.kind = m_kind;
    status.folder = m_flushedFolder.folder();
    const auto isDone = [this](int step) { return m_map[m_statesOffset + size_t(step)] == uchar(StepState::Done); };
    for (int step = 0; step < m_capacity; ++step)
        status.files += isDone(step);
    for (int step : m_fromTemporary)
        status.files -= step < m_capacity && isDone(step);
    writeJournalStatus(m_path, status);
}

bool appendJournalMark(const QByteArray &path, JournalMark mark)
{
    return appendRecord(path, markPayload(mark == JournalMark::Settled ? Settled : Undone));
}

// Each entry is step * 2 + detour flag; step 3 from its detour is 7.
bool appendUndoneMark(const QByteArray &path, const QList<UndoneStep> &undone)
{
    QByteArray payload(1, Undone);
    putU32(payload, quint32(undone.size()));
    for (const UndoneStep &step : undone)
        putU32(payload, quint32(step.step) * 2 + (step.fromDetour ? 1 : 0));
    return appendRecord(path, payload);
}

JournalStates::JournalStates(const QByteArray &path, const Journal &journal)
    : m_fd(::open(path.constData(), O_RDWR | O_CLOEXEC))
    , m_offset(journal.statesOffset)
    , m_count(journal.steps.size())
{
    // Any state change alters the journal head that the status file's hash covers, so the status
    // is dropped up front.
    removeJournalStatus(path);
    struct stat st;
    // With no steps, or a file too short for their state bytes, no mapping is made; set() then
    // falls back to pwrite while the descriptor is open.
    if (m_fd < 0 || m_count == 0 || ::fstat(m_fd, &st) != 0 || st.st_size < m_offset + m_count)
        return;
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    // mmap needs a page-aligned offset, so the map starts at the page holding the state bytes.
    // With 4096-byte pages and an offset of 5000, start is 4096 and the states lie 904 bytes in.
    const qint64 start = m_offset / page * page;
    m_mapSize = size_t(m_offset - start + m_count);
    void *map = ::mmap(nullptr, m_mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, off_t(start));
    if (map == MAP_FAILED)
        return;
    m_map = static_cast<uchar *>(map);
    m_states = m_map + (m_offset - start);
}

JournalStates::~JournalStates()
{
    if (m_map)
        ::munmap(m_map, m_mapSize);
    if (m_fd >= 0)
        ::close(m_fd);
}

void JournalStates::set(int step, StepState state)
{
    // Steps outside the journal's parsed steps are ignored.
    if (step < 0 || step >= m_count)
        return;
    const char byte = char(state);
    if (m_states)
        m_states[step] = uchar(byte);
    else if (m_fd >= 0)
        (void)::pwrite(m_fd, &byte, 1, off_t(m_offset + step));
}

std::optional<Journal> readJournalFile(const QByteArray &path, const JournalReadControl &control)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const std::optional<QByteArray> bytes = readWhole(fd, control);
    ::close(fd);
    return bytes ? parseJournal(*bytes) : std::nullopt;
}

} // namespace zorvane
