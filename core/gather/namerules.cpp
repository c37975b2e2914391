#include "namerules.h"

#include "list/displayname.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace zorvane {

namespace {

// Magic numbers that linux/magic.h does not carry.
constexpr unsigned long smb2Magic = 0xFE534D42;
constexpr unsigned long cifsMagic = 0xFF534D42;
constexpr unsigned long ntfsMagic = 0x5346544E;

// The up-case table that exFAT volumes carry (the recommended one, which
// mkfs.exfat writes), as runs: count units from first, step apart, each mapped to itself + delta.
// Every other unit maps to itself.
struct UpCaseRun {
    char16_t first;
    quint8 count;
    quint8 step;
    int delta;
};

constexpr UpCaseRun upCaseRuns[] = {
    {0x0061, 26, 1, -32}, {0x00E0, 23, 1, -32}, {0x00F8, 7, 1, -32}, {0x00FF, 1, 1, 121},
    {0x0101, 24, 2, -1}, {0x0133, 3, 2, -1}, {0x013A, 8, 2, -1}, {0x014B, 23, 2, -1},
    {0x017A, 3, 2, -1}, {0x0180, 1, 1, 195}, {0x0183, 2, 2, -1}, {0x0188, 1, 1, -1},
    {0x018C, 1, 1, -1}, {0x0192, 1, 1, -1}, {0x0195, 1, 1, 97}, {0x0199, 1, 1, -1},
    {0x019A, 1, 1, 163}, {0x019E, 1, 1, 130}, {0x01A1, 3, 2, -1}, {0x01A8, 1, 1, -1},
    {0x01AD, 1, 1, -1}, {0x01B0, 1, 1, -1}, {0x01B4, 2, 2, -1}, {0x01B9, 1, 1, -1},
    {0x01BD, 1, 1, -1}, {0x01BF, 1, 1, 56}, {0x01C6, 1, 1, -2}, {0x01C9, 1, 1, -2},
    {0x01CC, 1, 1, -2}, {0x01CE, 8, 2, -1}, {0x01DD, 1, 1, -79}, {0x01DF, 9, 2, -1},
    {0x01F3, 1, 1, -2}, {0x01F5, 1, 1, -1}, {0x01F9, 20, 2, -1}, {0x0223, 9, 2, -1},
    {0x023A, 1, 1, 10795}, {0x023C, 1, 1, -1}, {0x023E, 1, 1, 10792}, {0x0242, 1, 1, -1},
    {0x0247, 5, 2, -1}, {0x0253, 1, 1, -210}, {0x0254, 1, 1, -206}, {0x0256, 2, 1, -205},
    {0x0259, 1, 1, -202}, {0x025B, 1, 1, -203}, {0x0260, 1, 1, -205}, {0x0263, 1, 1, -207},
    {0x0268, 1, 1, -209}, {0x0269, 1, 1, -211}, {0x026B, 1, 1, 10743}, {0x026F, 1, 1, -211},
    {0x0272, 1, 1, -213}, {0x0275, 1, 1, -214}, {0x027D, 1, 1, 10727}, {0x0280, 1, 1, -218},
    {0x0283, 1, 1, -218}, {0x0288, 1, 1, -218}, {0x0289, 1, 1, -69}, {0x028A, 2, 1, -217},
    {0x028C, 1, 1, -71}, {0x0292, 1, 1, -219}, {0x037B, 3, 1, 130}, {0x03AC, 1, 1, -38},
    {0x03AD, 3, 1, -37}, {0x03B1, 17, 1, -32}, {0x03C2, 1, 1, -31}, {0x03C3, 9, 1, -32},
    {0x03CC, 1, 1, -64}, {0x03CD, 2, 1, -63}, {0x03D9, 12, 2, -1}, {0x03F2, 1, 1, 7},
    {0x03F8, 1, 1, -1}, {0x03FB, 1, 1, -1}, {0x0430, 32, 1, -32}, {0x0450, 16, 1, -80},
    {0x0461, 17, 2, -1}, {0x048B, 27, 2, -1}, {0x04C2, 7, 2, -1}, {0x04CF, 1, 1, -15},
    {0x04D1, 34, 2, -1}, {0x0561, 38, 1, -48}, {0x1D7D, 1, 1, 3814}, {0x1E01, 75, 2, -1},
    {0x1EA1, 45, 2, -1}, {0x1F00, 8, 1, 8}, {0x1F10, 6, 1, 8}, {0x1F20, 8, 1, 8},
    {0x1F30, 8, 1, 8}, {0x1F40, 6, 1, 8}, {0x1F51, 4, 2, 8}, {0x1F60, 8, 1, 8},
    {0x1F70, 2, 1, 74}, {0x1F72, 4, 1, 86}, {0x1F76, 2, 1, 100}, {0x1F78, 2, 1, 128},
    {0x1F7A, 2, 1, 112}, {0x1F7C, 2, 1, 126}, {0x1F80, 8, 1, 8}, {0x1F90, 8, 1, 8},
    {0x1FA0, 8, 1, 8}, {0x1FB0, 2, 1, 8}, {0x1FB3, 1, 1, 9}, {0x1FCC, 1, 1, -9},
    {0x1FD0, 2, 1, 8}, {0x1FE0, 2, 1, 8}, {0x1FE5, 1, 1, 7}, {0x1FFC, 1, 1, -9},
    {0x214E, 1, 1, -28}, {0x2170, 16, 1, -16}, {0x2184, 1, 1, -1}, {0x24D0, 26, 1, -26},
    {0x2C30, 47, 1, -48}, {0x2C61, 1, 1, -1}, {0x2C68, 3, 2, -1}, {0x2C76, 1, 1, -1},
    {0x2C81, 50, 2, -1}, {0x2D00, 38, 1, -7264}, {0xFF41, 26, 1, -32}, };

char16_t upCased(char16_t unit)
{
    const auto after = std::upper_bound(std::begin(upCaseRuns), std::end(upCaseRuns), unit,
                                        [](char16_t u, const UpCaseRun &run) { return u < run.first; });
    if (after == std::begin(upCaseRuns))
        return unit;
    const UpCaseRun &run = *(after - 1);
    const int offset = unit - run.first;
    if (offset % run.step != 0 || offset / run.step >= run.count)
        return unit;
    return char16_t(unit + run.delta);
}

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

bool hasAsciiLetter(const QByteArray &bytes)
{
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

QByteArray asciiCaseFlipped(QByteArray bytes)
{
    for (char &c : bytes) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return bytes;
}

// Full case folding: Qt folds one character to one, so a folded character whose upper case
// expands ("ß" to "SS", "ﬁ" to "FI") is folded once more from there. ("ı" must not go through its
// upper case "I", whose folding is "i".)
QString fullyFolded(const QString &text)
{
    QString folded;
    folded.reserve(text.size());
    for (const uint code : text.toUcs4()) {
        const char32_t c = code;
        const QString simple = QString::fromUcs4(&c, 1).toCaseFolded();
        const QString upper = simple.toUpper();
        folded += upper.size() > simple.size() ? upper.toCaseFolded() : simple;
    }
    return folded;
}

bool isFatFamily(unsigned long type)
{
    return type == MSDOS_SUPER_MAGIC || type == EXFAT_SUPER_MAGIC;
}

bool isSmb(unsigned long type)
{
    return type == SMB_SUPER_MAGIC || type == smb2Magic || type == cifsMagic;
}

bool isNtfs(unsigned long type)
{
    return type == ntfsMagic;
}

// ext4 and f2fs (and tmpfs of late) fold letter case per folder.
bool hasCaseFoldFlag(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool folds = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL);
    ::close(fd);
    return folds;
}

// A FUSE file system backed by a block device (fuseblk: exfat-fuse, ntfs-3g) reports that device.
bool isBlockDeviceFuse(const char *path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && ::major(st.st_dev) != 0;
}

// Whether the folder finds sampleName under its other letter case; nothing without such a name.
std::optional<bool> lookUpOtherCase(const QByteArray &folder, const QByteArray &sampleName)
{
    if (!hasAsciiLetter(sampleName))
        return std::nullopt;
    struct stat st;
    return ::lstat((folder + asciiCaseFlipped(sampleName)).constData(), &st) == 0;
}

// A file made under a lower-case name, looked for under the upper-case one; nothing where the folder
// cannot be written.
std::optional<bool> probeByWriting(const QByteArray &folder)
{
    const QByteArray name = ".zorvane-case-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    const QByteArray probe = folder + name;
    const int fd = ::open(probe.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    struct stat st;
    const bool folds = ::lstat((folder + name.toUpper()).constData(), &st) == 0;
    ::unlink(probe.constData());
    return folds;
}

bool refusedOnWindowsVolumes(const QByteArray &name)
{
    for (const char c : name) {
        if (uchar(c) < 0x20 || std::strchr("\"*:<>?\\|", c))
            return true;
    }
    return !isValidUtf8(name);
}

} // namespace

NameRules nameRulesOf(const QByteArray &folder, const QByteArray &sampleName, RuleProbe probe)
{
    NameRules rules;
    const char *path = folder.isEmpty() ? "." : folder.constData();
    struct statfs fs;
    if (::statfs(path, &fs) != 0)
        return rules;
    const unsigned long type = fs.f_type;
    rules.maxNameLength = fs.f_namelen > 0 ? int(fs.f_namelen) : NAME_MAX;
    if (isFatFamily(type)) {
        rules = {CaseRule::UpCaseTable, 255, true, true};
        return rules;
    }
    if (hasCaseFoldFlag(path)) {
        rules.caseRule = CaseRule::UnicodeFolding;
        return rules;
    }
    const bool blockFuse = type == FUSE_SUPER_MAGIC && isBlockDeviceFuse(path);
    const bool windowsVolume = blockFuse || isSmb(type) || isNtfs(type);
    const bool varies = type == FUSE_SUPER_MAGIC || windowsVolume;
    std::optional<bool> folds = lookUpOtherCase(folder, sampleName);
    if (!folds && varies && probe == RuleProbe::ProbeByWriting)
        folds = probeByWriting(folder);
    if (!folds)
        folds = blockFuse || isSmb(type);
    if (*folds)
        rules.caseRule = windowsVolume ? CaseRule::UpCaseTable : CaseRule::UnicodeFolding;
    if (blockFuse || isNtfs(type)) {
        rules.lengthInUtf16 = true;
        rules.maxNameLength = 255;
    }
    // exFAT through FUSE; NTFS through FUSE keeps letter case and takes these characters.
    rules.windowsCharacters = blockFuse && *folds;
    return rules;
}

QByteArray foldedName(const QByteArray &name, CaseRule rule)
{
    if (rule == CaseRule::Exact)
        return name;
    // Both rules agree with lowering on plain ASCII; bytes that are not UTF-8 have no letters beyond it.
    if (isAscii(name) || !isValidUtf8(name))
        return name.toLower();
    QString wide = QString::fromUtf8(name);
    if (rule == CaseRule::UnicodeFolding)
        return fullyFolded(wide.normalized(QString::NormalizationForm_D)).toUtf8();
    for (QChar &unit : wide)
        unit = QChar(upCased(unit.unicode()));
    // Lowered again so that ASCII compares as the fast path above keys it; the table maps no other
    // letter to or from ASCII.
    for (QChar &unit : wide) {
        if (unit.unicode() >= 'A' && unit.unicode() <= 'Z')
            unit = QChar(unit.unicode() + ('a' - 'A'));
    }
    return wide.toUtf8();
}

NameFit nameFit(const QByteArray &name, const NameRules &rules)
{
    if (rules.windowsCharacters && refusedOnWindowsVolumes(name))
        return NameFit::Refused;
    const qsizetype length = rules.lengthInUtf16 && isValidUtf8(name) ? QString::fromUtf8(name).size() : name.size();
    return length <= rules.maxNameLength ? NameFit::Fits : NameFit::TooLong;
}

} // namespace zorvane
