#include "correspondence.h"

#include "list/displayname.h"
#include "lookupkey.h"

#include <QHash>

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

// The code point at i folded for comparing without letter case, moving i past it.
char32_t foldedPoint(QByteArrayView text, qsizetype &i)
{
    const char c = text[i];
    if (static_cast<unsigned char>(c) < 0x80) { // ASCII folds to its lower case
        ++i;
        return c >= 'A' && c <= 'Z' ? char32_t(c + ('a' - 'A')) : char32_t(c);
    }
    return QChar::toCaseFolded(nextPoint(text, i));
}

// The key's hash: of its bytes, or, when letter case is ignored, of its code points folded, so
// keys that compare equal under the rule hash alike.
quint32 keyHash(QByteArrayView key, bool ignoreCase)
{
    if (!ignoreCase)
        return quint32(qHash(key));
    quint64 hash = 14695981039346656037ULL; // FNV-1a
    for (qsizetype i = 0; i < key.size();)
        hash = (hash ^ foldedPoint(key, i)) * 1099511628211ULL;
    // FNV leaves the low bits, which pick the slot, poorly mixed for keys that differ in their
    // last digits only: finish with the avalanche step of MurmurHash3.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return quint32(hash);
}

bool equalIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (foldedPoint(a, i) != foldedPoint(b, j))
            return false;
    }
    return i == a.size() && j == b.size();
}

// Keys as a rule compares them, each with a value; an open-addressing table sized once. Keys are
// views whose text must outlive the table (the sheet's own cells, the list's names), so adding
// allocates nothing per key.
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
    void add(QByteArrayView key, int value, bool firstOnly)
    {
        QByteArray rewritten;
        key = comparedPart(key, m_rule, rewritten);
        if (!rewritten.isNull()) // kept for the view; moving a QByteArray leaves its bytes in place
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
        QByteArrayView key;
        quint32 hash = 0;
        QByteArray rewritten; // the key's text, where the rule rewrote it
    };

    Probe probe(QByteArrayView key) const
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
        const char *key = nullptr;
        qsizetype size = 0;
        quint32 hash = 0;
        int value = -1; // -1: empty
    };

    size_t mask() const { return m_slots.size() - 1; }

    bool matches(const Slot &slot, quint32 hash, QByteArrayView key) const
    {
        if (slot.hash != hash)
            return false;
        const QByteArrayView stored(slot.key, slot.size);
        return m_rule.ignoreCase ? equalIgnoringCase(stored, key) : stored == key;
    }

    KeyRule m_rule;
    std::vector<Slot> m_slots;
    std::vector<QByteArray> m_rewrittenKeys;
};

// The old-name column of a sheet: each key leads to the first sheet row from the top that holds it.
KeyTable sheetIndex(const workbook::Sheet &sheet, int column, KeyRule rule)
{
    // Sized by the keys present: a sparse sheet's empty rows take no room.
    size_t keys = 0;
    for (size_t row = 0; row < sheet.rows.size(); ++row)
        keys += sheet.rows.utf8Cell(row, column).isEmpty() ? 0 : 1;
    KeyTable index(keys, rule);
    for (size_t row = 0; row < sheet.rows.size(); ++row)
        index.add(sheet.rows.utf8Cell(row, column), int(row), true);
    return index;
}

// The keys of every row of the list, as UTF-8: the exact form of its old name, alone and followed
// by its extension; for an old name that is not UTF-8 but reads as GBK, also that reading, alone and
// with the extension. The exact form names one file only, so a key never matches two different
// names alike; the GBK reading is what the list shows and exports. Most names are their own exact
// form: their key is the list's own text, the rest is kept here in one block.
class ListKeys
{
public:
    explicit ListKeys(const FileTable &table)
    {
        std::vector<Span> names, extended;
        names.reserve(size_t(table.rowCount()));
        extended.reserve(size_t(table.rowCount()));
        qsizetype textSize = 0;
        for (int row = 0; row < table.rowCount(); ++row)
            textSize += table.cellView(ColOldName, row).size() + table.cellView(ColExtension, row).size();
        m_text.reserve(textSize + textSize / 8);
        for (int row = 0; row < table.rowCount(); ++row) {
            const QByteArrayView name = table.cellView(ColOldName, row);
            const QByteArrayView extension = table.cellView(ColExtension, row);
            const bool plain = isPlainAscii(name);
            names.push_back(plain || isOwnExactForm(name) ? Span{name.data(), 0, name.size()} : appendExact(name));
            if (extension.isEmpty())
                extended.push_back({});
            else if (isAscii(extension)) // the usual case: the name's form goes on unchanged
                extended.push_back(appendExtended(names.back(), extension));
            else
                extended.push_back(appendExact(name.toByteArray().append(extension)));
            if (!plain && !isValidUtf8(name))
                addReading(row, name, extension);
        }
        m_names = viewsOf(names);
        m_extended = viewsOf(extended);
    }

