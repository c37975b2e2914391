#include "displayname.h"

#include <cstring>

#include "text.h"

#include <QStringDecoder>

#include <algorithm>

namespace zorvane {

namespace {

// Length of the well-formed UTF-8 sequence starting at data[i], or 0 when there is none.
qsizetype utf8SequenceLength(const unsigned char *data, qsizetype i, qsizetype size)
{
    const unsigned char lead = data[i];
    if (lead < 0x80)
        return 1;
    qsizetype length;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    if (i + length > size || data[i + 1] < low || data[i + 1] > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k) {
        if ((data[i + k] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Where escapes were written into a text: start and length of each, in UTF-16 units.
void noteEscape(EscapeSpans *spans, const QString &out, qsizetype start)
{
    if (spans)
        spans->append({start, out.size() - start});
}

void appendHexEscape(QString &out, unsigned char byte, EscapeSpans *spans = nullptr)
{
    static const char digits[] = "0123456789abcdef";
    const qsizetype start = out.size();
    out += u"\\x";
    out += QLatin1Char(digits[byte >> 4]);
    out += QLatin1Char(digits[byte & 0xF]);
    noteEscape(spans, out, start);
}

void appendUnicodeEscape(QString &out, char16_t u)
{
    out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
}

// How a backslash of the name itself is written: as is where names are shown as they are, doubled
// in the exact form, where "\\x41" would otherwise read as an escape.
enum class Backslash { AsIs, Doubled };

// Appends text with its control characters made visible. C1 controls and the Unicode line and
// paragraph separators break lines in text boxes too; they are written as code points, so they never
// read like an undecodable byte of the same value.
void appendEscapingControls(QString &out, QStringView text, Backslash backslash,
                            EscapeSpans *spans = nullptr)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const qsizetype start = out.size();
        if (u == u'\\' && backslash == Backslash::Doubled) {
            out += u"\\\\";
        } else if (u == u'\n') {
            out += u"\\n";
        } else if (u == u'\t') {
            out += u"\\t";
        } else if (u == u'\r') {
            out += u"\\r";
        } else if (u < 0x20 || u == 0x7F) {
            appendHexEscape(out, static_cast<unsigned char>(u));
        } else if ((u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029) {
            appendUnicodeEscape(out, u);
        } else {
            out += c;
            continue;
        }
        noteEscape(spans, out, start);
    }
}

// Whether valid UTF-8 holds a character that appendEscapingControls escapes.
bool hasControlCharacter(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char u = data[i];
        if (u < 0x20 || u == 0x7F)
            return true;
        if (u == 0xC2 && i + 1 < size && data[i + 1] <= 0x9F)
            return true; // U+0080..U+009F
        if (u == 0xE2 && i + 2 < size && data[i + 1] == 0x80 && (data[i + 2] == 0xA8 || data[i + 2] == 0xA9))
            return true; // U+2028, U+2029
    }
    return false;
}

// The value of the n hexadecimal digits at text[i], or -1.
int hexValue(QByteArrayView text, qsizetype i, int n)
{
    if (i + n > text.size())
        return -1;
    int value = 0;
    for (int k = 0; k < n; ++k) {
        const int digit = hexDigitValue(text[i + k]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        quint64 word;
        if (i + 8 <= size && (std::memcpy(&word, data + i, 8), (word & 0x8080808080808080ULL) == 0)) {
            i += 8; // eight ASCII bytes at a time: most of a long text
            continue;
        }
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        const qsizetype length = utf8SequenceLength(data, i, size);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

QString displayText(QByteArrayView bytes, EscapeSpans *escapes)
{
    if (escapes)
        escapes->clear();
    if (!hasControlCharacter(bytes) && isValidUtf8(bytes))
        return QString::fromUtf8(bytes); // the common case: nothing to escape
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    QString out;
    out.reserve(size);
    for (qsizetype i = 0; i < size;) {
        const qsizetype length = utf8SequenceLength(data, i, size);
        if (length == 0) {
            appendHexEscape(out, data[i], escapes);
            ++i;
            continue;
        }
        appendEscapingControls(out, QString::fromUtf8(bytes.sliced(i, length)), Backslash::AsIs, escapes);
        i += length;
    }
    return out;
}

std::optional<QString> gbkReading(QByteArrayView bytes, EscapeSpans *escapes)
{
    if (escapes)
        escapes->clear();
    if (isValidUtf8(bytes))
        return std::nullopt;
    QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    const QString reading = decoder.decode(bytes);
    if (decoder.hasError() || reading.contains(QChar::ReplacementCharacter))
        return std::nullopt;
    QString out;
    out.reserve(reading.size());
    appendEscapingControls(out, reading, Backslash::AsIs, escapes);
    return out;
}

QString exactName(QByteArrayView bytes)
{
    const bool utf8 = isValidUtf8(bytes);
    if (utf8 && !hasControlCharacter(bytes) && !bytes.contains('\\'))
        return QString::fromUtf8(bytes); // the common case: nothing to escape
    QString out;
    out.reserve(bytes.size() + 8);
    if (utf8) {
        appendEscapingControls(out, QString::fromUtf8(bytes), Backslash::Doubled);
        return out;
    }
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            appendHexEscape(out, byte);
        else {
            const QChar ascii(byte);
            appendEscapingControls(out, QStringView(&ascii, 1), Backslash::Doubled);
        }
    }
    return out;
}

void appendExactName(QByteArray &out, QByteArrayView bytes)
{
    // Most names are printable ASCII, which needs no escape: one pass over them instead of three.
    const auto plainAscii = [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; };
    if (std::all_of(bytes.begin(), bytes.end(), plainAscii)
        || (isValidUtf8(bytes) && !hasControlCharacter(bytes) && !bytes.contains('\\')))
        out.append(bytes);
    else
        out.append(exactName(bytes).toUtf8());
}

std::optional<QByteArray> nameFromExactForm(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'x': {
            const int byte = hexValue(text, i + 1, 2);
            if (byte < 0)
                return std::nullopt;
            out += char(byte);
            i += 2;
            break;
        }
        case 'u': {
            const int point = hexValue(text, i + 1, 4);
            if (point < 0 || QChar::isSurrogate(char32_t(point)))
                return std::nullopt;
            out += QString(QChar(char16_t(point))).toUtf8();
            i += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::optional<QByteArray> nameFromExactForm(const QString &text)
{
    return nameFromExactForm(QByteArrayView(text.toUtf8()));
}

QString gbkReadingNote()
{
    return QStringLiteral("名称不是UTF-8编码,按GBK显示");
}

} // namespace zorvane
