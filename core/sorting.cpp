#include "sorting.h"

#include "filetablemodel.h"

#include <QDateTime>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace zorvane {

void SortState::choose(int column)
{
    if (column == m_column) {
        m_direction = m_direction == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        return;
    }
    m_column = column;
    m_direction = Qt::AscendingOrder;
}

namespace {

// In the order the classes sort among each other.
enum class CellClass : quint8 { Empty, Numeric, Date, Text };

// A cell reduced to what its comparison needs, so that comparing two cells touches no QByteArray
// and allocates nothing. The ordinal orders the values of one class as unsigned integers: the
// number or date made order-preserving, or a text's first 8 bytes read big-endian.
struct CellKey {
    quint64 ordinal = 0;
    const char *text = nullptr; // texts only: the whole text, kept alive by ColumnKeys
    qint32 size = 0;
    CellClass cellClass = CellClass::Empty;
};

int sign(qint64 value)
{
    return (value > 0) - (value < 0);
}

// Texts whose first 8 bytes are equal: the rest byte by byte, then the shorter first.
int compareTextTails(const CellKey &a, const CellKey &b)
{
    const qint32 common = std::min(a.size, b.size);
    if (common > 8) {
        if (const int byBytes = std::memcmp(a.text + 8, b.text + 8, size_t(common - 8)))
            return byBytes;
    }
    return sign(qint64(a.size) - b.size);
}

int compareKeys(const CellKey &a, const CellKey &b)
{
    if (a.cellClass != b.cellClass)
        return a.cellClass < b.cellClass ? -1 : 1;
    if (a.ordinal != b.ordinal)
        return a.ordinal < b.ordinal ? -1 : 1;
    return a.cellClass == CellClass::Text ? compareTextTails(a, b) : 0;
}

// Maps doubles to unsigned integers of the same order (-0 and 0 alike).
quint64 orderedBits(double value)
{
    const quint64 bits = std::bit_cast<quint64>(value == 0 ? 0.0 : value);
    const quint64 signBit = quint64(1) << 63;
    return (bits & signBit) ? ~bits : bits | signBit;
}

quint64 orderedBits(qint64 value)
{
    return quint64(value) ^ (quint64(1) << 63);
}

quint64 bigEndianPrefix(const char *text, qsizetype size)
{
    quint64 prefix = 0;
    for (int i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < size ? quint8(text[i]) : 0);
    return prefix;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Puts a cell into its class and computes its key; set up once per sort from the locale.
class CellClassifier
{
public:
    explicit CellClassifier(const QLocale &locale)
        : m_locale(locale)
        , m_group(locale.groupSeparator().toUtf8())
        , m_decimal(locale.decimalPoint().toUtf8())
        , m_dateFormat(locale.dateFormat(QLocale::ShortFormat))
        , m_dateTimeFormat(locale.dateTimeFormat(QLocale::ShortFormat))
    {
    }

    CellKey key(const QByteArray &text) const
    {
        CellKey k;
        k.text = text.constData();
        k.size = qint32(text.size());
        if (text.isEmpty())
            k.cellClass = CellClass::Empty;
        else if (isNumeric(text))
            setNumber(k, text);
        else if (looksLikeDate(text))
            setDate(k, text);
        else
            setText(k, text);
        return k;
    }

private:
    // What one position of a numeric text holds.
    enum class Piece { Digit, Minus, Group, Decimal, Other };

    Piece pieceAt(const QByteArray &text, qsizetype at, qsizetype *length) const
    {
        *length = 1;
        const char c = text[at];
        if (isDigit(c))
            return Piece::Digit;
        if (c == '-')
            return Piece::Minus;
        const QByteArrayView rest = QByteArrayView(text).sliced(at);
        if (!m_decimal.isEmpty() && rest.startsWith(m_decimal)) {
            *length = m_decimal.size();
            return Piece::Decimal;
        }
        if (!m_group.isEmpty() && rest.startsWith(m_group)) {
            *length = m_group.size();
            return Piece::Group;
        }
        return Piece::Other;
    }

    bool isNumeric(const QByteArray &text) const
    {
        int minus = 0, decimals = 0;
        qsizetype length = 1;
        for (qsizetype at = 0; at < text.size(); at += length) {
            switch (pieceAt(text, at, &length)) {
            case Piece::Minus:
                ++minus;
                break;
            case Piece::Decimal:
                ++decimals;
                break;
            case Piece::Other:
                return false;
            default:
                break;
            }
        }
        return minus <= 1 && decimals <= 1;
    }

    void setNumber(CellKey &k, const QByteArray &text) const
    {
        // The text without group separators and with '.' as the point, which from_chars reads
        // regardless of the C library's locale.
        QVarLengthArray<char, 64> plain;
        bool wholeDigits = true, nonZeroWhole = false;
        qsizetype length = 1;
        for (qsizetype at = 0; at < text.size(); at += length) {
            switch (pieceAt(text, at, &length)) {
            case Piece::Digit:
                plain.append(text[at]);
                nonZeroWhole = nonZeroWhole || (wholeDigits && text[at] != '0');
                break;
            case Piece::Minus:
                plain.append('-');
                break;
            case Piece::Decimal:
                plain.append('.');
                wholeDigits = false;
                break;
            default:
                break;
            }
        }
        double value = 0;
        const char *end = plain.data() + plain.size();
        const auto [stop, error] = std::from_chars(plain.data(), end, value);
        if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
            value = 0; // numeric-looking but not a number
        else if (error == std::errc::result_out_of_range) // far too many digits
            value = nonZeroWhole ? std::copysign(std::numeric_limits<double>::infinity(),
                                                 plain[0] == '-' ? -1.0 : 1.0)
                                 : 0.0;
        k.cellClass = CellClass::Numeric;
        k.ordinal = orderedBits(value);
    }

    // The first '/' is the second or third character (not byte) and has digits on both sides.
    static bool looksLikeDate(const QByteArray &text)
    {
        const qsizetype slash = text.indexOf('/');
        if (slash < 1 || slash + 1 >= text.size() || !isDigit(text[slash - 1]) || !isDigit(text[slash + 1]))
            return false;
        int characters = 0;
        for (qsizetype i = 0; i < slash; ++i)
            characters += (quint8(text[i]) & 0xC0) != 0x80; // UTF-8 continuation bytes don't start one
        return characters == 1 || characters == 2;
    }

    void setDate(CellKey &k, const QByteArray &text) const
    {
        static const qint64 dayZero = QDate(1899, 12, 30).toJulianDay();
        const qint64 msPerDay = 24 * 60 * 60 * 1000;
        const QString s = QString::fromUtf8(text);
        qint64 value = 0;
        const QDate date = m_locale.toDate(s, m_dateFormat);
        if (date.isValid()) {
            value = (date.toJulianDay() - dayZero) * msPerDay;
        } else {
            const QDateTime dateTime = m_locale.toDateTime(s, m_dateTimeFormat);
            if (dateTime.isValid())
                value = (dateTime.date().toJulianDay() - dayZero) * msPerDay
                        + dateTime.time().msecsSinceStartOfDay();
        }
        k.cellClass = CellClass::Date;
        k.ordinal = orderedBits(value);
    }

    static void setText(CellKey &k, const QByteArray &text)
    {
        k.cellClass = CellClass::Text;
        k.ordinal = bigEndianPrefix(text.constData(), text.size());
    }

    QLocale m_locale;
    QByteArray m_group;
    QByteArray m_decimal;
    QString m_dateFormat;
    QString m_dateTimeFormat;
};

// The keys of one column for every row, with the texts they point into.
struct ColumnKeys {
    std::vector<QByteArray> texts;
    std::vector<CellKey> keys;

    ColumnKeys(const FileTable &table, int column, const CellClassifier &classifier)
    {
        const size_t rows = size_t(table.rowCount());
        texts.reserve(rows);
        keys.reserve(rows);
        for (int row = 0; row < int(rows); ++row) {
            texts.push_back(table.cell(column, row));
            keys.push_back(classifier.key(texts.back()));
        }
    }
};

// Compares rows on the columns right of the sort column, computing a column's keys the first time
// two rows are equal on every column before it.
class TieBreaker
{
public:
    TieBreaker(const FileTable &table, int sortColumn, const CellClassifier &classifier)
        : m_table(table)
        , m_sortColumn(sortColumn)
        , m_classifier(classifier)
    {
    }

    int compare(int rowA, int rowB)
    {
        for (int column = m_sortColumn + 1; column < ColumnCount; ++column) {
            const std::vector<CellKey> &keys = keysOf(column);
            if (const int byColumn = compareKeys(keys[size_t(rowA)], keys[size_t(rowB)]))
                return byColumn;
        }
        return 0;
    }

private:
    const std::vector<CellKey> &keysOf(int column)
    {
        std::unique_ptr<ColumnKeys> &slot = m_columns[size_t(column)];
        if (!slot)
            slot = std::make_unique<ColumnKeys>(m_table, column, m_classifier);
        return slot->keys;
    }

    const FileTable &m_table;
    int m_sortColumn;
    const CellClassifier &m_classifier;
    std::array<std::unique_ptr<ColumnKeys>, ColumnCount> m_columns;
};

// A row with the key of its sort-column cell, sorted as one value so that most comparisons read
// nothing but the two entries.
struct SortEntry {
    CellKey key;
    qint32 row;
};

} // namespace

std::vector<int> sortedOrder(const FileTable &table, int column, Qt::SortOrder direction,
                             const QLocale &locale)
{
    const CellClassifier classifier(locale);
    ColumnKeys sortColumn(table, column, classifier);
    std::vector<SortEntry> entries(sortColumn.keys.size());
    for (size_t row = 0; row < entries.size(); ++row)
        entries[row] = {sortColumn.keys[row], qint32(row)};
    sortColumn.keys = {}; // only the texts are still needed

    TieBreaker ties(table, column, classifier);
    const auto compareRows = [&ties](const SortEntry &a, const SortEntry &b) {
        if (const int byKey = compareKeys(a.key, b.key))
            return byKey;
        return ties.compare(a.row, b.row);
    };
    if (direction == Qt::AscendingOrder)
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const SortEntry &a, const SortEntry &b) { return compareRows(a, b) < 0; });
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const SortEntry &a, const SortEntry &b) { return compareRows(a, b) > 0; });

    std::vector<int> order(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        order[i] = entries[i].row;
    return order;
}

bool canSortRows(const FileTable &table)
{
    return table.rowCount() >= 2;
}

bool sortByHeaderClick(FileTableModel &model, SortState &state, int column, const QLocale &locale)
{
    if (!canSortRows(model.table()))
        return false;
    state.choose(column);
    model.rowsReordered(sortedOrder(model.table(), state.column(), state.direction(), locale));
    return true;
}

} // namespace zorvane
