#include "correspondence.h"

#include "list/displayname.h"
#include "lookupkey.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <vector>

namespace zorvane {

QString columnLetter(int column)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QStringList columnLabels(const QStringList &titles)
{
    // An empty title reads as its letter, so a title equal to that letter counts as a clash.
    QHash<QString, int> occurrences;
    for (int column = 0; column < titles.size(); ++column)
        ++occurrences[titles[column].isEmpty() ? columnLetter(column) : titles[column]];
    QStringList labels;
    labels.reserve(titles.size());
    for (int column = 0; column < titles.size(); ++column) {
        const QString &title = titles[column];
        const QString letter = columnLetter(column);
        if (title.isEmpty())
            labels.append(letter); // stays unique: a clashing title gets its own letter added
        else if (occurrences.value(title) > 1)
            labels.append(QStringLiteral("%1 (%2)").arg(title, letter));
        else
            labels.append(title);
    }
    return labels;
}

void checkLookupSheet(const workbook::Sheet &sheet, const QString &path, const QString &sheetName)
{
    if (sheet.columnCount == 0)
        throw workbook::WorkbookError(
            QStringLiteral("工作簿 %1 的表页 \"%2\" 是空的").arg(path, sheetName));
    if (sheet.rows.empty())
        throw workbook::WorkbookError(
            QStringLiteral("工作簿 %1 的表页 \"%2\" 只有标题行, 没有数据").arg(path, sheetName));
}

QString formulaWarning(const workbook::Sheet &sheet)
{
    const std::vector<workbook::CellPosition> &cells = sheet.formulasWithoutResult();
    if (cells.empty())
        return {};
    return QStringLiteral("第 %1 行 %2 列是公式,文件中没有保存计算结果: 请用电子表格打开并保存一次")
        .arg(cells.front().row + 1)
        .arg(columnLetter(cells.front().column));
}

namespace {

// FNV-1a over the key's code points, folded when letter case is ignored, so keys that compare
// equal under the rule hash alike.
quint32 keyHash(QStringView key, bool ignoreCase)
{
    quint64 hash = 14695981039346656037ULL;
    for (qsizetype i = 0; i < key.size(); ++i) {
        char32_t point = key[i].unicode();
        if (key[i].isHighSurrogate() && i + 1 < key.size() && key[i + 1].isLowSurrogate()) {
            point = QChar::surrogateToUcs4(key[i], key[i + 1]);
            ++i;
        }
        if (ignoreCase)
            point = QChar::toCaseFolded(point);
        hash = (hash ^ point) * 1099511628211ULL;
    }
    // FNV leaves the low bits, which pick the slot, poorly mixed for keys that differ in their
    // last digits only: finish with the avalanche step of MurmurHash3.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return quint32(hash);
}

// Keys as a rule compares them, each with a value; an open-addressing table sized once. Keys are
// views whose text must outlive the table, so adding allocates nothing per key.
class KeyTable
{
public:
    KeyTable(size_t expectedKeys, KeyRule rule)
        : m_rule(rule)
    {
        size_t capacity = 16;
        while (capacity < 2 * expectedKeys)
            capacity *= 2;
        m_slots.assign(capacity, Slot{});
    }

    // Adds key (not yet made comparable) with value; with firstOnly, not when the key is present
    // already. An empty key is never added.
    void add(QStringView key, int value, bool firstOnly)
    {
        QString rewritten;
        key = comparedPart(key, m_rule, rewritten);
        if (!rewritten.isNull()) // kept for the view; moving a QString leaves its characters in place
            key = m_rewrittenKeys.emplace_back(std::move(rewritten));
        if (key.isEmpty())
            return;
        const quint32 hash = keyHash(key, m_rule.ignoreCase);
        size_t i = hash & mask();
        for (; m_slots[i].value >= 0; i = (i + 1) & mask()) {
            if (firstOnly && matches(m_slots[i], hash, key))
                return;
        }
        m_slots[i] = {key.data(), key.size(), hash, value};
    }

    // A key made comparable, with its hash: what a search needs.
    struct Probe {
        QStringView key;
        quint32 hash = 0;
        QString rewritten; // the key's text, where the rule rewrote it
    };

