#include "fileops.h"

#include "gather/tempfile.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <xxhash.h>
#if defined(__x86_64__) && __has_include(<xxh_x86dispatch.h>)
// XXH3 on the widest vector unit the processor has (AVX2, AVX-512), chosen when first called: the
// library's plain functions use SSE2 only, four times slower. The hash is the same.
#include <xxh_x86dispatch.h>
#endif

namespace zorvane {

namespace {

// errno values by which a file system says it does not know renameat2's flags.
bool renameFlagRefused(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// errno values by which a file system says it cannot make this hard link at all. An SFTP server
// whose disk has no hard links (exFAT, FAT, NTFS) answers "permission denied"; where the folder
// truly cannot be written, the placeholder that follows is refused the same way.
bool hardLinksRefused(int error)
{
    return error == EPERM || error == EACCES || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

std::atomic<RenameFaultHook> faultHook{nullptr};

// True, with errno set, when the fault hook answers for the call.
bool refusedByHook(RenameCall call, const QByteArray &target)
{
    const RenameFaultHook hook = faultHook.load(std::memory_order_relaxed);
    const int error = hook ? hook(call, target) : 0;
    if (error != 0)
        errno = error;
    return error != 0;
}

// Makes one call of renameNoReplace's, unless the fault hook answers for it.
template <typename Call>
int unlessRefused(RenameCall call, const QByteArray &target, Call &&make)
{
    return refusedByHook(call, target) ? -1 : make();
}

void tell(const RenameHalves &halves, RenameHalf half)
{
    if (halves)
        halves(half);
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

bool renameThroughDetour(const QByteArray &source, const QByteArray &target, const QByteArray &detour);
bool renameByLink(const QByteArray &source, const QByteArray &target, const QByteArray &detour,
                  const RenameHalves &halves);
bool renameOntoPlaceholder(const QByteArray &source, const QByteArray &target, const QByteArray &detour,
                           const RenameHalves &halves);
bool removePlaceholder(const QByteArray &path, const struct stat &made);

FileStamp stampFrom(const struct stat &st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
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

enum class CopyStep { Done, Failed, Unsupported };

constexpr size_t chunkSize = size_t(1) << 30;
// A hashed copy is read back in pieces of this size, each while its pages are fresh in memory.
constexpr size_t hashedPiece = size_t(4) << 20;

// Copies in the kernel with copy_file_range, telling copied (when given) the length of each piece
// as soon as it is written. Unsupported when it refuses before any byte moved.
CopyStep copyWithCopyFileRange(int in, int out, off_t size, const std::function<bool(size_t)> &copied = {})
{
    bool moved = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, copied ? hashedPiece : chunkSize, 0);
        if (n > 0) {
            moved = true;
            if (copied && !copied(size_t(n)))
                return CopyStep::Failed;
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

// The hash of a content fed in pieces, of either kind.
class ContentHasher
{
public:
    explicit ContentHasher(HashKind kind)
    {
        if (kind == HashKind::Blake2b256)
            m_blake.emplace(QCryptographicHash::Blake2b_256);
        else if (kind == HashKind::Xxh3_128)
            m_xxh3.reset(XXH3_createState());
        if (m_xxh3 && XXH3_128bits_reset(m_xxh3.get()) != XXH_OK)
            m_xxh3.reset();
    }

    bool valid() const { return m_blake || m_xxh3; }

    void add(const char *data, size_t size)
    {
        if (m_blake)
            m_blake->addData(QByteArrayView(data, qsizetype(size)));
        else if (m_xxh3)
            XXH3_128bits_update(m_xxh3.get(), data, size);
    }

    QByteArray result() const
    {
        if (m_blake)
            return m_blake->result();
        if (!m_xxh3)
            return {};
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(m_xxh3.get()));
        return QByteArray(reinterpret_cast<const char *>(canonical.digest), sizeof canonical.digest);
    }

private:
    struct FreeState {
        void operator()(XXH3_state_t *state) const { XXH3_freeState(state); }
    };
    std::optional<QCryptographicHash> m_blake;
    std::unique_ptr<XXH3_state_t, FreeState> m_xxh3;
};

// Copies in to out through a buffer; out may be -1 to read only. Every byte read goes into hash.
bool copyWithReadWrite(int in, int out, ContentHasher *hash = nullptr)
{
    static constexpr size_t bufferSize = 256 * 1024;
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), bufferSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        if (hash)
            hash->add(buffer.get(), size_t(n));
        if (out >= 0 && !writeAll(out, buffer.get(), size_t(n)))
            return false;
    }
}

// Feeds hash the length bytes of out from offset on, read back through buffer.
bool hashWritten(int out, off_t offset, size_t length, ContentHasher &hash, char *buffer, size_t bufferSize)
{
    while (length > 0) {
        const ssize_t n = ::pread(out, buffer, std::min(length, bufferSize), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        hash.add(buffer, size_t(n));
        offset += n;
        length -= size_t(n);
    }
    return true;
}

// Copies the whole content of in to out, in the kernel where the file systems allow it. A hashed
// copy made there is read back piece by piece as it is written: copying in the kernel and reading the
// fresh pages back costs less than passing every byte through a buffer on its way in (most of all in
// a virtual machine), and the hash is of the bytes the copy holds.
bool copyContent(int in, int out, off_t size, ContentHasher *hash)
{
    static constexpr size_t bufferSize = size_t(1) << 20; // few reads back: each call costs in a virtual machine
    std::unique_ptr<char[]> buffer;
    off_t hashed = 0;
    const auto hashPiece = [&](size_t length) {
        if (!buffer)
            buffer.reset(new char[bufferSize]);
        const bool read = hashWritten(out, hashed, length, *hash, buffer.get(), bufferSize);
        hashed += off_t(length);
        return read;
    };
    CopyStep step = copyWithCopyFileRange(in, out, size, hash ? std::function<bool(size_t)>(hashPiece) : nullptr);
    if (step == CopyStep::Unsupported && !hash)
        step = copyWithSendfile(in, out);
    if (step == CopyStep::Unsupported)
        return copyWithReadWrite(in, out, hash);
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

bool renameNoReplace(const QByteArray &source, const QByteArray &target, const QByteArray &detour,
                     const RenameHalves &halves)
{
    const int renamed = unlessRefused(RenameCall::RenameNoReplace, target, [&] {
        return ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    });
    if (renamed == 0)
        return true;
    const int error = errno;
    if (error == EEXIST)
        return renameOntoItself(source.constData(), target.constData())
                || renameThroughDetour(source, target, detour);
    return renameFlagRefused(error) && renameByLink(source, target, detour, halves);
}

namespace {

// link() fails when target exists, so this never replaces a file even against a racing writer.
bool renameByLink(const QByteArray &source, const QByteArray &target, const QByteArray &detour,
                  const RenameHalves &halves)
{
    const char *s = source.constData();
    const char *t = target.constData();
    if (unlessRefused(RenameCall::Link, target, [&] { return ::link(s, t); }) == 0) {
        tell(halves, RenameHalf::Linked);
        if (unlessRefused(RenameCall::UnlinkSource, target, [&] { return ::unlink(s); }) == 0)
            return true;
        ::unlink(t); // the file keeps its old name only
        return false;
    }
    const int error = errno;
    if (error == EEXIST)
        return renameOntoItself(s, t) || renameThroughDetour(source, target, detour);
    return hardLinksRefused(error) && renameOntoPlaceholder(source, target, detour, halves);
}

// What a placeholder was when made, to know it again: the same entry, still empty, untouched.
bool samePlaceholder(const struct stat &now, const struct stat &made)
{
    return (now.st_mode & S_IFMT) == (made.st_mode & S_IFMT) && now.st_ino == made.st_ino
            && now.st_dev == made.st_dev && (S_ISDIR(now.st_mode) || now.st_size == 0)
            && now.st_mtim.tv_sec == made.st_mtim.tv_sec && now.st_mtim.tv_nsec == made.st_mtim.tv_nsec;
}

// Where there are no hard links: O_EXCL (for a folder, mkdir) takes the target name as only a new
// entry can, so no other program's file stands there. The file is renamed onto the placeholder once it
// is seen unchanged just before; one another program wrote into or replaced meanwhile stays theirs.
// A folder is only ever renamed onto an empty folder, which the kernel checks in the rename itself.
bool renameOntoPlaceholder(const QByteArray &source, const QByteArray &target, const QByteArray &detour,
                           const RenameHalves &halves)
{
    const char *s = source.constData();
    const char *t = target.constData();
    struct stat moved;
    if (::lstat(s, &moved) != 0)
        return false;
    const bool folder = S_ISDIR(moved.st_mode);
    const int made = unlessRefused(RenameCall::Placeholder, target, [&] {
        return folder ? ::mkdir(t, 0700) : ::open(t, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    });
    if (made < 0) {
        if (errno == EEXIST)
            return renameOntoItself(s, t) || renameThroughDetour(source, target, detour);
        return false;
    }
    if (!folder)
        ::close(made);
    // Looked at by name once closed, as it is looked at again below: a network file system may set
    // the times of a file it creates as it closes it.
    struct stat held;
    if (::lstat(t, &held) != 0 || S_ISDIR(held.st_mode) != folder || !samePlaceholder(held, held))
        return false;
    // Where names ignore letter case, a placeholder made under another spelling of the source means
    // the source is gone (the kernel still knew its name): the rename would only move the placeholder.
    if (differInCaseOnly(source, target) && folderCaseRule(folderOf(target)) != CaseRule::Exact) {
        removePlaceholder(target, held);
        return false;
    }
    tell(halves, RenameHalf::Held);
    if (refusedByHook(RenameCall::OntoPlaceholder, target)) {
        removePlaceholder(target, held);
        return false;
    }
    struct stat now;
    if (::lstat(t, &now) != 0 || !samePlaceholder(now, held))
        return false;
    if (::rename(s, t) == 0)
        return true;
    removePlaceholder(target, held);
    return false;
}

bool removePlaceholder(const QByteArray &path, const struct stat &made)
{
    struct stat now;
    if (::lstat(path.constData(), &now) != 0 || !samePlaceholder(now, made))
        return false;
    return (S_ISDIR(now.st_mode) ? ::rmdir(path.constData()) : ::unlink(path.constData())) == 0;
}

} // namespace

void setRenameFaultHook(RenameFaultHook hook)
{
    faultHook.store(hook, std::memory_order_relaxed);
}

bool differInCaseOnly(const QByteArray &a, const QByteArray &b)
{
    const qsizetype slash = a.lastIndexOf('/');
    if (a == b || a.size() != b.size() || slash != b.lastIndexOf('/')
        || QByteArrayView(a).first(slash + 1) != QByteArrayView(b).first(slash + 1))
        return false;
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    const auto ascii = [](const QByteArray &path) {
        return std::all_of(path.cbegin(), path.cend(), [](char c) { return uchar(c) < 0x80; });
    };
    if (ascii(a) && ascii(b)) // letter case beyond ASCII needs the decoded names
        return false;
    const QString wideA = QString::fromUtf8(a), wideB = QString::fromUtf8(b);
    return !wideA.contains(QChar::ReplacementCharacter) && wideA.compare(wideB, Qt::CaseInsensitive) == 0;
}

bool copyReplacing(const QByteArray &source, const QByteArray &target, const QByteArray &temporaryPath,
                   FileStamp *copy, QByteArray *hash)
{
    // O_NONBLOCK keeps a listed FIFO from blocking the run; it is refused below as no regular file.
    const FileDescriptor in(::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    TempFile temp(folderOf(target), temporaryPath, st.st_mode & 07777);
    std::optional<ContentHasher> hasher;
    if (hash)
        hasher.emplace(copyHashKind);
    if (!temp.valid() || (hasher && !hasher->valid())
        || !copyContent(in.get(), temp.fd(), st.st_size, hasher ? &*hasher : nullptr))
        return false;
    keepModeAndTimes(temp.fd(), st);
    struct stat made;
    if (copy && ::fstat(temp.fd(), &made) != 0)
        return false;
    if (!temp.publish(target))
        return false;
    if (copy)
        *copy = stampFrom(made);
    if (hash)
        *hash = hasher->result();
    return true;
}

QByteArray contentHash(const QByteArray &path, HashKind kind)
{
    ContentHasher hasher(kind);
    const FileDescriptor in(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st;
    if (!hasher.valid() || !in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return copyWithReadWrite(in.get(), -1, &hasher) ? hasher.result() : QByteArray();
}


// A change of letter case that the file system took for a clash with another file: the file goes to
// the detour and on to the target. Only a target that is still free after the source left can be
// taken, so this never replaces a file either; when it is not free the file goes back.
namespace {
bool renameThroughDetour(const QByteArray &source, const QByteArray &target, const QByteArray &detour)
{
    if (detour.isEmpty() || !differInCaseOnly(source, target) || !renameNoReplace(source, detour))
        return false;
    if (renameNoReplace(detour, target))
        return true;
    renameNoReplace(detour, source);
    return false;
}
} // namespace

std::optional<FileStamp> stampOf(const QByteArray &path, quint32 *links, quint32 *mode)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return std::nullopt;
    if (links)
        *links = quint32(st.st_nlink);
    if (mode)
        *mode = quint32(st.st_mode);
    return stampFrom(st);
}

QByteArray temporaryName(const QByteArray &folder, const QByteArray &runTag, int number)
{
    return folder + ".zorvane-" + runTag + '-' + QByteArray::number(number) + ".tmp";
}

QByteArray newRunTag()
{
    return QByteArray::number(QRandomGenerator::system()->generate64(), 36);
}

CaseRule folderCaseRule(const QByteArray &folder)
{
    return nameRulesOf(folder, {}, RuleProbe::ProbeByWriting).caseRule;
}

bool inodesLast(const QByteArray &folder)
{
    struct statfs fs;
    if (::statfs(folder.constData(), &fs) != 0)
        return true;
    switch (quint64(fs.f_type)) {
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
        return false;
    default:
        return true;
    }
}

bool syncFileSystemOf(const QByteArray &folder)
{
    const FileDescriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::syncfs(fd.get()) == 0;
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

void makeOwnerWritable(const QByteArray &path, quint32 modeSeen)
{
    if (!S_ISREG(modeSeen) || !(modeSeen & S_IWUSR))
        makeOwnerWritable(path);
}

} // namespace zorvane
