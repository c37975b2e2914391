/*
 * Implements the file list store. Each row keeps its old and new name inline, while folders and
 * extensions are interned into two TextPools and held by index. Result cells are derived from the
 * outcome; texts that carry a companion count are built once and cached in m_resultTexts under the
 * key outcome << 16 | count. setOutcome() zeroes the count, and storedText() looks up the cached
 * text for the row's current outcome, so setCompanions() must follow the outcome it belongs to.
 * fillGrid() splits every path once and rebuilds both pools, and reorder() permutes rows and
 * remaps the failure reasons, which are keyed by row index.
 */
#include "filetable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace zorvane {

const char *columnTitle(int column)
{
    // Indexed directly by Column, so column must be 0..ColumnCount-1.
    static const char *const titles[ColumnCount] = {"", "序号", "原名称", "新名称", "后缀", "目录", "处理结果"};
    return titles[column];
}

const QByteArray &resultText(RowOutcome outcome)
{
    // Entries follow the order of RowOutcome. The static_assert checks only their count, not that
    // each text sits at its outcome's position.
    static const QByteArray texts[] = {
        QByteArray(),
        QByteArrayLiteral("成功"),
        QByteArrayLiteral("保持不变"),
        QByteArrayLiteral("失败,文件重复"),
        QByteArrayLiteral("失败,只读"),
        QByteArrayLiteral("可执行"),
        QByteArrayLiteral("目标已存在"),
        QByteArrayLiteral("目标重复"),
        QByteArrayLiteral("顺序冲突"),
        QByteArrayLiteral("名称非法"),
        QByteArrayLiteral("名称过长"),
        QByteArrayLiteral("源文件不存在"),
        QByteArrayLiteral("目录不可写"),
        QByteArrayLiteral("将替换已有文件"),
        QByteArrayLiteral("未执行"),
        QByteArrayLiteral("不是GBK编码"),
        QByteArrayLiteral("名称已损坏,无法还原"),
        QByteArrayLiteral("伴随文件新名称不一致"),
        QByteArrayLiteral("同名文件拍摄时间不同"),
        QByteArrayLiteral("规则结果为空"),
        QByteArrayLiteral("名称不是UTF-8"),
        QByteArrayLiteral("含多音字,请核对读音"),
    };
    static_assert(std::size(texts) == size_t(RowOutcome::Polyphone) + 1, "one text per outcome");
    return texts[int(outcome)];
}

// With "成功(+3 个伴随文件)", open is the index of "(+" and the slice between it and the tail is "3",
// giving count 3. The text is then cut to "成功" and matched against every outcome. Without a
// suffix, count stays 0, and an empty text matches None.
std::optional<RowOutcome> outcomeFromText(QByteArrayView text, int *companions)
{
    int count = 0;
    static const QByteArray tail = QByteArrayLiteral(" 个伴随文件)");
    const qsizetype open = text.lastIndexOf(QByteArrayView("(+"));
    if (open > 0 && text.endsWith(tail)) {
        bool ok = false;
        count = text.sliced(open + 2, text.size() - open - 2 - tail.size()).toInt(&ok);
        // Rebuilding the suffix from count and comparing it rejects forms that parse but are never
        // written, such as "+03". The bound 1..0xffff is the range setCompanions() can store.
        if (!ok || count <= 0 || count > 0xffff || companionsText(count) != text.sliced(open))
            return std::nullopt;
        text.truncate(open);
    }
    for (int outcome = 0; outcome <= int(RowOutcome::Polyphone); ++outcome) {
        if (resultText(RowOutcome(outcome)) == text) {
            if (companions)
                *companions = count;
            return RowOutcome(outcome);
        }
    }
    return std::nullopt;
}

QByteArray companionsText(int companions)
{
    return "(+" + QByteArray::number(companions) + " 个伴随文件)";
}

