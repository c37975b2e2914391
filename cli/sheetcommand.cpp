/*
 * Runs the sheet command: it opens a workbook and prints either its sheet names or one sheet as
 * tab-separated, escaped UTF-8 lines on standard output. A WorkbookError from opening, from an
 * unknown sheet name or from reading ends in a message on standard error and status 2. A failed
 * final flush gives 1.
 */
#include "sheetcommand.h"

#include "naming/correspondence.h"
#include "workbook/workbook.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace zorvane {

namespace {

constexpr int exitUnreadable = 2;

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void writeError(const QString &message)
{
    const QByteArray bytes = message.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// The backslash is escaped too, so the escapes can be undone: a real tab becomes \t, while a
// backslash followed by t becomes \\t.
QString escapedCell(const QString &cell)
{
    QString escaped;
    escaped.reserve(cell.size());
    for (const QChar c : cell) {
        switch (c.unicode()) {
        case u'\\': escaped += u"\\\\"; break;
        case u'\t': escaped += u"\\t"; break;
        case u'\n': escaped += u"\\n"; break;
        case u'\r': escaped += u"\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

QByteArray sheetLine(const QStringList &cells)
{
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += u'\t';
        line += escapedCell(cells[i]);
    }
    return line.toUtf8() + '\n';
}

void printSheetNames(const workbook::WorkbookReader &reader)
{
    for (const QString &name : reader.sheetNames())
        writeOut(escapedCell(name).toUtf8() + '\n');
}

void printSheet(workbook::WorkbookReader &reader, const QString &path, const QString &sheetName)
{
    // With two sheets of one name, indexOf takes the first.
    const int index = int(reader.sheetNames().indexOf(sheetName));
    if (index < 0)
        throw workbook::WorkbookError(
            QStringLiteral("工作簿 %1 中没有表页 \"%2\"").arg(path, sheetName));
    const workbook::Sheet sheet = reader.readSheet(index);
    writeOut(sheetLine(columnLabels(sheet.titles)));
    // After resizing, every line holds as many cells as the header line.
    for (QStringList row : sheet.rows) {
        row.resize(sheet.columnCount); // a row ends at its last cell with text
        writeOut(sheetLine(row));
    }
    // The warning goes to standard error after the data, so standard output holds only sheet
    // lines.
    const QString warning = formulaWarning(sheet);
    if (!warning.isEmpty())
        writeError(warning);
}

} // namespace

int runSheetCommand(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3 || argc > 4) {
        writeError(QStringLiteral("用法: zorvane sheet 文件 [表页]"));
        return exitUnreadable;
    }
    const QString path = QFile::decodeName(argv[2]);
    try {
        const std::unique_ptr<workbook::WorkbookReader> reader = workbook::openWorkbook(path);
        if (argc == 3)
            printSheetNames(*reader);
        else
            printSheet(*reader, path, QString::fromLocal8Bit(argv[3]));
    } catch (const workbook::WorkbookError &error) {
        // Flushing first puts the lines already printed ahead of the message when both streams
        // share one terminal.
        std::fflush(stdout);
        writeError(error.message());
        return exitUnreadable;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace zorvane
