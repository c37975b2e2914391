#include "utf8names.h"

#include "gather/folders.h"
#include "gather/folderscan.h"
#include "list/displayname.h"
#include "zipnames.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace zorvane {

namespace {

bool isPrivateUse(char32_t u)
{
    return (u >= 0xE000 && u <= 0xF8FF) || (u >= 0xF0000 && u <= 0x10FFFF);
}

bool holdsPrivateUse(const QString &text)
{
    for (const char32_t u : text.toUcs4()) {
        if (isPrivateUse(u))
            return true;
    }
    return false;
}

// The text of the bytes read strictly as GB18030, when encoding it again gives back the same bytes.
std::optional<QString> strictGb18030(QByteArrayView bytes)
{
    QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
    QStringEncoder encoder("GB18030", QStringEncoder::Flag::Stateless);
    if (!decoder.isValid() || !encoder.isValid())
        return std::nullopt;
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    const QByteArray again = encoder.encode(text);
    if (encoder.hasError() || again != bytes)
        return std::nullopt;
    return text;
}

// The characters a code-page translation puts where it has no equivalent (Debian's unzip: '+', '-',
// '¦' for box drawing; other tools '|', '_', '=', '?'), standing next to a byte of the old code page.
bool hasReplacementPattern(QByteArrayView bytes)
{
    static const QByteArrayView replacements("+-|_=?");
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (!replacements.contains(bytes[i]))
            continue;
        const bool highBefore = i > 0 && static_cast<unsigned char>(bytes[i - 1]) >= 0x80;
        const bool highAfter = i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80;
        if (highBefore || highAfter)
            return true;
    }
    return false;
}

bool isHan(uint u)
{
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF)
           || (u >= 0x20000 && u <= 0x3FFFF);
}

// The GBK rows a code-page translation's leftovers fall into, and no Chinese name mixes with its
// characters: Greek, Cyrillic, kana, box drawing.
bool isForeignRowOfGbk(uint u)
{
    return (u >= 0x0370 && u <= 0x04FF) || (u >= 0x3040 && u <= 0x30FF) || (u >= 0x2500 && u <= 0x257F);
}

// A Han character outside the 3,755 common ones of GB2312's first level (B0A1 to D7FE).
bool isRareHan(uint u)
{
    if (!isHan(u))
        return false;
    QStringEncoder encoder("GB18030", QStringEncoder::Flag::Stateless);
    const char32_t code = u;
    const QByteArray bytes = encoder.encode(QString::fromUcs4(&code, 1));
    if (bytes.size() != 2)
        return true;
    const auto lead = static_cast<unsigned char>(bytes[0]), trail = static_cast<unsigned char>(bytes[1]);
    return lead < 0xB0 || lead > 0xD7 || trail < 0xA1;
}

// A GBK reading that a code-page translation made of another name: Chinese mixed with the foreign
// rows of GBK, or a rare character beside one of the ASCII characters such a translation puts in
// place of those it has no equivalent for ('+', 'i' among them; '-' and '_' are too common in
// names to tell).
bool readsAsGarbled(const QString &text)
{
    const QList<uint> characters = text.toUcs4();
    const bool han = std::any_of(characters.cbegin(), characters.cend(), isHan);
    if (han && std::any_of(characters.cbegin(), characters.cend(), isForeignRowOfGbk))
        return true;
    static const QByteArrayView replacements("+|=?i");
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (characters[i] >= 0x80 || !replacements.contains(char(characters[i])))
            continue;
        if ((i > 0 && isRareHan(characters[i - 1])) || (i + 1 < characters.size() && isRareHan(characters[i + 1])))
            return true;
    }
    return false;
}

NameReading readRow(const FileTable &table, int row)
{
    const QByteArray extension = table.cell(ColExtension, row);
    NameReading reading = readName(table.cell(ColOldName, row) + extension);
    // The new-name column cannot change the extension, so it must read the same in UTF-8.
    if (reading.encoding == NameEncoding::Gbk && !reading.utf8.endsWith(extension))
        reading.encoding = NameEncoding::NotGbk;
    return reading;
}

// A UTF-8 name is the user's, and stays, unless it bears the marks of an extractor that could not
// write the true name ('?' or U+FFFD in its place), or is a name the archive stores as it is (an
// unmarked entry whose GBK bytes happen to be valid UTF-8, unpacked as they are).
bool mayTakeArchiveName(const QByteArray &name)
{
    return !isValidUtf8(name) || name.contains('?') || QString::fromUtf8(name).contains(QChar::ReplacementCharacter);
}

