#include "datenaming.h"

#include "apply/companions.h"
#include "list/sorting.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <set>

namespace zorvane {

namespace {

// The pattern's date parts, longest first so that "yyyy" is not read as two "yy".
const char *const patternFields[] = {"yyyy", "yy", "MM", "M", "dd", "d", "HH", "H", "mm", "ss"};

QString fieldText(QLatin1StringView field, const QDateTime &wall)
{
    const QDate date = wall.date();
    const QTime time = wall.time();
    const auto padded = [](int value, int width) { return QString::number(value).rightJustified(width, u'0'); };
    if (field == QLatin1String("yyyy"))
        return padded(date.year(), 4);
    if (field == QLatin1String("yy"))
        return padded(date.year() % 100, 2);
    if (field == QLatin1String("MM"))
        return padded(date.month(), 2);
    if (field == QLatin1String("M"))
        return QString::number(date.month());
    if (field == QLatin1String("dd"))
        return padded(date.day(), 2);
    if (field == QLatin1String("d"))
        return QString::number(date.day());
    if (field == QLatin1String("HH"))
        return padded(time.hour(), 2);
    if (field == QLatin1String("H"))
        return QString::number(time.hour());
    if (field == QLatin1String("mm"))
        return padded(time.minute(), 2);
    return padded(time.second(), 2);
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Where the run of ASCII letters starting at `at` ends (at itself when there is none).
qsizetype endOfWord(const QString &pattern, qsizetype at)
{
    while (at < pattern.size() && isAsciiLetter(pattern[at]))
        ++at;
    return at;
}

// The date fields a word of letters is made of, longest first; nothing when it holds other letters.
// A word is replaced whole or kept whole, so "IMG" or "photo" stay as they are.
std::optional<QList<QLatin1StringView>> fieldsOf(QStringView word)
{
    QList<QLatin1StringView> fields;
    while (!word.isEmpty()) {
        const char *const *match = std::find_if(std::begin(patternFields), std::end(patternFields), [word](const char *field) {
            return word.startsWith(QLatin1StringView(field));
        });
        if (match == std::end(patternFields))
            return std::nullopt;
        fields.append(QLatin1StringView(*match));
        word = word.mid(qsizetype(qstrlen(*match)));
    }
    return fields;
}

bool appliesTo(const DateReading &reading, const DateNamingOptions &options)
{
    return options.model.isEmpty() || reading.model == options.model;
}

// Each row's rank among the rows sorted by old name, as the list sorts that column.
std::vector<int> oldNameRanks(const FileTable &table)
{
    const std::vector<int> order = sortedOrder(table, ColOldName, Qt::AscendingOrder);
    std::vector<int> rank(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        rank[size_t(order[i])] = int(i);
    return rank;
}

// Gives "_1", "_2", ... to the rows (all with the same name) after the first in shooting order.
void numberBurst(FileTable &table, std::vector<int> &rows, const std::vector<NamingDate> &dates,
                 const std::vector<int> &rank)
{
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        return std::tie(*dates[size_t(a)].time, rank[size_t(a)]) < std::tie(*dates[size_t(b)].time, rank[size_t(b)]);
    });
    for (size_t i = 1; i < rows.size(); ++i)
        table.setCell(ColNewName, rows[i], table.cell(ColNewName, rows[i]) + '_' + QByteArray::number(qulonglong(i)));
}

// Rows whose new names would be the same file: same folder, name and extension (what a listed
// sidecar keeps of its file's name after the new name, tails, counted with the extension).
void numberBursts(FileTable &table, const std::vector<NamingDate> &dates, const std::vector<QByteArray> &tails,
                  const CancelFlag *cancel)
{
    QHash<QByteArray, std::vector<int>> groups;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (row % 1024 == 0)
            throwIfCancelled(cancel);
        if (!dates[size_t(row)].time)
            continue;
        const QByteArray key = table.cell(ColFolder, row) + '\0' + table.cell(ColNewName, row) + '\0'
                               + tails[size_t(row)] + table.cell(ColExtension, row);
        groups[key].push_back(row);
    }
    std::vector<int> rank;
    for (std::vector<int> &rows : groups) {
        if (rows.size() < 2)
            continue;
        if (rank.empty())
            rank = oldNameRanks(table);
        numberBurst(table, rows, dates, rank);
    }
}

// Dates this close are one shot: a phone writes a Live Photo's movie a moment after its still.
bool oneShot(const TakenTime &a, const TakenTime &b)
{
    constexpr qint64 apart = 3'000'000'000; // nanoseconds
    const qint64 difference = (a.seconds - b.seconds) * 1'000'000'000 + (a.nanoseconds - b.nanoseconds);
    return difference >= -apart && difference <= apart;
}

// A group's date is that of its first row dated from a picture, or else of its first dated row. Rows
// without a date of their own (sidecars, a stripped JPEG) take it, and so do rows whose own date is
// of the same shot; a row whose own date is another's keeps it: files of one stem from two devices
// are different photos.
void shareGroupDates(std::vector<NamingDate> &dates, const std::vector<int> &groups)
{
    QHash<int, size_t> dated; // group -> the row whose date it takes
    for (size_t row = 0; row < dates.size() && row < groups.size(); ++row) {
        if (!dates[row].time)
            continue;
        const auto found = dated.find(groups[row]);
        if (found == dated.end())
            dated.insert(groups[row], row);
        else if (dates[*found].source == NameSource::MovieHeader && dates[row].source != NameSource::MovieHeader)
            *found = row;
    }
    for (size_t row = 0; row < dates.size() && row < groups.size(); ++row) {
        const auto found = dated.constFind(groups[row]);
        if (found == dated.cend())
            continue;
        const NamingDate &group = dates[*found];
        if (!dates[row].time || oneShot(*dates[row].time, *group.time))
            dates[row] = group;
    }
}

} // namespace

