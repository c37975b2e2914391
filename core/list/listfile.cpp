#include "listfile.h"

#include "displayname.h"
#include "text.h"

namespace zorvane {

namespace {

const QByteArray header = QByteArrayLiteral("原名称\t新名称\t后缀\t目录\t处理结果");
constexpr int fieldCount = 5;
constexpr int fieldColumns[fieldCount] = {ColOldName, ColNewName, ColExtension, ColFolder, ColResult};

void appendHexEscape(QByteArray &out, unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

} // namespace

QByteArray escapeListField(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80) {
            // Copy a whole well-formed UTF-8 sequence; escape a byte that starts none.
            qsizetype length = 2;
            while (length <= 4 && !(i + length <= bytes.size() && isValidUtf8(bytes.sliced(i, length))))
                ++length;
            if (length <= 4) {
                out += bytes.sliced(i, length);
                i += length;
            } else {
                appendHexEscape(out, byte);
                ++i;
            }
            continue;
        }
        switch (byte) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (byte < 0x20 || byte == 0x7F)
                appendHexEscape(out, byte);
            else
                out += char(byte);
        }
        ++i;
    }
    return out;
}

std::optional<QByteArray> unescapeListField(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i >= field.size())
            return std::nullopt;
        switch (field[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'x': {
            const int high = i + 1 < field.size() ? hexDigitValue(field[i + 1]) : -1;
            const int low = i + 2 < field.size() ? hexDigitValue(field[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            out += char(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

QByteArray listFileText(const FileTable &table)
{
    QByteArray text = header + '\n';
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int f = 0; f < fieldCount; ++f) {
            if (f > 0)
                text += '\t';
            text += escapeListField(table.cell(fieldColumns[f], row));
        }
        text += '\n';
    }
    return text;
}

std::optional<QString> readListFileText(const QByteArray &text, FileTable &table)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty() || lines.first() != header)
        return QStringLiteral("line 1 is not a list header");
    struct Row {
        QByteArray cells[fieldCount];
        RowOutcome outcome;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(lines.size()));
    for (qsizetype l = 1; l < lines.size(); ++l) {
        const QList<QByteArray> fields = lines[l].split('\t');
        if (fields.size() != fieldCount)
            return QStringLiteral("line %1 has %2 fields, not %3").arg(l + 1).arg(fields.size()).arg(fieldCount);
        Row row;
        for (int f = 0; f < fieldCount; ++f) {
            const std::optional<QByteArray> cell = unescapeListField(fields[f]);
            if (!cell)
                return QStringLiteral("line %1, field %2: a malformed escape").arg(l + 1).arg(f + 1);
            row.cells[f] = *cell;
        }
        const std::optional<RowOutcome> outcome = outcomeFromText(row.cells[fieldCount - 1]);
        if (!outcome)
            return QStringLiteral("line %1: an unknown result \"%2\"").arg(l + 1).arg(displayText(row.cells[4]));
        row.outcome = *outcome;
        rows.push_back(std::move(row));
    }
    table.fillGrid(PathList(qsizetype(rows.size())));
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int f = 0; f < fieldCount - 1; ++f)
            table.setCell(fieldColumns[f], r, rows[size_t(r)].cells[f]);
        table.setOutcome(r, rows[size_t(r)].outcome);
    }
    return std::nullopt;
}

} // namespace zorvane
