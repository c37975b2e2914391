#include "sorting.h"

#include "displayname.h"
#include "filetablemodel.h"

#include <QDateTime>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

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

// In the order the classes sort among each other; Unknown marks a key not computed yet.
enum class CellClass : quint8 { Empty, Numeric, Date, Text, Unknown };

// Bytes of a text held in its key; longer texts that agree on them compare the rest in the table.
constexpr qint32 inlineBytes = 16;

// A cell reduced to what its comparison needs, so that comparing two cells mostly reads nothing but
// the two keys and never allocates. high and low order the values of one class as unsigned
// integers: a number or date made order-preserving in high, or a text's first 16 compared bytes read
// big-endian. 24 bytes, the row included, keep the sort's memory traffic low.
struct CellKey {
    static constexpr quint32 convertedBit = quint32(1) << 23;
    static constexpr quint32 sizeCap = convertedBit - 1;

    quint64 high = 0;
    quint64 low = 0;
    // The class; whether a text compares by its GB18030 bytes rather than its own; and the length
    // of the compared bytes, capped.
    quint32 classAndSize = quint32(CellClass::Unknown) << 24;
    qint32 row = 0; // the row of a key in the sort column

    CellClass cellClass() const { return CellClass(classAndSize >> 24); }
    bool converted() const { return classAndSize & convertedBit; }
    // Exact up to the cap, which lies far beyond the inline bytes.
    qint32 size() const { return qint32(classAndSize & sizeCap); }
    void set(CellClass cellClass, qsizetype size = 0, bool converted = false)
    {
        classAndSize = quint32(cellClass) << 24 | (converted ? convertedBit : 0)
                | quint32(std::min<qsizetype>(size, sizeCap));
    }
};

// Texts compare by their bytes in GB18030, the Chinese code page whose order of Chinese characters
// (pinyin for the common ones) users of the program expect. The two-byte codes agree with GBK, so a
// name that is not UTF-8 (GBK bytes from an archive made on Windows) compares by its own bytes and
// falls in line with converted ones. ASCII is the same in both.
class Gb18030Bytes
{
public:
    static const Gb18030Bytes &instance()
    {
        static const Gb18030Bytes table;
        return table;
    }

    // Appends the GB18030 bytes of well-formed UTF-8.
    void append(QByteArrayView utf8, QVarLengthArray<char, 64> &out) const
    {
        const auto *data = reinterpret_cast<const quint8 *>(utf8.data());
        const qsizetype size = utf8.size();
        for (qsizetype i = 0; i < size;) {
            const quint8 lead = data[i];
            if (lead < 0x80) {
                out.append(char(lead));
                ++i;
                continue;
            }
            const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            char32_t point = lead & (0x7F >> length);
            for (int k = 1; k < length && i + k < size; ++k)
                point = point << 6 | (data[i + k] & 0x3F);
            i += length;
            appendCodePoint(point, out);
        }
    }

private:
    Gb18030Bytes()
        : m_bmp(0x10000)
    {
        // One encoder call over the whole Basic Multilingual Plane (surrogates aside), cut up after.
        QString all;
        all.reserve(0x10000);
        for (char32_t point = 0x80; point < 0x10000; ++point) {
            if (point < 0xD800 || point > 0xDFFF)
                all.append(QChar(char16_t(point)));
        }
        QStringEncoder encoder("GB18030", QStringEncoder::Flag::Stateless);
        const QByteArray encoded = encoder.isValid() ? QByteArray(encoder.encode(all)) : QByteArray();
        const auto *bytes = reinterpret_cast<const quint8 *>(encoded.constData());
        qsizetype at = 0;
        for (const QChar c : std::as_const(all)) {
            const qsizetype length = codeLength(encoded, at);
            Code &code = m_bmp[c.unicode()];
            code.length = quint8(length);
            for (qsizetype k = 0; k < length; ++k)
                code.bytes[k] = bytes[at + k];
            at += length;
        }
    }

