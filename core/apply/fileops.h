#pragma once

#include "gather/fileid.h"
#include "gather/namerules.h"

#include <QByteArray>

#include <functional>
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

// The first half of a rename made without renameat2, told before the second half is made, so that a
// journal can record which one a kill left: Linked, the file has its new name as a second hard link
// and its old name is removed next; Held, an empty placeholder made by this call holds the new name
// and the file is renamed onto it next.
enum class RenameHalf { Linked, Held };
using RenameHalves = std::function<void(RenameHalf)>;

// Renames source to target unless target names another file; never replaces one. A target that is
// the source itself under another spelling (a case change on a case-insensitive file system) counts
// as free. Uses renameat2(RENAME_NOREPLACE); where the file system refuses that flag (FUSE, network
// file systems, FAT), a hard link made at the target and the source unlinked; where hard links are
// refused too, the target taken by an empty placeholder made with O_CREAT|O_EXCL (a folder: mkdir)
// and the file renamed onto it, looked at once more just before: a placeholder another program wrote
// to or replaced stays theirs and the rename is not made. A plain rename() onto a name that may be
// taken is never made. halves, when given, hears of the first half of a two-part rename.
// Where a case-insensitive file system takes the new spelling for another file (FUSE gives each
// spelling its own inode number), the file passes through detour, a free name in the same folder;
// an empty detour leaves such a rename failed.
bool renameNoReplace(const QByteArray &source, const QByteArray &target, const QByteArray &detour = {},
                     const RenameHalves &halves = {});

// The system calls of renameNoReplace, for a fault hook.
enum class RenameCall {
    RenameNoReplace, // renameat2 with RENAME_NOREPLACE
    Link,            // the hard link at the target
    UnlinkSource,    // the source name removed after the link
    Placeholder,     // the placeholder made at the target
    OntoPlaceholder, // the rename onto the placeholder, asked before the placeholder is looked at again
};
// For tests: called before each such call with the call and its target. An answer other than 0 is
// taken as the call's errno without making it, as a file system refusing it would; meanwhile the
// hook may act as another program would, or end the process. nullptr removes the hook.
using RenameFaultHook = int (*)(RenameCall call, const QByteArray &target);
void setRenameFaultHook(RenameFaultHook hook);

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
