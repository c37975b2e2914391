#pragma once

#include <QByteArray>

// How a folder's file system compares and limits names: the rules that tell whether two names are
// one file there, and which names it takes at all.
namespace zorvane {

// How a file system compares names.
enum class CaseRule : quint8 {
    // Byte for byte (ext4, tmpfs, most Linux file systems).
    Exact,
    // Each UTF-16 unit through the up-case table of exFAT, which FAT long names, NTFS and SMB servers
    // follow as well: "ä" and "Ä" are one name, "ß" and "ẞ" or "k" and the Kelvin sign are two.
    UpCaseTable,
    // Full Unicode case folding of the canonically decomposed name, as case-folding ext4 and f2fs
    // folders compare: "ß" and "SS" are one name, and so are "é" and "e" + U+0301.
    UnicodeFolding,
};

struct NameRules {
    CaseRule caseRule = CaseRule::Exact;
    // The longest name the folder takes, in bytes, or in UTF-16 units where lengthInUtf16.
    int maxNameLength = 255;
    // FAT, exFAT and NTFS store names in UTF-16 and count their limit that way, whatever the bytes.
    bool lengthInUtf16 = false;
    // FAT and exFAT refuse names holding " * : < > ? \ | or a control character, and names that are
    // not valid UTF-8.
    bool windowsCharacters = false;

    bool caseInsensitive() const { return caseRule != CaseRule::Exact; }
};

// How the rules of a folder are found where its file system type does not tell them (FUSE, SMB,
// NTFS): by looking up sampleName, a name that stands in the folder, under another letter case; where
// there is none, by a probe file made and removed at once (ProbeByWriting), or else by the most common
// behaviour of that type (a card through FUSE and an SMB share ignore letter case, other FUSE
// file systems do not).
enum class RuleProbe { LookUpOnly, ProbeByWriting };

// The rules of the folder (a path ending with '/', or empty for the current folder).
NameRules nameRulesOf(const QByteArray &folder, const QByteArray &sampleName, RuleProbe probe);

// The name as a file system of that rule compares it: two names are one file there exactly when their
// folded names are equal. Names that are not valid UTF-8 keep their bytes, with A-Z lowered where
// letter case is ignored.
QByteArray foldedName(const QByteArray &name, CaseRule rule);

// Why a folder of these rules would not take a name, if it would not.
enum class NameFit { Fits, TooLong, Refused };
NameFit nameFit(const QByteArray &name, const NameRules &rules);

} // namespace zorvane