    Probe probe(QStringView key) const
    {
        Probe probe;
        probe.key = comparedPart(key, m_rule, probe.rewritten);
        probe.hash = probe.key.isEmpty() ? 0 : keyHash(probe.key, m_rule.ignoreCase);
        return probe;
    }

    // Calls found with the value of every entry equal to the probe's key, in the order they were
    // added, until it returns false. An empty key finds nothing.
    template<typename Found>
    void find(const Probe &probe, Found found) const
    {
        if (probe.key.isEmpty())
            return;
        for (size_t i = probe.hash & mask(); m_slots[i].value >= 0; i = (i + 1) & mask()) {
            if (matches(m_slots[i], probe.hash, probe.key) && !found(m_slots[i].value))
                return;
        }
    }

    // The value of the first entry equal to the probe's key, or -1.
    int first(const Probe &probe) const
    {
        int value = -1;
        find(probe, [&value](int found) {
            value = found;
            return false;
        });
        return value;
    }

    // A search for a key misses the cache twice, on its slot and on the text there; a run of
    // searches asks for both ahead of time: the slot first, its text once the slot has arrived.
    void prefetchSlot(const Probe &probe) const { __builtin_prefetch(&m_slots[probe.hash & mask()]); }
    void prefetchText(const Probe &probe) const
    {
        __builtin_prefetch(m_slots[probe.hash & mask()].key);
    }

private:
    // The key's text is kept in the slot, so a probe reads the slot and the text only.
    struct Slot {
        const QChar *key = nullptr;
        qsizetype size = 0;
        quint32 hash = 0;
        int value = -1; // -1: empty
    };

    size_t mask() const { return m_slots.size() - 1; }

    bool matches(const Slot &slot, quint32 hash, QStringView key) const
    {
        return slot.hash == hash
               && QStringView(slot.key, slot.size)
                          .compare(key, m_rule.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive)
                      == 0;
    }

    KeyRule m_rule;
    std::vector<Slot> m_slots;
    std::vector<QString> m_rewrittenKeys;
};

QStringView cellOf(const workbook::Sheet &sheet, size_t row, int column)
{
    const QStringList &cells = sheet.rows[row];
    return column < cells.size() ? QStringView(cells[column]) : QStringView();
}

// The old-name column of a sheet: each key leads to the first sheet row from the top that holds it.
KeyTable sheetIndex(const workbook::Sheet &sheet, int column, KeyRule rule)
{
    KeyTable index(sheet.rows.size(), rule);
    for (size_t row = 0; row < sheet.rows.size(); ++row)
        index.add(cellOf(sheet, row, column), int(row), true);
    return index;
}

// The keys of every row of the list: the exact form of its old name, alone and followed by its
// extension, kept in one block of text; for an old name that is not UTF-8 but reads as GBK, also that
// reading, alone and with the extension. The exact form names one file only, so a key never matches
// two different names alike; the GBK reading is what the list shows and exports.
class ListKeys
{
public:
    explicit ListKeys(const FileTable &table)
    {
        m_keys.reserve(size_t(table.rowCount()));
        for (int row = 0; row < table.rowCount(); ++row) {
            const QByteArrayView name = table.cellView(ColOldName, row);
            const QByteArrayView extension = table.cellView(ColExtension, row);
            Key key{qsizetype(m_text.size()), 0, 0, -1};
            key.nameSize = appendExact(name);
            if (!extension.isEmpty()) {
                if (isAscii(extension)) { // the usual case: the name's form goes on unchanged
                    key.extendedSize = key.nameSize + appendExact(extension);
                } else {
                    key.extendedStart = qsizetype(m_text.size());
                    key.extendedSize = appendExact(name.toByteArray().append(extension));
                }
            }
            m_keys.push_back(key);
            if (!isValidUtf8(name))
                addReading(row, name, extension);
        }
    }

    QStringView name(int row) const
    {
        const Key &key = m_keys[size_t(row)];
        return QStringView(m_text.data() + key.start, key.nameSize);
    }

    // Empty when the row has no extension.
    QStringView nameWithExtension(int row) const
    {
        const Key &key = m_keys[size_t(row)];
        const qsizetype start = key.extendedStart >= 0 ? key.extendedStart : key.start;
        return QStringView(m_text.data() + start, key.extendedSize);
    }

