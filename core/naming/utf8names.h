#pragma once

#include "list/filetable.h"
#include "zipnames.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Names from archives made on Windows: file names left in GBK bytes, given their UTF-8 form where
// that form is certain.
namespace zorvane {

// What a name's bytes are, and whether a certain UTF-8 form exists.
enum class NameEncoding {
    Gbk,       // not UTF-8, and a strict GB18030 reading gives back exactly these bytes
    Utf8,      // already well-formed UTF-8
    NotGbk,    // neither: no certain reading
    Damaged,   // what an extraction through the wrong code page leaves: the original is lost
};

// How one name reads, and its UTF-8 form when the encoding is Gbk.
struct NameReading {
    NameEncoding encoding = NameEncoding::NotGbk;
    QByteArray utf8;
};

// Classifies a name (or any part of a path without '/'). Gbk only when the bytes decode strictly as
// GB18030, encoding the text again gives back the same bytes, and the text holds no character of a
// private use area (an old code page's bytes read as GBK land there: Debian's unzip turns 样品表 into
// bytes that read 楔憷 and a private character). Damaged: a valid UTF-8 name holding U+FFFD, a name
// whose reading holds a private character, or bytes that are no GB18030 where '+', '-', '|', '_',
// '=' or '?' stands next to a byte from 0x80 up (the replacements of a code-page translation), or
// whose reading looks garbled: Chinese mixed with Greek, Cyrillic, kana or box drawing (rows of
// GBK a translation's leftovers fall into), or a character outside GB2312's common level beside a
// '+', 'i', '|', '=' or '?'.
NameReading readName(QByteArrayView name);

// The same for bytes known to be GBK whatever else they might read as (a ZIP entry that is not
// marked UTF-8): Gbk, NotGbk or Damaged by the rules above, never Utf8.
NameReading readGbkName(QByteArrayView name);

// What a conversion of the list did, row by row.
struct Utf8Counts {
    int converted = 0;
    int alreadyUtf8 = 0;
    int notGbk = 0;
    int damaged = 0;
};

// Fills the new-name column of every row: the UTF-8 form of a GBK name (old name and extension
// read as one file name; the extension must already be UTF-8, since the new name cannot change it);
// empty for every other row, whose result then says why: "保持不变" for UTF-8, "不是GBK编码", or
// "名称已损坏,无法还原". Converted rows get an empty result. With zip, a row whose file the archive
// holds (see ZipNames) takes its true name from the archive instead, damaged or not, unless its name
// is UTF-8 without a '?' or U+FFFD (a name the user gave stays); a true name that is the old name
// already counts as UTF-8.
Utf8Counts convertNamesToUtf8(FileTable &table, const ZipNames *zip = nullptr);

// What a conversion of the folders found, folder by folder.
struct Utf8FolderCounts {
    int converted = 0; // set to be renamed by the next rename run
    int alreadyUtf8 = 0;
    int notGbk = 0;
    int damaged = 0;
    bool noLoadedFolder = false; // the list does not know where it was loaded from: nothing is renamed
    QList<QByteArray> gbkLoadedFolders; // loaded folders whose own names read as GBK: never renamed
};

// Sets the folders below the folders the list was loaded from (never one at or above one of them),
// those on the rows' paths and those on the disk that hold no listed file, whose names read as GBK
// (readName) to be renamed to their UTF-8 form after the files of the next rename run, deepest
// first (FileTable::folderRenames); counts the others by why they stay. With zip, a folder of a
// listed file whose entry in the archive names it takes that true name instead. Loaded folders
// whose own names read as GBK are noted, not renamed.
Utf8FolderCounts convertFoldersToUtf8(FileTable &table, const ZipNames *zip = nullptr);

// What the status line adds for folders: "; 目录: N 个待转换, M 个已是UTF-8, K 个不是GBK编码, J 个名称已损坏",
// and for each loaded folder whose name is GBK that it stays and how to include it (load its parent).
QString utf8FolderSummary(const Utf8FolderCounts &counts);

// The true names of the listed files in the ZIP archive at zipPath (only entries of the size of a
// listed file are read). Throws ZipNamesError.
ZipNames zipNamesFor(const FileTable &table, const QByteArray &zipPath);

// The status line after a conversion: "转为UTF-8: N 个已转换, M 个已是UTF-8, K 个不是GBK编码, J 个名称已损坏".
QString utf8Summary(const Utf8Counts &counts);

} // namespace zorvane