QString nameSourceText(NameSource source)
{
    // A value outside the listed cases also falls through to the empty text.
    switch (source) {
    case NameSource::None:
        break;
    case NameSource::ExifOriginal:
        return QStringLiteral("名称来源: 拍摄时间 (Exif DateTimeOriginal)");
    case NameSource::ExifDigitized:
        return QStringLiteral("名称来源: 拍摄时间 (Exif DateTimeDigitized)");
    case NameSource::XmpInFile:
        return QStringLiteral("名称来源: 拍摄时间 (文件内的 XMP)");
    case NameSource::XmpSidecar:
        return QStringLiteral("名称来源: 拍摄时间 (XMP 附属文件)");
    case NameSource::MovieHeader:
        return QStringLiteral("名称来源: 拍摄时间 (视频文件头, 已换算为本地时间)");
    case NameSource::ModificationTime:
        return QStringLiteral("名称来源: 文件修改时间");
    case NameSource::NoDate:
        return QStringLiteral("名称来源: 无日期");
    }
    return {};
}

namespace {

// Where a path's file name and its extension begin.
struct PartBounds {
    qsizetype nameStart;
    qsizetype extStart;
};

// The dot is searched only within the file name, so a dot in a folder never starts an extension.
// For "/a.b/c.tar.gz", nameStart is 5 and extStart is 10, giving the name "c.tar" and the
// extension ".gz". A name with no dot gets extStart = size, and ".bashrc" gets an empty name with
// the extension ".bashrc".
PartBounds partBounds(const QByteArray &path)
{
    const char *bytes = path.constData();
    const char *slash = static_cast<const char *>(memrchr(bytes, '/', size_t(path.size())));
    const qsizetype nameStart = slash ? slash - bytes + 1 : 0;
    const char *dot = static_cast<const char *>(memrchr(bytes + nameStart, '.', size_t(path.size() - nameStart)));
    return {nameStart, dot ? dot - bytes : path.size()};
}

} // namespace

PathParts splitPath(const QByteArray &path)
{
    const PartBounds b = partBounds(path);
    return {path.left(b.nameStart), path.mid(b.nameStart, b.extStart - b.nameStart),
            path.mid(b.extStart)};
}

QByteArray extensionOf(const QByteArray &path)
{
    // Searches the whole path and then rejects a dot that has a '/' after it; for "/a.b/c" the dot
    // at 2 is followed by '/', so the result is empty. This agrees with splitPath's extension.
    const qsizetype dot = path.lastIndexOf('.');
    if (dot < 0 || path.indexOf('/', dot) >= 0)
        return {};
    return path.mid(dot);
}

FileTable::TextPool::TextPool()
{
    clear();
}

quint32 FileTable::TextPool::intern(const QByteArray &text)
{
    // Fast path: consecutive rows usually repeat the last text, which skips hashing.
    if (m_texts[m_last] == text)
        return m_last;
    auto it = m_index.constFind(text);
    if (it == m_index.cend()) {
        const QByteArray owned(text.constData(), text.size()); // text may borrow a caller's bytes
        // Indices are positions in m_texts and stay valid until clear(), which invalidates every
        // index the rows hold.
        it = m_index.insert(owned, quint32(m_texts.size()));
        m_texts.append(owned);
    }
    m_last = it.value();
    return m_last;
}

void FileTable::TextPool::clear()
{
    // Index 0 is always the empty text, so a default Row points at an empty folder and extension.
    m_texts = {QByteArray()};
    m_index = {{QByteArray(), 0}};
    m_last = 0;
}

FileTable::FileTable()
    : m_rows(1)
{
}

QByteArray FileTable::cell(int column, int row) const
{
    // The number is derived as row + 1 on each call rather than stored, so it follows any reorder.
    if (column == ColNumber)
        return m_numbered ? QByteArray::number(row + 1) : QByteArray();
    const QByteArray *text = storedText(column, row);
    return text ? *text : QByteArray();
}

QByteArrayView FileTable::cellView(int column, int row) const
{
    const QByteArray *text = storedText(column, row);
    return text ? QByteArrayView(*text) : QByteArrayView();
}