    QByteArrayView name(int row) const { return m_names[size_t(row)]; }

    // Empty when the row has no extension.
    QByteArrayView nameWithExtension(int row) const { return m_extended[size_t(row)]; }

    // The GBK reading of the row's old name, alone and with its extension; nothing when the name
    // is UTF-8 or no GBK.
    const std::pair<QByteArray, QByteArray> *reading(int row) const
    {
        const auto found = m_readings.constFind(row);
        return found == m_readings.cend() ? nullptr : &*found;
    }

private:
    // A key's text: in the list (text set) or at start in the block, which may still move.
    struct Span {
        const char *text = nullptr;
        qsizetype start = 0;
        qsizetype size = 0;
    };

    std::vector<QByteArrayView> viewsOf(const std::vector<Span> &spans) const
    {
        std::vector<QByteArrayView> views;
        views.reserve(spans.size());
        for (const Span &span : spans)
            views.emplace_back(span.text ? span.text : m_text.constData() + span.start, span.size);
        return views;
    }

    QByteArrayView textOf(const Span &span) const
    {
        return QByteArrayView(span.text ? span.text : m_text.constData() + span.start, span.size);
    }

    static bool isAscii(QByteArrayView bytes)
    {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    // ASCII without control characters and backslashes: its own exact form, and UTF-8.
    static bool isPlainAscii(QByteArrayView bytes)
    {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= ' ' && c < 0x7F && c != '\\'; });
    }

    static bool isControl(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || u == 0xC2 || u == 0xE2; // C2, E2 may start C1 or a separator
    }

    // Whether the exact form of bytes is the text itself (displayname.h): UTF-8 without escapes.
    static bool isOwnExactForm(QByteArrayView bytes)
    {
        return isValidUtf8(bytes) && !bytes.contains('\\') && std::none_of(bytes.begin(), bytes.end(), isControl);
    }

    // Appends the exact form of bytes to the block.
    Span appendExact(QByteArrayView bytes)
    {
        const qsizetype start = m_text.size();
        if (isPlainAscii(bytes) || isOwnExactForm(bytes))
            m_text.append(bytes);
        else
            m_text.append(exactName(bytes).toUtf8());
        return {nullptr, start, m_text.size() - start};
    }

    // Appends the name's key followed by the exact form of its ASCII extension.
    Span appendExtended(const Span &name, QByteArrayView extension)
    {
        const qsizetype start = m_text.size();
        if (name.text)
            m_text.append(textOf(name));
        else // the block may move as it grows: its own text is copied out first
            m_text.append(textOf(name).toByteArray());
        const Span tail = appendExact(extension);
        return {nullptr, start, name.size + tail.size};
    }

    void addReading(int row, QByteArrayView name, QByteArrayView extension)
    {
        const std::optional<QString> reading = gbkReading(name);
        if (!reading)
            return;
        QByteArray withExtension;
        if (!extension.isEmpty())
            withExtension = gbkReading(name.toByteArray().append(extension)).value_or(QString()).toUtf8();
        m_readings.insert(row, {reading->toUtf8(), withExtension});
    }

    QByteArray m_text;
    std::vector<QByteArrayView> m_names;
    std::vector<QByteArrayView> m_extended;
    QHash<int, std::pair<QByteArray, QByteArray>> m_readings;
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
    if (const std::pair<QByteArray, QByteArray> *reading = keys.reading(row)) {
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
            add(keys.name(rows[i]), int(i));
            if (withExtension)
                add(keys.nameWithExtension(rows[i]), int(i));
            if (const std::pair<QByteArray, QByteArray> *reading = keys.reading(rows[i])) {
                add(reading->first, int(i));
                if (withExtension)
                    add(reading->second, int(i));
            }
        }
    }

    // Whether any of the rows' keys has blanks at its ends.
    bool anyKeyWithEndBlanks() const { return m_anyKeyWithEndBlanks; }

    // Marks the rows that the sheet's keys match. The searches run ahead of one another, as the
    // lookup's own do.
    void checkSheetKeys(const std::vector<QByteArrayView> &sheetKeys)
    {
        std::vector<KeyTable::Probe> probes;
        probes.reserve(sheetKeys.size());
        for (const QByteArrayView key : sheetKeys)
            probes.push_back(m_index.probe(key));
        constexpr size_t slotsAhead = 16, textsAhead = 8;
        for (size_t i = 0; i < probes.size(); ++i) {
            if (i + slotsAhead < probes.size())
                m_index.prefetchSlot(probes[i + slotsAhead]);
            if (i + textsAhead < probes.size())
                m_index.prefetchText(probes[i + textsAhead]);
            m_index.find(probes[i], [this](int row) {
                m_hit[size_t(row)] = true;
                return true;
            });
        }
    }

    int matchedCount() const { return int(std::count(m_hit.cbegin(), m_hit.cend(), true)); }

