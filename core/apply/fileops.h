#pragma once

#include "gather/fileid.h"
#include "gather/namerules.h"

#include <QByteArray>

#include <optional>

// File operations of the rename and copy runs, on paths as bytes exactly as the cells hold them.
namespace zorvane {

// Enough of a file to recognise it again: its identity, size and modification time.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// The stamp of the entry at path (a link is not followed), or nothing when none stands there;
// links, when given, takes the number of names the file has, and mode its type and permission bits.
std::optional<FileStamp> stampOf(const QByteArray &path, quint32 *links = nullptr, quint32 *mode = nullptr);

// A hidden name in folder for a file that only the run tagged runTag creates, told apart by number.
QByteArray temporaryName(const QByteArray &folder, const QByteArray &runTag, int number);
// A tag for a run's temporary names that no other run shares.
QByteArray newRunTag();

// Renames source to target unless target names another file; never replaces one. A target that is
// the source itself under another spelling (a case change on a case-insensitive file system) counts
// as free. Uses renameat2(RENAME_NOREPLACE), or the fallback where the file system refuses that flag.
// Where a case-insensitive file system takes the new spelling for another file (FUSE gives each
// spelling its own inode number), the file passes through detour, a free name in the same folder;
// an empty detour leaves such a rename failed.
bool renameNoReplace(const QByteArray &source, const QByteArray &target, const QByteArray &detour = {});

// The same promise without renameat2: a hard link to the target and the source unlinked, or, where
// the file system has no hard links, a check of the target just before a plain rename.
bool renameNoReplaceFallback(const QByteArray &source, const QByteArray &target,
                             const QByteArray &detour = {});

// True when the two paths lie in one folder and their names differ in letter case only.
bool differInCaseOnly(const QByteArray &a, const QByteArray &b);

// How a copy's content is hashed so that undo can tell the copy as written from one edited since.
// Journals of earlier versions hold BLAKE2b-256. XXH3-128 tells an edit as surely, because an edit is
// accidental, never crafted to collide (whoever could craft one may write or delete the copy anyway),
// and it keeps up with reading the bytes.
enum class HashKind : quint8 { Blake2b256 = 1, Xxh3_128 = 2 };
constexpr HashKind copyHashKind = HashKind::Xxh3_128;

// Copies source to target through a temporary file in the target's folder that is then renamed over
// target: a copy that fails part way leaves no partial file and an earlier target untouched. The copy
// keeps the source's permission bits and modification time. Where the file system has no anonymous
// files, the temporary file is temporaryPath, which must be free; copy tells what was published, and
// hash, when asked for, the contentHash() (copyHashKind) of every byte written.
bool copyReplacing(const QByteArray &source, const QByteArray &target, const QByteArray &temporaryPath,
                   FileStamp *copy = nullptr, QByteArray *hash = nullptr);

// A hash of the whole content of the regular file at path (a link is not followed); empty when it
// cannot be read or the kind is unknown.
QByteArray contentHash(const QByteArray &path, HashKind kind = copyHashKind);

// True when the file system holding folder keeps a file's inode number while the file exists (not
// FAT, exFAT or FUSE, whose numbers may change when the kernel forgets a file or the card is mounted
// again).
bool inodesLast(const QByteArray &folder);

// True when a file stands at path and this process may not write it: the platform's copy declines
// to replace such a target, though replacing it needs only the folder's write permission.
bool isWriteProtected(const QByteArray &path);

// How the file system holding folder compares names (see nameRulesOf); where its type does not
// tell, a probe file is made and removed at once.
CaseRule folderCaseRule(const QByteArray &folder);

// Asks the file system holding folder to write everything it holds to the disk (syncfs).
bool syncFileSystemOf(const QByteArray &folder);

// Adds the owner-write bit to a regular file that lacks it and changes nothing else. A missing source
// or a failed change is left for the file operation that follows to report.
void makeOwnerWritable(const QByteArray &path);
// The same where the file's mode was read before (stampOf): a file whose mode then had the bit is
// left alone without a look at the disk; any other is looked at again, as it may have changed since.
void makeOwnerWritable(const QByteArray &path, quint32 modeSeen);

} // namespace zorvane
