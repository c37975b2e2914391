/*
 * Writes the file table as tab-separated UTF-8 lines and reads such text back. Every field holds
 * the exact form of its cell, so reading a written list restores each cell's bytes. The sixth
 * column appears only when some row has a new extension. Reading parses every line into a
 * temporary array first, and it touches the table only once all lines are valid.
 */
#include "listfile.h"

#include "displayname.h"

namespace zorvane {

namespace {

const QByteArray header = QByteArrayLiteral("原名称\t新名称\t后缀\t目录\t处理结果");
// A list whose rows change extensions has a sixth field, written as newExtensionField() says.
const QByteArray newExtensionHeader = QByteArrayLiteral("\t新后缀");
constexpr int fieldCount = 5;
// Maps each field position in a line to its table column; the last field is the result.
constexpr int fieldColumns[fieldCount] = {ColOldName, ColNewName, ColExtension, ColFolder, ColResult};

bool changesExtensions(const FileTable &table)
{
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.newExtension(row))
            return true;
    }
    return false;
}

} // namespace

QByteArray newExtensionField(const std::optional<QByteArray> &extension)
{
    if (!extension)
        return {};
    // Three states stay apart: an empty field keeps the extension, "-" removes it, and anything
    // else is the new extension.
    return extension->isEmpty() ? QByteArrayLiteral("-") : exactName(*extension).toUtf8();
}

std::optional<std::optional<QByteArray>> newExtensionFromField(QByteArrayView field)
{
    // The outer optional is empty only for an invalid field. An empty field gives an empty inner
    // optional (extension kept), and "-" gives empty bytes (extension removed).
    if (field.isEmpty())
        return std::optional<QByteArray>();
    if (field == "-")
        return std::optional<QByteArray>(QByteArray(""));
    const std::optional<QByteArray> bytes = nameFromExactForm(field);
    // A new extension must start with a dot and contain no slash: ".jpg" passes, while "jpg" or
    // "./x" fail.
    if (!bytes || !bytes->startsWith('.') || bytes->contains('/'))
        return std::nullopt;
    return std::optional<QByteArray>(*bytes);
}

QByteArray listFileText(const FileTable &table)
{
    // All rows are scanned first, since the header decides the field count of every line.
    const bool newExtensions = changesExtensions(table);
    QByteArray text = header + (newExtensions ? newExtensionHeader : QByteArray()) + '\n';
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int f = 0; f < fieldCount; ++f) {
            if (f > 0)
                text += '\t';
            text += exactName(table.cellView(fieldColumns[f], row)).toUtf8();
        }
        if (newExtensions)
            text += '\t' + newExtensionField(table.newExtension(row));
        text += '\n';
    }
    return text;
}

std::optional<QString> readListFileText(const QByteArray &text, FileTable &table)
{
    QList<QByteArray> lines = text.split('\n');
    // A final newline leaves an empty last piece after split. It is dropped so it is not read as a
    // row with the wrong field count.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty() || (lines.first() != header && lines.first() != header + newExtensionHeader))
        return QStringLiteral("第 1 行不是列表文件的标题行");
    const int fields = lines.first() == header ? fieldCount : fieldCount + 1;
    struct Row {
        QByteArray cells[fieldCount];
        RowOutcome outcome;
        int companions = 0;
        std::optional<QByteArray> newExtension;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(lines.size()));
    for (qsizetype l = 1; l < lines.size(); ++l) {
        const QList<QByteArray> cells = lines[l].split('\t');
        if (cells.size() != fields)
            return QStringLiteral("第 %1 行有 %2 个字段, 应为 %3 个").arg(l + 1).arg(cells.size()).arg(fields);
        Row row;
        if (fields > fieldCount) {
            const auto extension = newExtensionFromField(QByteArrayView(cells[fieldCount]));
            if (!extension)
                return QStringLiteral("第 %1 行的新后缀 \"%2\" 无效").arg(l + 1).arg(QString::fromUtf8(cells[fieldCount]));
            row.newExtension = *extension;
        }
        for (int f = 0; f < fieldCount; ++f) {
            const std::optional<QByteArray> cell = nameFromExactForm(QByteArrayView(cells[f]));
            if (!cell)
                return QStringLiteral("第 %1 行第 %2 个字段的转义写法有误").arg(l + 1).arg(f + 1);
            row.cells[f] = *cell;
        }
        // The result field is parsed into an outcome plus a companion count, rather than stored as
        // a cell.
        const std::optional<RowOutcome> outcome = outcomeFromText(row.cells[fieldCount - 1], &row.companions);
        if (!outcome)
            return QStringLiteral("第 %1 行的处理结果 \"%2\" 无法识别").arg(l + 1).arg(exactName(row.cells[4]));
        row.outcome = *outcome;
        rows.push_back(std::move(row));
    }
    // Sizes the table to one row per parsed line before any cell is set.
    table.fillGrid(PathList(qsizetype(rows.size())));
    for (int r = 0; r < int(rows.size()); ++r) {
        // The loop stops before the result field, which setOutcome and setCompanions restore
        // instead.
        for (int f = 0; f < fieldCount - 1; ++f)
            table.setCell(fieldColumns[f], r, rows[size_t(r)].cells[f]);
        table.setOutcome(r, rows[size_t(r)].outcome);
        table.setCompanions(r, rows[size_t(r)].companions);
        table.setNewExtension(r, rows[size_t(r)].newExtension);
    }
    return std::nullopt;
}

} // namespace zorvane