private:
    void add(QByteArrayView key, int row)
    {
        m_anyKeyWithEndBlanks = m_anyKeyWithEndBlanks || trimmedKey(key).size() != key.size();
        m_index.add(key, row, false);
    }

    KeyTable m_index;
    std::vector<bool> m_hit;
    bool m_anyKeyWithEndBlanks = false;
};

// Adds to counts how many of the rows left unmatched each option that is off would have matched.
void addHints(LookupCounts &counts, const KeyTable &index, const ListKeys &keys,
              const std::vector<int> &unmatched, const workbook::Sheet &sheet, int oldNameColumn,
              LookupOptions options)
{
    if (unmatched.empty())
        return;
    std::optional<LeftOverRows> byCase, byBlanks, byWells;
    if (!options.ignoreCase)
        byCase.emplace(keys, unmatched, KeyRule{true, options.trimBlanks, options.wellNames}, options.keyWithExtension);
    if (!options.trimBlanks)
        byBlanks.emplace(keys, unmatched, KeyRule{options.ignoreCase, true, options.wellNames}, options.keyWithExtension);
    if (!options.wellNames)
        byWells.emplace(keys, unmatched, KeyRule{options.ignoreCase, options.trimBlanks, true}, options.keyWithExtension);
    std::vector<QByteArrayView> sheetKeys(sheet.rows.size());
    for (size_t row = 0; row < sheetKeys.size(); ++row)
        sheetKeys[row] = sheet.rows.utf8Cell(row, oldNameColumn);
    if (byCase)
        byCase->checkSheetKeys(sheetKeys);
    if (byWells)
        byWells->checkSheetKeys(sheetKeys);
    if (byBlanks) {
        // These rows matched nothing by the lookup's rule, which differs from this one by trimming
        // only: unless a row's key has blanks at its ends, only sheet keys with blanks can match.
        if (!byBlanks->anyKeyWithEndBlanks())
            std::erase_if(sheetKeys, [](QByteArrayView key) { return trimmedKey(key).size() == key.size(); });
        byBlanks->checkSheetKeys(sheetKeys);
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

// A list row and the sheet row whose new name it takes.
struct Match {
    int row;
    int sheetRow;
};

// Writes the new names of the matches into the list. The list's order is not the sheet's: the
// cells, gathered first in the sheet's order, are asked for ahead of time.
void writeNewNames(FileTable &table, const workbook::Sheet &sheet, int newNameColumn, const std::vector<Match> &matches)
{
    std::vector<QByteArrayView> newNames(sheet.rows.size());
    for (size_t row = 0; row < newNames.size(); ++row)
        newNames[row] = sheet.rows.utf8Cell(row, newNameColumn);
    constexpr size_t cellsAhead = 16, textsAhead = 8;
    for (size_t i = 0; i < matches.size(); ++i) {
        if (i + cellsAhead < matches.size())
            __builtin_prefetch(&newNames[size_t(matches[i + cellsAhead].sheetRow)]);
        if (i + textsAhead < matches.size())
            __builtin_prefetch(newNames[size_t(matches[i + textsAhead].sheetRow)].data());
        table.setCell(ColNewName, matches[i].row, newNames[size_t(matches[i].sheetRow)].toByteArray());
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
    std::vector<Match> matches;
    matches.reserve(size_t(rowCount));
    constexpr int slotsAhead = 16, textsAhead = 8;
    for (int row = 0; row < rowCount; ++row) {
        if (row + slotsAhead < rowCount)
            index.prefetchSlot(probes[size_t(row + slotsAhead)]);
        if (row + textsAhead < rowCount)
            index.prefetchText(probes[size_t(row + textsAhead)]);
        const int sheetRow = matchingRow(index, probes[size_t(row)], keys, row,
                                         options.keyWithExtension);
        counts.sheetRowOf[size_t(row)] = sheetRow;
        if (sheetRow < 0)
            unmatched.push_back(row);
        else if (!sheet.isFormulaWithoutResult({sheetRow + 1, newNameColumn}))
            matches.push_back({row, sheetRow});
    }
    writeNewNames(table, sheet, newNameColumn, matches);
    counts.matched = int(matches.size());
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