    // The length of the GB18030 code at `at`: one byte for ASCII, four when the second byte is a
    // digit, else two; 0 past the end (a missing encoder leaves every code empty).
    static qsizetype codeLength(const QByteArray &encoded, qsizetype at)
    {
        if (at >= encoded.size())
            return 0;
        if (quint8(encoded[at]) < 0x80)
            return 1;
        if (at + 1 < encoded.size() && encoded[at + 1] >= '0' && encoded[at + 1] <= '9')
            return std::min<qsizetype>(4, encoded.size() - at);
        return std::min<qsizetype>(2, encoded.size() - at);
    }

    void appendCodePoint(char32_t point, QVarLengthArray<char, 64> &out) const
    {
        if (point < 0x10000) {
            const Code &code = m_bmp[point];
            out.append(reinterpret_cast<const char *>(code.bytes), code.length);
            return;
        }
        // Beyond the plane GB18030 counts four-byte codes on from 90 30 81 30.
        quint32 linear = quint32(point) - 0x10000;
        char code[4];
        code[3] = char(0x30 + linear % 10);
        linear /= 10;
        code[2] = char(0x81 + linear % 126);
        linear /= 126;
        code[1] = char(0x30 + linear % 10);
        code[0] = char(0x90 + linear / 10);
        out.append(code, 4);
    }

    struct Code {
        quint8 bytes[4] = {};
        quint8 length = 0;
    };
    std::vector<Code> m_bmp;
};

bool isAscii(QByteArrayView text)
{
    for (const char c : text) {
        if (quint8(c) >= 0x80)
            return false;
    }
    return true;
}

// Whether a text compares by its GB18030 bytes: it is UTF-8 beyond ASCII.
bool comparesConverted(QByteArrayView text)
{
    return !isAscii(text) && isValidUtf8(text);
}

// The bytes a text compares by: its own, or its GB18030 bytes held in buffer.
QByteArrayView comparedBytes(QByteArrayView text, bool converted, QVarLengthArray<char, 64> &buffer)
{
    if (!converted)
        return text;
    buffer.clear();
    Gb18030Bytes::instance().append(text, buffer);
    return QByteArrayView(buffer.constData(), buffer.size());
}

int sign(qint64 value)
{
    return (value > 0) - (value < 0);
}

// Compares two keys. Two texts longer than the inline bytes that agree on those compare equal
// here; tailsDecide tells when their remaining bytes must be compared.
int compareKeys(const CellKey &a, const CellKey &b)
{
    if (a.cellClass() != b.cellClass())
        return a.cellClass() < b.cellClass() ? -1 : 1;
    if (a.high != b.high)
        return a.high < b.high ? -1 : 1;
    if (a.low != b.low)
        return a.low < b.low ? -1 : 1;
    if (a.cellClass() != CellClass::Text || (a.size() > inlineBytes && b.size() > inlineBytes))
        return 0;
    return sign(qint64(a.size()) - b.size()); // the one that is a prefix of the other comes first
}

bool tailsDecide(const CellKey &a, const CellKey &b)
{
    return a.cellClass() == CellClass::Text && a.size() > inlineBytes && b.size() > inlineBytes;
}