const QByteArray *FileTable::storedText(int column, int row) const
{
    const Row &r = m_rows[size_t(row)];
    switch (column) {
    case ColOldName:
        return &r.oldName;
    case ColNewName:
        return &r.newName;
    case ColExtension:
        return &m_extensions.text(r.extension);
    case ColFolder:
        return &m_folders.text(r.folder);
    case ColResult:
        if (r.companions != 0)
            return &*m_resultTexts.constFind(quint32(r.outcome) << 16 | r.companions);
        return &resultText(r.outcome);
    default:
        return nullptr;
    }
}

void FileTable::setCell(int column, int row, const QByteArray &text)
{
    Row &r = m_rows[size_t(row)];
    switch (column) {
    case ColOldName:
        r.oldName = text;
        break;
    case ColNewName:
        r.newName = text;
        r.nameSource = NameSource::None;
        break;
    case ColExtension:
        r.extension = m_extensions.intern(text);
        break;
    case ColFolder:
        r.folder = m_folders.intern(text);
        break;
    default:
        break;
    }
}

void FileTable::setCompanions(int row, int companions)
{
    Row &r = m_rows[size_t(row)];
    // The count is clamped to what quint16 holds; 0 means no suffix.
    r.companions = quint16(std::clamp(companions, 0, 0xffff));
    const quint32 key = quint32(r.outcome) << 16 | r.companions;
    // Each distinct key is built once; entries are never removed, so clearResults() keeps them for
    // later runs.
    if (r.companions != 0 && !m_resultTexts.contains(key))
        m_resultTexts.insert(key, resultText(r.outcome) + companionsText(r.companions));
}

std::optional<QByteArray> FileTable::newExtension(int row) const
{
    const quint32 index = m_rows[size_t(row)].newExtension;
    // The sentinel marks "extension stays"; any real extension, including the removed "", has a
    // pool index.
    return index == unchangedExtension ? std::nullopt : std::optional(m_extensions.text(index));
}

void FileTable::setNewExtension(int row, const std::optional<QByteArray> &extension)
{
    m_rows[size_t(row)].newExtension = extension ? m_extensions.intern(*extension) : unchangedExtension;
}

QByteArray extensionShownText(const QByteArray &extension, const std::optional<QByteArray> &newExtension)
{
    if (!newExtension || *newExtension == extension) // after a rename the extension is the new one
        return extension;
    // ".JPG" with new ".jpg" gives ".JPG → .jpg"; ".txt" with new "" gives ".txt → (无)".
    return extension + " → " + (newExtension->isEmpty() ? QByteArray("(无)") : *newExtension);
}

QByteArray FileTable::extensionShown(int row) const
{
    return extensionShownText(m_extensions.text(m_rows[size_t(row)].extension), newExtension(row));
}

QByteArray FileTable::path(int row) const
{
    const Row &r = m_rows[size_t(row)];
    // Joins the three parts partBounds split apart, so path(row) gives back the loaded path until
    // a cell changes.
    return m_folders.text(r.folder) + r.oldName + m_extensions.text(r.extension);
}

void FileTable::fillGrid(const PathList &paths)
{
    m_folders.clear();
    m_extensions.clear();
    // Rows are built aside and swapped in, so the old rows stay intact until the new ones are
    // complete.
    std::vector<Row> rows(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QByteArray &p = paths[i];
        const PartBounds b = partBounds(p);
        Row &r = rows[size_t(i)];
        // fromRawData borrows p's bytes without a copy; intern copies them only when the text is
        // new.
        r.folder = m_folders.intern(QByteArray::fromRawData(p.constData(), b.nameStart));
        r.extension = m_extensions.intern(
                QByteArray::fromRawData(p.constData() + b.extStart, p.size() - b.extStart));
        r.oldName = QByteArray(p.constData() + b.nameStart, b.extStart - b.nameStart);
    }
    m_rows.swap(rows);
    m_loadedFolders.clear();
    m_folderRenames.clear();
    m_failureReasons.clear();
    renumber();
}