std::optional<QString> datePatternProblem(const QString &pattern)
{
    if (pattern.isEmpty())
        return QStringLiteral("请输入命名格式");
    if (pattern.contains(u'/'))
        return QStringLiteral("命名格式中不能有字符 \"/\": 文件名不能包含它");
    if (pattern.contains(QChar(0)))
        return QStringLiteral("命名格式中不能有空字符: 文件名不能包含它");
    return std::nullopt;
}

std::optional<qint64> parseTimeShift(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == u"0" || trimmed == u"+0" || trimmed == u"-0")
        return 0;
    static const QRegularExpression shape(
            QStringLiteral("^([+-]?)\\s*(?:([0-9]{1,5})\\s+)?([0-9]{1,2}):([0-9]{2}):([0-9]{2})$"));
    const QRegularExpressionMatch match = shape.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 days = match.captured(2).toLongLong();
    const int hours = match.captured(3).toInt(), minutes = match.captured(4).toInt(),
              seconds = match.captured(5).toInt();
    if (hours > 23 || minutes > 59 || seconds > 59)
        return std::nullopt;
    const qint64 total = ((days * 24 + hours) * 60 + minutes) * 60 + seconds;
    return match.captured(1) == u"-" ? -total : total;
}

QString timeShiftHint()
{
    return QStringLiteral("时间调整的格式为 ±[天 ]时:分:秒, 例如 +1 02:00:00 或 -00:30:00");
}

QString formatDateName(const QString &pattern, const TakenTime &time)
{
    const QDateTime wall = time.wallClock();
    QString name;
    qsizetype at = 0;
    while (at < pattern.size()) {
        const qsizetype end = endOfWord(pattern, at);
        if (end == at) {
            name += pattern[at++];
            continue;
        }
        const QStringView word = QStringView(pattern).mid(at, end - at);
        const std::optional<QList<QLatin1StringView>> fields = fieldsOf(word);
        if (fields) {
            for (QLatin1StringView field : *fields)
                name += fieldText(field, wall);
        } else {
            name += word;
        }
        at = end;
    }
    return name;
}

NamingDate namingDate(const DateReading &reading, const DateNamingOptions &options)
{
    NamingDate date;
    if (reading.taken) {
        date = {reading.taken, reading.source};
    } else if (options.useModificationTime && reading.modified) {
        date = {reading.modified, NameSource::ModificationTime};
    }
    if (date.time && appliesTo(reading, options))
        date.time->seconds += options.shiftSeconds;
    return date;
}

DateNamingCounts nameRowsByDate(FileTable &table, const std::vector<DateReading> &readings,
                                const DateNamingOptions &options, const std::vector<int> *groups,
                                const CancelFlag *cancel)
{
    DateNamingCounts counts;
    std::vector<NamingDate> dates(size_t(table.rowCount()));
    for (int row = 0; row < table.rowCount() && size_t(row) < readings.size(); ++row)
        dates[size_t(row)] = namingDate(readings[size_t(row)], options);
    if (groups)
        shareGroupDates(dates, *groups);
    for (int row = 0; row < table.rowCount(); ++row) {
        if (row % 1024 == 0)
            throwIfCancelled(cancel);
        const NamingDate &date = dates[size_t(row)];
        table.setCell(ColNewName, row, date.time ? formatDateName(options.pattern, *date.time).toUtf8() : QByteArray());
        if (!date.time)
            ++counts.none;
        else if (date.source == NameSource::ModificationTime)
            ++counts.modified;
        else
            ++counts.taken;
    }
    std::vector<QByteArray> tails(size_t(table.rowCount()));
    for (int row = 0; groups && row < table.rowCount(); ++row)
        tails[size_t(row)] = groupTail(table, *groups, row);
    numberBursts(table, dates, tails, cancel);
    for (int row = 0; row < table.rowCount(); ++row) {
        if (!tails[size_t(row)].isEmpty() && dates[size_t(row)].time)
            table.setCell(ColNewName, row, table.cell(ColNewName, row) + tails[size_t(row)]);
        table.setNameSource(row, dates[size_t(row)].source);
    }
    return counts;
}

std::vector<int> dateTakenOrder(const FileTable &table, const std::vector<DateReading> &readings,
                                const DateNamingOptions &options)
{
    const std::vector<int> rank = oldNameRanks(table);
    std::vector<std::optional<TakenTime>> times(size_t(table.rowCount()));
    for (size_t row = 0; row < times.size() && row < readings.size(); ++row)
        times[row] = namingDate(readings[row], options).time;
    std::vector<int> order(times.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const std::optional<TakenTime> &ta = times[size_t(a)], &tb = times[size_t(b)];
        if (ta.has_value() != tb.has_value())
            return ta.has_value(); // dateless rows last
        if (ta && *ta != *tb)
            return *ta < *tb;
        return rank[size_t(a)] < rank[size_t(b)];
    });
    return order;
}

QString dateNamingSummary(const DateNamingCounts &counts)
{
    return QStringLiteral("拍摄时间 %1 个, 文件修改时间 %2 个, 无日期 %3 个")
            .arg(counts.taken)
            .arg(counts.modified)
            .arg(counts.none);
}

QByteArrayList cameraModels(const std::vector<DateReading> &readings)
{
    std::set<QByteArray> models;
    for (const DateReading &reading : readings) {
        if (!reading.model.isEmpty())
            models.insert(reading.model);
    }
    return QByteArrayList(models.begin(), models.end());
}

} // namespace zorvane