    // The GBK reading of the row's old name, alone and with its extension; nothing when the name
    // is UTF-8 or no GBK.
    const std::pair<QString, QString> *reading(int row) const
    {
        const auto found = m_readings.constFind(row);
        return found == m_readings.cend() ? nullptr : &*found;
    }

private:
    struct Key {
        qsizetype start;
        qsizetype nameSize;
        qsizetype extendedSize;
        qsizetype extendedStart; // -1: the name's own text goes on with the extension
    };

    static bool isAscii(QByteArrayView bytes)
    {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    // Appends the exact form of bytes, returns its length.
    qsizetype appendExact(QByteArrayView bytes)
    {
        const qsizetype start = qsizetype(m_text.size());
        if (isValidUtf8(bytes) && !bytes.contains('\\') && std::none_of(bytes.begin(), bytes.end(), isControl)) {
            // The exact form is the text itself: decoded straight into the block.
            m_text.resize(size_t(start + bytes.size())); // UTF-8 never takes more UTF-16 units than bytes
            const QChar *end = m_utf8.appendToBuffer(m_text.data() + start, bytes);
            m_text.resize(size_t(end - m_text.data()));
        } else {
            const QString exact = exactName(bytes);
            m_text.insert(m_text.end(), exact.cbegin(), exact.cend());
        }
        return qsizetype(m_text.size()) - start;
    }

    static bool isControl(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || u == 0xC2 || u == 0xE2; // C2, E2 may start C1 or a separator
    }

    void addReading(int row, QByteArrayView name, QByteArrayView extension)
    {
        const std::optional<QString> reading = gbkReading(name);
        if (!reading)
            return;
        QString withExtension;
        if (!extension.isEmpty())
            withExtension = gbkReading(name.toByteArray().append(extension)).value_or(QString());
        m_readings.insert(row, {*reading, withExtension});
    }

    QStringDecoder m_utf8{QStringDecoder::Utf8};
    std::vector<QChar> m_text;
    std::vector<Key> m_keys;
    QHash<int, std::pair<QString, QString>> m_readings;
};

// The first of two sheet rows, either of which may be -1 for none.
int firstOf(int a, int b)
{
    if (a < 0 || b < 0)
        return std::max(a, b);
    return std::min(a, b);
}

// The sheet row a list row matches, or -1: the old name, and with withExtension also the old name
// with its extension, by exact form or by GBK reading, whichever sheet row comes first.
int matchingRow(const KeyTable &index, const KeyTable::Probe &plainProbe, const ListKeys &keys,
                int row, bool withExtension)
{
    int found = index.first(plainProbe);
    if (withExtension)
        found = firstOf(found, index.first(index.probe(keys.nameWithExtension(row))));
    if (const std::pair<QString, QString> *reading = keys.reading(row)) {
        found = firstOf(found, index.first(index.probe(reading->first)));
        if (withExtension)
            found = firstOf(found, index.first(index.probe(reading->second)));
    }
    return found;
}

// The rows a lookup left over, keyed under another rule, to count how many of them the sheet would
// match under it. They are usually few, so they are indexed rather than the sheet, whose column is
// then read once against every such rule.
class LeftOverRows
{
public:
    LeftOverRows(const ListKeys &keys, const std::vector<int> &rows, KeyRule rule, bool withExtension)
        : m_index(rows.size() * 2, rule)
        , m_hit(rows.size(), false)
    {
        for (size_t i = 0; i < rows.size(); ++i) {
            m_index.add(keys.name(rows[i]), int(i), false);
            if (withExtension)
                m_index.add(keys.nameWithExtension(rows[i]), int(i), false);
            if (const std::pair<QString, QString> *reading = keys.reading(rows[i])) {
                m_index.add(reading->first, int(i), false);
                if (withExtension)
                    m_index.add(reading->second, int(i), false);
            }
        }
    }

    void checkSheetKey(QStringView key)
    {
        m_index.find(m_index.probe(key), [this](int i) {
            m_hit[size_t(i)] = true;
            return true;
        });
    }