// Two texts that agree on their inline bytes: the rest byte by byte, then the shorter first.
int compareTails(QByteArrayView a, QByteArrayView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    if (const int byBytes = std::memcmp(a.data() + inlineBytes, b.data() + inlineBytes,
                                        size_t(common - inlineBytes)))
        return byBytes;
    return sign(a.size() - b.size());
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

// Bytes from..from+7 of a text as a big-endian integer, zeros past its end.
quint64 bigEndianBytes(QByteArrayView text, qsizetype from)
{
    quint64 bytes = 0;
    for (qsizetype i = from; i < from + 8; ++i)
        bytes = (bytes << 8) | (i < text.size() ? quint8(text[i]) : 0);
    return bytes;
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

    CellKey key(QByteArrayView text) const
    {
        CellKey k;
        if (text.isEmpty())
            k.set(CellClass::Empty);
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

    Piece pieceAt(QByteArrayView text, qsizetype at, qsizetype *length) const
    {
        *length = 1;
        const char c = text[at];
        if (isDigit(c))
            return Piece::Digit;
        if (c == '-')
            return Piece::Minus;
        const QByteArrayView rest = text.sliced(at);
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

    bool isNumeric(QByteArrayView text) const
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

    void setNumber(CellKey &k, QByteArrayView text) const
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
        k.set(CellClass::Numeric);
        k.high = orderedBits(value);
    }

    // The first '/' is the second or third character (not byte) and has digits on both sides.
    static bool looksLikeDate(QByteArrayView text)
    {
        const qsizetype slash = text.indexOf('/');
        if (slash < 1 || slash + 1 >= text.size() || !isDigit(text[slash - 1])
            || !isDigit(text[slash + 1]))
            return false;
        int characters = 0;
        for (qsizetype i = 0; i < slash; ++i)
            characters += (quint8(text[i]) & 0xC0) != 0x80; // UTF-8 continuation bytes don't start one
        return characters == 1 || characters == 2;
    }

    void setDate(CellKey &k, QByteArrayView text) const
    {
        static const qint64 dayZero = QDate(1899, 12, 30).toJulianDay();
        const qint64 msPerDay = 24 * 60 * 60 * 1000;
        const QString s = QString::fromUtf8(text.data(), text.size());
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
        k.set(CellClass::Date);
        k.high = orderedBits(value);
    }

    static void setText(CellKey &k, QByteArrayView text)
    {
        const bool converted = comparesConverted(text);
        QVarLengthArray<char, 64> buffer;
        const QByteArrayView bytes = comparedBytes(text, converted, buffer);
        k.set(CellClass::Text, bytes.size(), converted);
        k.high = bigEndianBytes(bytes, 0);
        k.low = bigEndianBytes(bytes, 8);
    }

    QLocale m_locale;
    QByteArray m_group;
    QByteArray m_decimal;
    QString m_dateFormat;
    QString m_dateTimeFormat;
};

// The keys of one column's cells, each computed the first time it is asked for.
class ColumnKeys
{
public:
    ColumnKeys(const FileTable &table, int column, const CellClassifier &classifier)
        : m_table(table)
        , m_column(column)
        , m_classifier(classifier)
    {
    }

    CellKey keyOfCell(int row) const
    {
        // Column 1's numbers are made on request; they never class as texts, so tails never read
        // them from the table.
        if (m_column == ColNumber)
            return m_classifier.key(m_table.cell(m_column, row));
        return m_classifier.key(m_table.cellView(m_column, row));
    }

    // Compares the cells of two rows with the given keys.
    int compare(const CellKey &a, const CellKey &b, int rowA, int rowB) const
    {
        const int byKeys = compareKeys(a, b);
        if (byKeys || !tailsDecide(a, b))
            return byKeys;
        QVarLengthArray<char, 64> bufferA, bufferB;
        return compareTails(comparedBytes(m_table.cellView(m_column, rowA), a.converted(), bufferA),
                            comparedBytes(m_table.cellView(m_column, rowB), b.converted(), bufferB));
    }

    int compare(int rowA, int rowB)
    {
        return compare(key(rowA), key(rowB), rowA, rowB);
    }

private:
    const CellKey &key(int row)
    {
        if (m_keys.empty())
            m_keys.resize(size_t(m_table.rowCount()));
        CellKey &k = m_keys[size_t(row)];
        if (k.cellClass() == CellClass::Unknown)
            k = keyOfCell(row);
        return k;
    }

    const FileTable &m_table;
    int m_column;
    const CellClassifier &m_classifier;
    std::vector<CellKey> m_keys;
};

// Compares rows on the columns right of the sort column, the first time a column is needed.
class TieBreaker
{
public:
    TieBreaker(const FileTable &table, int sortColumn, const CellClassifier &classifier)
    {
        m_columns.reserve(ColumnCount);
        for (int column = sortColumn + 1; column < ColumnCount; ++column)
            m_columns.emplace_back(table, column, classifier);
    }

    int compare(int rowA, int rowB)
    {
        for (ColumnKeys &column : m_columns) {
            if (const int byColumn = column.compare(rowA, rowB))
                return byColumn;
        }
        return 0;
    }

private:
    std::vector<ColumnKeys> m_columns;
};

// Orders keys by class, then by high, keeping the order of equal ones: a radix sort, least
// significant byte first, over the 8 bytes of high and the class. Bytes on which all keys agree
// are skipped. Descending inverts every byte.
void radixSortByClassAndHigh(std::vector<CellKey> &keys, bool descending)
{
    const int passes = 9; // 8 bytes of high, then the class
    const quint8 invert = descending ? 0xFF : 0;
    const auto digit = [invert](const CellKey &k, int pass) {
        return quint8((pass < 8 ? quint8(k.high >> (8 * pass)) : quint8(k.cellClass())) ^ invert);
    };
    std::vector<std::array<size_t, 256>> counts(passes);
    for (const CellKey &k : keys)
        for (int pass = 0; pass < passes; ++pass)
            ++counts[size_t(pass)][digit(k, pass)];

    std::vector<CellKey> moved(keys.size());
    for (int pass = 0; pass < passes; ++pass) {
        std::array<size_t, 256> &count = counts[size_t(pass)];
        if (std::find(count.begin(), count.end(), keys.size()) != count.end())
            continue; // every key has the same byte here
        size_t start = 0;
        for (size_t &c : count)
            start += std::exchange(c, start);
        for (const CellKey &k : keys)
            moved[count[digit(k, pass)]++] = k;
        keys.swap(moved);
    }
}

} // namespace

std::vector<int> sortedOrder(const FileTable &table, int column, Qt::SortOrder direction,
                             const QLocale &locale)
{
    const CellClassifier classifier(locale);
    const ColumnKeys sortColumn(table, column, classifier);
    // The sort column's keys are sorted as values, so that most comparisons read nothing else.
    std::vector<CellKey> entries(size_t(table.rowCount()));
    for (size_t row = 0; row < entries.size(); ++row) {
        entries[row] = sortColumn.keyOfCell(int(row));
        entries[row].row = qint32(row);
    }

    TieBreaker ties(table, column, classifier);
    const auto compareRows = [&](const CellKey &a, const CellKey &b) {
        if (const int byColumn = sortColumn.compare(a, b, a.row, b.row))
            return byColumn;
        return ties.compare(a.row, b.row);
    };
    const bool ascending = direction == Qt::AscendingOrder;
    // Most keys differ in class or high; only runs that agree on both need comparing in full.
    radixSortByClassAndHigh(entries, !ascending);
    for (auto run = entries.begin(); run != entries.end();) {
        const auto runEnd = std::find_if(run + 1, entries.end(), [&run](const CellKey &k) {
            return k.high != run->high || k.cellClass() != run->cellClass();
        });
        if (runEnd - run > 1)
            std::stable_sort(run, runEnd, [&](const CellKey &a, const CellKey &b) {
                const int byRows = compareRows(a, b);
                return ascending ? byRows < 0 : byRows > 0;
            });
        run = runEnd;
    }

    std::vector<int> order(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        order[i] = entries[i].row;
    return order;
}

bool canSortRows(const FileTable &table)
{
    return table.rowCount() >= 2;
}

bool sortByHeaderClick(FileTableModel &model, SortState &state, int column, const QLocale &locale,
                       const SortRunner &runner)
{
    if (!canSortRows(model.table()))
        return false;
    SortState next = state;
    next.choose(column);
    // The rows are reordered in a copy, so the runner's thread does that too; the model only swaps.
    FileTable sorted;
    const auto sortRows = [&] {
        // The sort keys are let go of before the copy is made.
        const std::vector<int> order = sortedOrder(model.table(), next.column(), next.direction(), locale);
        sorted = model.table().reordered(order);
    };
    if (!runner)
        sortRows();
    else if (!runner(sortRows))
        return false;
    state = next;
    model.takeSortedTable(std::move(sorted));
    return true;
}

} // namespace zorvane
