#include "listfile.h"

#include "displayname.h"

namespace zorvane {

namespace {

const QByteArray header = QByteArrayLiteral("原名称\t新名称\t后缀\t目录\t处理结果");
constexpr int fieldCount = 5;
constexpr int fieldColumns[fieldCount] = {ColOldName, ColNewName, ColExtension, ColFolder, ColResult};

} // namespace

QByteArray listFileText(const FileTable &table)
{
    QByteArray text = header + '\n';
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int f = 0; f < fieldCount; ++f) {
            if (f > 0)
                text += '\t';
            text += exactName(table.cellView(fieldColumns[f], row)).toUtf8();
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
        return QStringLiteral("第 1 行不是列表文件的标题行");
    struct Row {
        QByteArray cells[fieldCount];
        RowOutcome outcome;
        int companions = 0;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(lines.size()));
    for (qsizetype l = 1; l < lines.size(); ++l) {
        const QList<QByteArray> fields = lines[l].split('\t');
        if (fields.size() != fieldCount)
            return QStringLiteral("第 %1 行有 %2 个字段, 应为 %3 个").arg(l + 1).arg(fields.size()).arg(fieldCount);
        Row row;
        for (int f = 0; f < fieldCount; ++f) {
            const std::optional<QByteArray> cell = nameFromExactForm(QByteArrayView(fields[f]));
            if (!cell)
                return QStringLiteral("第 %1 行第 %2 个字段的转义写法有误").arg(l + 1).arg(f + 1);
            row.cells[f] = *cell;
        }
        const std::optional<RowOutcome> outcome = outcomeFromText(row.cells[fieldCount - 1], &row.companions);
        if (!outcome)
            return QStringLiteral("第 %1 行的处理结果 \"%2\" 无法识别").arg(l + 1).arg(exactName(row.cells[4]));
        row.outcome = *outcome;
        rows.push_back(std::move(row));
    }
    table.fillGrid(PathList(qsizetype(rows.size())));
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int f = 0; f < fieldCount - 1; ++f)
            table.setCell(fieldColumns[f], r, rows[size_t(r)].cells[f]);
        table.setOutcome(r, rows[size_t(r)].outcome);
        table.setCompanions(r, rows[size_t(r)].companions);
    }
    return std::nullopt;
}

} // namespace zorvane
