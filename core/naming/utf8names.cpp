#include "utf8names.h"

#include "list/displayname.h"
#include "zipnames.h"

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
// write the true name: '?' or U+FFFD in its place.
bool mayTakeArchiveName(const QByteArray &name)
{
    return !isValidUtf8(name) || name.contains('?') || QString::fromUtf8(name).contains(QChar::ReplacementCharacter);
}

// A true name from the archive, for the row whose extension it keeps.
std::optional<NameReading> readFromZip(const FileTable &table, int row, const ZipNames &zip)
{
    const std::optional<QByteArray> trueName = zip.trueNameOf(table.path(row));
    const QByteArray extension = table.cell(ColExtension, row);
    if (!trueName || !trueName->endsWith(extension))
        return std::nullopt;
    if (*trueName == table.cell(ColOldName, row) + extension)
        return NameReading{NameEncoding::Utf8, {}};
    return NameReading{NameEncoding::Gbk, *trueName};
}

bool isAtOrAbove(const QByteArray &folder, const QList<QByteArray> &loaded)
{
    return std::any_of(loaded.cbegin(), loaded.cend(), [&folder](const QByteArray &root) {
        return root.startsWith(folder);
    });
}

// Each folder of the cells below a loaded folder and not at or above any, once, ending with '/'.
QList<QByteArray> foldersBelowLoaded(const FileTable &table)
{
    const QList<QByteArray> &loaded = table.loadedFolders();
    QSet<QByteArray> seen;
    QList<QByteArray> folders;
    for (const QByteArray &cell : table.distinctFolders()) {
        for (const QByteArray &root : loaded) {
            if (cell.size() <= root.size() || !cell.startsWith(root))
                continue;
            for (qsizetype end = cell.indexOf('/', root.size()); end >= 0; end = cell.indexOf('/', end + 1)) {
                const QByteArray folder = cell.first(end + 1);
                if (!seen.contains(folder) && !isAtOrAbove(folder, loaded)) {
                    seen.insert(folder);
                    folders.append(folder);
                }
            }
        }
    }
    return folders;
}

QByteArrayView lastName(const QByteArray &folder)
{
    const qsizetype start = folder.lastIndexOf('/', folder.size() - 2) + 1;
    return QByteArrayView(folder).sliced(start, folder.size() - 1 - start);
}

} // namespace

NameReading readName(QByteArrayView name)
{
    if (isValidUtf8(name)) {
        if (QString::fromUtf8(name).contains(QChar::ReplacementCharacter))
            return {NameEncoding::Damaged, {}};
        return {NameEncoding::Utf8, {}};
    }
    const std::optional<QString> text = strictGb18030(name);
    if (!text)
        return {hasReplacementPattern(name) ? NameEncoding::Damaged : NameEncoding::NotGbk, {}};
    if (holdsPrivateUse(*text))
        return {NameEncoding::Damaged, {}};
    return {NameEncoding::Gbk, text->toUtf8()};
}

Utf8Counts convertNamesToUtf8(FileTable &table, const ZipNames *zip)
{
    Utf8Counts counts;
    for (int row = 0; row < table.rowCount(); ++row) {
        std::optional<NameReading> reading;
        if (zip && mayTakeArchiveName(table.cell(ColOldName, row) + table.cell(ColExtension, row)))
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

Utf8FolderCounts convertFoldersToUtf8(FileTable &table)
{
    Utf8FolderCounts counts;
    counts.noLoadedFolder = table.loadedFolders().isEmpty();
    QList<FolderRename> renames;
    for (const QByteArray &folder : foldersBelowLoaded(table)) {
        const NameReading reading = readName(lastName(folder));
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
    return QStringLiteral("; 目录: %1 个待转换, %2 个已是UTF-8, %3 个不是GBK编码, %4 个名称已损坏")
            .arg(counts.converted)
            .arg(counts.alreadyUtf8)
            .arg(counts.notGbk)
            .arg(counts.damaged);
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