// A true name from the archive, for the row whose extension it keeps.
std::optional<NameReading> readFromZip(const FileTable &table, int row, const ZipNames &zip)
{
    const QByteArray name = table.cell(ColOldName, row) + table.cell(ColExtension, row);
    if (!mayTakeArchiveName(name) && !zip.storesName(name))
        return std::nullopt; // looked up only where it can change something: each lookup reads the file
    const std::optional<ArchiveName> inArchive = zip.trueNameOf(table.path(row));
    if (!inArchive || !inArchive->trueName.endsWith(table.cell(ColExtension, row)))
        return std::nullopt;
    if (!mayTakeArchiveName(name) && name != inArchive->stored)
        return std::nullopt;
    if (inArchive->trueName == name)
        return NameReading{NameEncoding::Utf8, {}};
    return NameReading{NameEncoding::Gbk, inArchive->trueName};
}

bool isAtOrAbove(const QByteArray &folder, const QList<QByteArray> &loaded)
{
    return std::any_of(loaded.cbegin(), loaded.cend(), [&folder](const QByteArray &root) {
        return root.startsWith(folder);
    });
}

QByteArrayView lastName(const QByteArray &folder)
{
    if (folder.size() <= 1) // "/" has no name
        return {};
    const qsizetype start = folder.lastIndexOf('/', folder.size() - 2) + 1;
    return QByteArrayView(folder).sliced(start, folder.size() - 1 - start);
}

// Each folder below a loaded folder and not at or above any, once, ending with '/': those of the
// rows' folder cells, and those on the disk that hold no listed file (an archive's empty folders).
QList<QByteArray> foldersBelowLoaded(const FileTable &table)
{
    const QList<QByteArray> &loaded = table.loadedFolders();
    QSet<QByteArray> seen;
    QList<QByteArray> folders;
    const auto add = [&](const QByteArray &folder) {
        if (!seen.contains(folder) && !isAtOrAbove(folder, loaded)) {
            seen.insert(folder);
            folders.append(folder);
        }
    };
    for (const QByteArray &cell : table.distinctFolders()) {
        for (const QByteArray &root : loaded) {
            if (cell.size() <= root.size() || !cell.startsWith(root))
                continue;
            for (qsizetype end = cell.indexOf('/', root.size()); end >= 0; end = cell.indexOf('/', end + 1))
                add(cell.first(end + 1));
        }
    }
    for (const QByteArray &root : loaded) {
        for (const QByteArray &folder : folderTree(root))
            add(folder);
    }
    return folders;
}

// The true names the archive gives the folders of the listed files, by folder path.
QHash<QByteArray, QByteArray> trueFolderNames(const FileTable &table, const ZipNames &zip)
{
    QHash<QByteArray, QByteArray> names;
    for (int row = 0; row < table.rowCount(); ++row) {
        for (const FolderName &folder : zip.trueFolderNamesOf(table.path(row)))
            names.insert(folder.folder, folder.trueName); // the first row's, when rows disagree
    }
    return names;
}

// A folder's reading: its true name from the archive where the archive has one, else its bytes'.
NameReading readFolder(const QByteArray &folder, const QHash<QByteArray, QByteArray> &fromArchive)
{
    const auto trueName = fromArchive.constFind(folder);
    if (trueName == fromArchive.cend())
        return readName(lastName(folder));
    if (*trueName == lastName(folder))
        return {NameEncoding::Utf8, {}};
    return {NameEncoding::Gbk, *trueName};
}

} // namespace

NameReading readName(QByteArrayView name)
{
    if (isValidUtf8(name)) {
        if (QString::fromUtf8(name).contains(QChar::ReplacementCharacter))
            return {NameEncoding::Damaged, {}};
        return {NameEncoding::Utf8, {}};
    }
    return readGbkName(name);
}

NameReading readGbkName(QByteArrayView name)
{
    const std::optional<QString> text = strictGb18030(name);
    if (!text)
        return {hasReplacementPattern(name) ? NameEncoding::Damaged : NameEncoding::NotGbk, {}};
    if (holdsPrivateUse(*text) || readsAsGarbled(*text))
        return {NameEncoding::Damaged, {}};
    return {NameEncoding::Gbk, text->toUtf8()};
}