QString FileTable::failureReason(int row) const
{
    // The reason shows only while the row's outcome is FailedDuplicate, so an entry left under a
    // row whose outcome changed stays hidden.
    if (m_failureReasons.isEmpty() || outcome(row) != RowOutcome::FailedDuplicate)
        return {};
    return m_failureReasons.value(row);
}

QSet<QByteArray> FileTable::distinctFolders() const
{
    QSet<quint32> seen;
    QSet<QByteArray> folders;
    for (const Row &r : m_rows) {
        // Comparing pool indices avoids hashing each row's folder text; equal texts share one
        // index, so each folder is added once.
        if (!seen.contains(r.folder)) {
            seen.insert(r.folder);
            folders.insert(m_folders.text(r.folder));
        }
    }
    return folders;
}

void FileTable::replaceFolder(const QByteArray &from, const QByteArray &to)
{
    // Each distinct folder is looked at once; rows then take the index of its new text.
    QHash<quint32, quint32> moved;
    for (Row &r : m_rows) {
        auto found = moved.constFind(r.folder);
        if (found == moved.cend()) {
            const QByteArray &text = m_folders.text(r.folder);
            // With from "/a/" and to "/b/", the folder "/a/x/" becomes "/b/x/". Because both end
            // with '/', "/ab/" does not match. Old texts stay in the pool.
            const quint32 index = text.startsWith(from) ? m_folders.intern(to + text.sliced(from.size())) : r.folder;
            found = moved.insert(r.folder, index);
        }
        r.folder = *found;
    }
}

void FileTable::clearResults()
{
    for (Row &r : m_rows) {
        r.outcome = RowOutcome::None;
        // The count is zeroed along with the outcome so storedText() never looks up a cached text
        // for the cleared outcome.
        r.companions = 0;
    }
    m_failureReasons.clear();
}

namespace {

// The rows in order; taken out of rows when it may be changed, else copied.
template <typename Rows>
auto rowsInOrder(Rows &rows, const std::vector<int> &order)
{
    std::vector<std::remove_const_t<typename Rows::value_type>> result;
    result.reserve(order.size());
    const size_t ahead = 16; // rows are gathered from all over the list: fetch them early
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + ahead < order.size())
            __builtin_prefetch(&rows[size_t(order[i + ahead])]);
        // From non-const rows (reorder) each row is moved out, which is fine because the source
        // vector is swapped away; from const rows (reordered) it is copied.
        result.push_back(std::move(rows[size_t(order[i])]));
    }
    return result;
}

} // namespace

void FileTable::reorder(const std::vector<int> &order)
{
    std::vector<Row> rows = rowsInOrder(m_rows, order);
    m_rows.swap(rows);
    if (m_failureReasons.isEmpty())
        return;
    QHash<int, QString> reasons;
    // New row i takes the reason of old row order[i]; with order {2, 0, 1}, a reason at old row 0
    // moves to row 1.
    for (size_t i = 0; i < order.size(); ++i) {
        if (const auto found = m_failureReasons.constFind(order[i]); found != m_failureReasons.cend())
            reasons.insert(int(i), *found);
    }
    m_failureReasons.swap(reasons);
}

FileTable FileTable::reordered(const std::vector<int> &order) const
{
    FileTable copy;
    // Only the rows are gathered; pools and caches are copied whole, since indices in the rows
    // refer to them unchanged.
    copy.m_rows = rowsInOrder(m_rows, order); // std::move of a const row copies it
    copy.m_folders = m_folders;
    copy.m_extensions = m_extensions;
    copy.m_resultTexts = m_resultTexts;
    copy.m_numbered = m_numbered;
    copy.m_loadedFolders = m_loadedFolders;
    copy.m_folderRenames = m_folderRenames;
    return copy;
}

} // namespace zorvane
