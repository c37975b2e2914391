/*
 * Loads the expected sheet names and tab-separated texts of the workbook fixtures, and renders a
 * parsed workbook::Sheet in the same escaped layout, so a test can compare the two strings
 * directly. pythonFailure runs a Python script to build fixtures, and turns a missing interpreter
 * or module into a reason to skip.
 */
#include "workbookdata.h"

#include <QFile>
#include <QProcess>

namespace zorvane::test {

namespace {

QString readUtf8(const QString &path)
{
    QFile file(path);
    // An unreadable expected file aborts the whole test run through qFatal, rather than failing
    // one test.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

QString escapedCell(QString text)
{
    // Backslashes are doubled first; done later, this would also double the backslashes the other
    // replacements add, and a tab would come out as three characters.
    text.replace(u'\\', u"\\\\"_qs);
    text.replace(u'\t', u"\\t"_qs);
    text.replace(u'\n', u"\\n"_qs);
    text.replace(u'\r', u"\\r"_qs);
    return text;
}

QString line(const QStringList &cells)
{
    QStringList escaped;
    for (const QString &cell : cells)
        escaped << escapedCell(cell);
    return escaped.join(u'\t') + u'\n';
}

} // namespace

QString workbookFixture(const QString &fileName)
{
    return QStringLiteral(ZORVANE_TEST_DATA "/workbooks/") + fileName;
}

QStringList expectedSheetNames(const QString &name)
{
    // SkipEmptyParts drops the final newline and any blank lines, so "A\nB\n" gives two names.
    return readUtf8(workbookFixture(u"expected/"_qs + name + u".sheets.txt"_qs)).split(u'\n', Qt::SkipEmptyParts);
}

QString expectedSheetText(const QString &name, int sheetNumber)
{
    return readUtf8(workbookFixture(QStringLiteral("expected/%1.%2.tsv").arg(name).arg(sheetNumber)));
}

QString sheetText(const workbook::Sheet &sheet)
{
    // A sheet with no columns and no rows renders as an empty string, not as a lone newline for
    // its empty titles.
    if (sheet.columnCount == 0 && sheet.rows.empty())
        return {};
    QString text = line(sheet.titles);
    // Each row is copied so that resize can pad it with empty cells up to columnCount: two cells
    // in a four-column sheet end with two extra tabs.
    for (QStringList row : sheet.rows) {
        row.resize(sheet.columnCount); // a row may end at its last cell with text
        text += line(row);
    }
    return text;
}

std::optional<QString> pythonFailure(const QString &script, const QStringList &arguments)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        return QStringLiteral("python3 is not installed: scripts/setup.sh installs it");
    QProcess process;
    process.start(python, QStringList{QStringLiteral("-c"), script} + arguments);
    if (!process.waitForFinished(120000))
        return QStringLiteral("python3 did not finish");
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // A missing module becomes a skip reason. Other error text matters only when the exit status
    // is bad, and that aborts the run.
    if (errors.contains(u"No module named"))
        return errors.trimmed() + QStringLiteral(": scripts/setup.sh installs it");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("python3 failed: %s", qPrintable(errors));
    return std::nullopt;
}

} // namespace zorvane::test