    int matchedCount() const { return int(std::count(m_hit.cbegin(), m_hit.cend(), true)); }

private:
    KeyTable m_index;
    std::vector<bool> m_hit;
};

// Adds to counts how many of the rows left unmatched each option that is off would have matched.
void addHints(LookupCounts &counts, const KeyTable &index, const ListKeys &keys,
              const std::vector<int> &unmatched, const workbook::Sheet &sheet, int oldNameColumn,
              LookupOptions options)
{
    if (unmatched.empty())
        return;
    const KeyRule rule{options.ignoreCase, options.trimBlanks, options.wellNames};
    std::optional<LeftOverRows> byCase, byBlanks, byWells;
    if (!options.ignoreCase)
        byCase.emplace(keys, unmatched, KeyRule{true, rule.trimBlanks, rule.wellNames}, options.keyWithExtension);
    if (!options.trimBlanks)
        byBlanks.emplace(keys, unmatched, KeyRule{rule.ignoreCase, true, rule.wellNames}, options.keyWithExtension);
    if (!options.wellNames)
        byWells.emplace(keys, unmatched, KeyRule{rule.ignoreCase, rule.trimBlanks, true}, options.keyWithExtension);
    for (size_t row = 0; (byCase || byBlanks || byWells) && row < sheet.rows.size(); ++row) {
        const QStringView key = cellOf(sheet, row, oldNameColumn);
        for (std::optional<LeftOverRows> *hint : {&byCase, &byBlanks, &byWells}) {
            if (*hint)
                (*hint)->checkSheetKey(key);
        }
    }
    counts.moreIgnoringCase = byCase ? byCase->matchedCount() : 0;
    counts.moreTrimmingBlanks = byBlanks ? byBlanks->matchedCount() : 0;
    counts.moreWithWellNames = byWells ? byWells->matchedCount() : 0;
    if (!options.keyWithExtension) { // the index at hand answers this one
        counts.moreWithExtension = int(std::count_if(unmatched.cbegin(), unmatched.cend(), [&](int row) {
            return matchingRow(index, index.probe(keys.name(row)), keys, row, true) >= 0;
        }));
    }
}

} // namespace

LookupCounts applyCorrespondence(FileTable &table, const workbook::Sheet &sheet, int oldNameColumn,
                                 int newNameColumn, LookupOptions options)
{
    const KeyRule rule{options.ignoreCase, options.trimBlanks, options.wellNames};
    const KeyTable index = sheetIndex(sheet, oldNameColumn, rule);
    const ListKeys keys(table);
    const int rowCount = table.rowCount();
    std::vector<KeyTable::Probe> probes(size_t(rowCount), KeyTable::Probe{});
    for (int row = 0; row < rowCount; ++row)
        probes[size_t(row)] = index.probe(keys.name(row));

    LookupCounts counts;
    counts.sheetRowOf.assign(size_t(rowCount), -1);
    std::vector<int> unmatched;
    constexpr int slotsAhead = 16, textsAhead = 8;
    for (int row = 0; row < rowCount; ++row) {
        if (row + slotsAhead < rowCount)
            index.prefetchSlot(probes[size_t(row + slotsAhead)]);
        if (row + textsAhead < rowCount)
            index.prefetchText(probes[size_t(row + textsAhead)]);
        const int sheetRow = matchingRow(index, probes[size_t(row)], keys, row,
                                         options.keyWithExtension);
        counts.sheetRowOf[size_t(row)] = sheetRow;
        if (sheetRow < 0) {
            unmatched.push_back(row);
            continue;
        }
        if (sheet.isFormulaWithoutResult({sheetRow + 1, newNameColumn}))
            continue;
        table.setCell(ColNewName, row, sheet.rows[size_t(sheetRow)].value(newNameColumn).toUtf8());
        ++counts.matched;
    }
    addHints(counts, index, keys, unmatched, sheet, oldNameColumn, options);
    return counts;
}

QString correspondenceSummary(const LookupCounts &counts)
{
    QString summary = QStringLiteral("使用对应表对应 %1 个文件").arg(counts.matched);
    const auto addHint = [&summary](int more, const QString &condition) {
        if (more > 0)
            summary += QStringLiteral("; 另有 %1 个在%2可对应").arg(more).arg(condition);
    };
    addHint(counts.moreIgnoringCase, QStringLiteral("忽略大小写后"));
    addHint(counts.moreTrimmingBlanks, QStringLiteral("忽略首尾空格后"));
    addHint(counts.moreWithExtension, QStringLiteral("原文件名含后缀时"));
    addHint(counts.moreWithWellNames, QStringLiteral("孔位号补零后"));
    return summary;
}

} // namespace zorvane