Utf8Counts convertNamesToUtf8(FileTable &table, const ZipNames *zip)
{
    Utf8Counts counts;
    for (int row = 0; row < table.rowCount(); ++row) {
        std::optional<NameReading> reading;
        if (zip)
            reading = readFromZip(table, row, *zip);
        if (!reading)
            reading = readRow(table, row);
        QByteArray newName;
        RowOutcome outcome = RowOutcome::None;
        switch (reading->encoding) {
        case NameEncoding::Gbk:
            newName = reading->utf8.chopped(table.cell(ColExtension, row).size());
            ++counts.converted;
            break;
        case NameEncoding::Utf8:
            outcome = RowOutcome::Unchanged;
            ++counts.alreadyUtf8;
            break;
        case NameEncoding::NotGbk:
            outcome = RowOutcome::NotGbk;
            ++counts.notGbk;
            break;
        case NameEncoding::Damaged:
            outcome = RowOutcome::NameDamaged;
            ++counts.damaged;
            break;
        }
        table.setCell(ColNewName, row, newName);
        table.setOutcome(row, outcome);
    }
    return counts;
}

Utf8FolderCounts convertFoldersToUtf8(FileTable &table, const ZipNames *zip)
{
    Utf8FolderCounts counts;
    counts.noLoadedFolder = table.loadedFolders().isEmpty();
    for (const QByteArray &loaded : table.loadedFolders()) {
        if (readName(lastName(AddSlash(loaded))).encoding == NameEncoding::Gbk)
            counts.gbkLoadedFolders.append(AddSlash(loaded));
    }
    const QHash<QByteArray, QByteArray> fromArchive = zip ? trueFolderNames(table, *zip) : QHash<QByteArray, QByteArray>();
    QList<FolderRename> renames;
    for (const QByteArray &folder : foldersBelowLoaded(table)) {
        const NameReading reading = readFolder(folder, fromArchive);
        switch (reading.encoding) {
        case NameEncoding::Gbk:
            renames.append({folder, reading.utf8});
            ++counts.converted;
            break;
        case NameEncoding::Utf8:
            ++counts.alreadyUtf8;
            break;
        case NameEncoding::NotGbk:
            ++counts.notGbk;
            break;
        case NameEncoding::Damaged:
            ++counts.damaged;
            break;
        }
    }
    // Deepest first, so that each folder is renamed while the path above it still holds.
    std::stable_sort(renames.begin(), renames.end(), [](const FolderRename &a, const FolderRename &b) {
        const qsizetype depthA = a.folder.count('/'), depthB = b.folder.count('/');
        return depthA != depthB ? depthA > depthB : a.folder < b.folder;
    });
    table.setFolderRenames(renames);
    return counts;
}

QString utf8FolderSummary(const Utf8FolderCounts &counts)
{
    if (counts.noLoadedFolder)
        return QStringLiteral("; 目录: 列表不是从目录载入的, 不转换目录");
    QString summary = QStringLiteral("; 目录: %1 个待转换, %2 个已是UTF-8, %3 个不是GBK编码, %4 个名称已损坏")
                              .arg(counts.converted)
                              .arg(counts.alreadyUtf8)
                              .arg(counts.notGbk)
                              .arg(counts.damaged);
    for (const QByteArray &folder : counts.gbkLoadedFolders)
        summary += QStringLiteral("; 载入的目录 %1 本身是GBK编码, 不会转换: 要转换它, 请载入它的上级目录")
                           .arg(displayText(folder));
    return summary;
}

ZipNames zipNamesFor(const FileTable &table, const QByteArray &zipPath)
{
    QList<QByteArray> paths;
    paths.reserve(table.rowCount());
    for (int row = 0; row < table.rowCount(); ++row)
        paths.append(table.path(row));
    return ZipNames(zipPath, fileSizes(paths));
}

QString utf8Summary(const Utf8Counts &counts)
{
    return QStringLiteral("转为UTF-8: %1 个已转换, %2 个已是UTF-8, %3 个不是GBK编码, %4 个名称已损坏")
            .arg(counts.converted)
            .arg(counts.alreadyUtf8)
            .arg(counts.notGbk)
            .arg(counts.damaged);
}

} // namespace zorvane
