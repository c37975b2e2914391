#pragma once

#include "check.h"
#include "renameengine.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// Companion files: what moves with a photo. Photographers keep a raw file and its JPEG side by side,
// edits in sidecars (IMG_0001.xmp or IMG_0001.CR2.xmp), phones an .AAE and cameras a .THM; a run that
// renamed the photo and left these behind would break the photographer's catalogue.
//
// The rows of one folder and one old name (the stem) are a group. Its companions are the files of
// that folder, listed in no row, named the stem plus a companion extension (isCompanionExtension),
// or a row's whole name plus a sidecar extension (.xmp .pp3 .dop). They take the group's new stem and
// keep the rest of their name as it is spelled: IMG_0001.CR2 -> 春游_001.CR2 moves IMG_0001.xmp to
// 春游_001.xmp and IMG_0001.CR2.xmp to 春游_001.CR2.xmp; copy mode copies them alongside. A whole-name
// sidecar follows the file it names, row or companion, in any letter case of that file's extension
// (IMG_0001.JPG.xmp moves with the companion IMG_0001.JPG, DSC_0001.nef.xmp with DSC_0001.NEF); a
// listed one is a row of its file's group and takes the group's stem too.
namespace zorvane {

// True for an extension ('.' included, any letter case) whose files travel with a photo of the same
// stem: sidecars, raw files, JPEG and HEIC.
bool isCompanionExtension(QByteArrayView extension);

// Per row, its group: the rows of one folder and old name (the stem) share the number of the first of
// them, and a listed whole-name sidecar (IMG_0001.CR3.xmp) shares the group of the listed file it
// names (IMG_0001.CR3, in any letter case of its extension). A group's number is always a row whose
// old name is the stem.
std::vector<int> stemGroups(const FileTable &table);

// What a row's old name holds beyond its group's stem (groups as stemGroups gives them): ".CR3" for
// the listed sidecar IMG_0001.CR3.xmp, empty for the other rows. A row takes its group's new name
// followed by it: IMG_0001.CR3.xmp in the group named W_1 becomes W_1.CR3.xmp.
QByteArray groupTail(const FileTable &table, const std::vector<int> &groups, int row);

// checkNewNames with each group together with its companions: a group whose rows would take new
// names of different stems reads "伴随文件新名称不一致" on those rows ("同名文件拍摄时间不同" where the
// rows named after their dates differ: different shots of one stem); a group with a member that
// would fail does not run, and each of its rows reads its own problem or the member's (the rows that
// the group's standing back changes are checked again). In copy mode only the group's last file may
// replace a file. A runnable row names its group's companions: "可执行(+2 个伴随文件)". Each folder is
// read once.
CheckCounts checkWithCompanions(FileTable &table, ApplyMode mode, const QByteArray &targetFolder,
                                bool ordered = false, const ProgressCallback &progress = {},
                                const CancelFlag *cancel = nullptr, FolderSnapshots *snapshots = nullptr);

// ApplyNewNames with each group moving as one (ApplyOptions::groups): a group's companions are its
// first steps, its rows the last; journal and undo hold every member as a step of its own. The rows
// read the group's outcome, a successful row "成功(+N 个伴随文件)"; the failure lines name the members
// that failed or went back. successCount counts rows.
void applyWithCompanions(FileTable &table, ApplyMode mode, const QByteArray &targetFolder, ApplyResult &result,
                         const ProgressCallback &progress = {}, const ApplyOptions &options = {});

} // namespace zorvane
