#include "correspondence.h"

#include "displayname.h"

#include <QHash>

#include <algorithm>
#include <optional>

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

namespace {

struct KeyRule {
    bool ignoreCase = false;
    bool trimBlanks = false;
};

// The key as rule compares it. QString::trimmed() takes every Unicode space, no-break spaces and
// the ideographic space included.
QString comparedKey(const QString &key, KeyRule rule)
{
    QString result = rule.trimBlanks ? key.trimmed() : key;
    return rule.ignoreCase ? result.toCaseFolded() : result;
}

// The old-name column of a sheet, keyed as a rule compares it; each key leads to the first sheet
// row from the top that holds it.
class KeyIndex
{
public:
    KeyIndex(const workbook::Sheet &sheet, int column, KeyRule rule)
        : m_rule(rule)
    {
        m_firstRow.reserve(qsizetype(sheet.rows.size()));
        // Walking up lets each higher row replace a lower one with the same key.
        for (int row = int(sheet.rows.size()) - 1; row >= 0; --row) {
            QString key = comparedKey(sheet.rows[size_t(row)].value(column), rule);
            if (!key.isEmpty())
                m_firstRow.insert(std::move(key), row);
        }
    }

    // The first sheet row for a key (not yet made comparable), or -1.
    int find(const QString &key) const
    {
        const QString compared = comparedKey(key, m_rule);
        return compared.isEmpty() ? -1 : m_firstRow.value(compared, -1);
    }

private:
    KeyRule m_rule;
    QHash<QString, int> m_firstRow;
};

// One row of the list as the lookup sees it.
struct ListKey {
    QString name;      // the old name as the list shows it
    QString extension; // with its dot, or empty
};

QString shownText(QByteArrayView bytes)
{
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    if (std::optional<QString> reading = gbkReading(bytes))
        return *reading;
    return displayText(bytes);
}

ListKey listKey(const FileTable &table, int row)
{
    return {shownText(table.cellView(ColOldName, row)), shownText(table.cellView(ColExtension, row))};
}

// The sheet row a list row matches, or -1: the old name, and with withExtension also the old name
// with its extension, whichever sheet row comes first.
int matchingRow(const KeyIndex &index, const ListKey &key, bool withExtension)
{
    const int plain = index.find(key.name);
    if (!withExtension || key.extension.isEmpty())
        return plain;
    const int extended = index.find(key.name + key.extension);
    if (plain < 0 || extended < 0)
        return std::max(plain, extended);
    return std::min(plain, extended);
}

// How many of the rows match under the given rule; an index for it is built only when asked.
int countMatches(const std::vector<ListKey> &keys, const workbook::Sheet &sheet, int oldNameColumn,
                 KeyRule rule, bool withExtension)
{
    if (keys.empty())
        return 0;
    const KeyIndex index(sheet, oldNameColumn, rule);
    return int(std::count_if(keys.cbegin(), keys.cend(), [&](const ListKey &key) {
        return matchingRow(index, key, withExtension) >= 0;
    }));
}

} // namespace

LookupCounts applyCorrespondence(FileTable &table, const workbook::Sheet &sheet, int oldNameColumn,
                                 int newNameColumn, LookupOptions options)
{
    const KeyRule rule{options.ignoreCase, options.trimBlanks};
    const KeyIndex index(sheet, oldNameColumn, rule);
    LookupCounts counts;
    std::vector<ListKey> unmatched;
    for (int row = 0; row < table.rowCount(); ++row) {
        ListKey key = listKey(table, row);
        const int sheetRow = matchingRow(index, key, options.keyWithExtension);
        if (sheetRow < 0) {
            unmatched.push_back(std::move(key));
            continue;
        }
        table.setCell(ColNewName, row, sheet.rows[size_t(sheetRow)].value(newNameColumn).toUtf8());
        ++counts.matched;
    }
    if (!options.ignoreCase)
        counts.moreIgnoringCase = countMatches(unmatched, sheet, oldNameColumn,
                                               {true, options.trimBlanks}, options.keyWithExtension);
    if (!options.trimBlanks)
        counts.moreTrimmingBlanks = countMatches(unmatched, sheet, oldNameColumn,
                                                 {options.ignoreCase, true}, options.keyWithExtension);
    if (!options.keyWithExtension && !unmatched.empty())
        counts.moreWithExtension = int(std::count_if(unmatched.cbegin(), unmatched.cend(),
                                                     [&](const ListKey &key) {
                                                         return matchingRow(index, key, true) >= 0;
                                                     }));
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
    return summary;
}

} // namespace zorvane
