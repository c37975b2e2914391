// Exporting the list to .xls, .xlsx and .csv, read back by tools that are not the program's own.
#include "apply/renameengine.h"
#include "gather/folderscan.h"
#include "list/errortext.h"
#include "naming/correspondence.h"
#include "testhelpers.h"
#include "workbook/listexport.h"
#include "workbook/csvtext.h"
#include "workbook/workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvane;
using namespace zorvane::workbook;
using namespace zorvane::test;

Q_DECLARE_METATYPE(WorkbookFormat)

namespace {

using Rows = QList<QStringList>;

const char *extensionOf(WorkbookFormat format)
{
    switch (format) {
    case WorkbookFormat::Xls:
        return "xls";
    case WorkbookFormat::Xlsx:
        return "xlsx";
    case WorkbookFormat::Csv:
        break;
    }
    return "csv";
}

// What a workbook holds as read by readsheet.py.
struct ReadBack {
    int sheets = 0;
    Rows rows;
    QStringList kinds; // the kinds of cell met: "empty", "text", "other"
    int rowCount = 0;
};

ReadBack readWithTools(const QByteArray &path, const char *mode)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ZORVANE_TEST_SOURCE_DIR "/readsheet.py"), QFile::decodeName(path),
                  QString::fromLatin1(mode)});
    python.waitForFinished(240000);
    if (python.exitCode() != 0)
        qWarning("readsheet.py: %s", python.readAllStandardError().constData());
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    ReadBack result;
    result.sheets = json.value(QStringLiteral("sheets")).toInt();
    result.rowCount = json.value(QStringLiteral("rowCount")).toInt();
    for (const QJsonValue &row : json.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells.append(cell.toString());
        result.rows.append(cells);
    }
    for (const QJsonValue &kind : json.value(QStringLiteral("kinds")).toArray())
        result.kinds.append(kind.toString());
    return result;
}

ReadBack readWithTools(const QByteArray &path, WorkbookFormat format)
{
    return readWithTools(path, extensionOf(format));
}

// The sheet as the program's own reader (the correspondence table's) gives it: titles, then rows.
Rows readWithOurReader(const QByteArray &path)
{
    const workbook::Sheet sheet = openWorkbook(QFile::decodeName(path))->readSheet(0);
    Rows rows{sheet.titles};
    rows.append(Rows(sheet.rows.begin(), sheet.rows.end()));
    return rows;
}

// Rows as a reader sees them: every row as wide as the widest, trailing empty rows and columns gone.
Rows trimmed(Rows rows)
{
    const auto isEmpty = [](const QStringList &row) {
        return std::all_of(row.begin(), row.end(), [](const QString &cell) { return cell.isEmpty(); });
    };
    while (!rows.isEmpty() && isEmpty(rows.last()))
        rows.removeLast();
    qsizetype width = 0;
    for (const QStringList &row : rows) {
        for (qsizetype c = row.size(); c > 0; --c) {
            if (!row.at(c - 1).isEmpty()) {
                width = std::max(width, c);
                break;
            }
        }
    }
    for (QStringList &row : rows) {
        while (row.size() < width)
            row.append(QString());
        row.resize(width);
    }
    return rows;
}

const QStringList headerRow = {"", "序号", "原名称", "新名称", "后缀", "目录", "处理结果"};

// The sheet rows a table must give: the header row, then every row's cells as expected.
Rows expectedRows(const Rows &dataRows)
{
    Rows rows{headerRow};
    rows.append(dataRows);
    return rows;
}

// Entries of a folder, to see that a failed export left nothing behind.
QByteArrayList entriesOf(const QByteArray &folder)
{
    QByteArrayList names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs work with the file size limit set low, as a full disk would stop it.
void withFileSizeLimit(rlim_t bytes, const std::function<void()> &work)
{
    struct rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = bytes;
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    work();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
}

// A list of count files /photos/NNNNNN.jpg, numbered, new names "new" + NNNNNN.
FileTable longList(int count)
{
    PathList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i)
        paths.append("/photos/" + QByteArray::number(i).rightJustified(6, '0') + ".jpg");
    FileTable table;
    table.fillGrid(paths);
    for (int i = 0; i < count; ++i)
        table.setCell(ColNewName, i, "new" + QByteArray::number(i));
    return table;
}

QStringList longListRow(int i)
{
    const QString number = QString::number(i).rightJustified(6, u'0');
    return {"", QString::number(i + 1), number, "new" + QString::number(i), ".jpg", "/photos/", ""};
}

void addFormatRows(const char *name)
{
    for (WorkbookFormat format : {WorkbookFormat::Xls, WorkbookFormat::Xlsx, WorkbookFormat::Csv})
        QTest::newRow(QByteArray(extensionOf(format)).append('/').append(name).constData()) << format;
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void columnLetters_data();
    void columnLetters();
    void formatOfFileName_data();
    void formatOfFileName();
    void layout_data();
    void layout();
    void cellTexts_data();
    void cellTexts();
    void csvOpensExactlyInLibreOffice();
    void sharedStringsAcrossRecords();
    void longestXls();
    void tooLongForXls();
    void millionRowsXlsx();
    void fillInSpreadsheetWorkflow_data();
    void fillInSpreadsheetWorkflow();
    void newFileFollowsUmask();
    void replacesEarlierFile_data();
    void replacesEarlierFile();
    void failureKeepsEarlierFile_data();
    void failureKeepsEarlierFile();
};

void TestExport::columnLetters_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("letters");
    QTest::newRow("1") << 1 << "A";
    QTest::newRow("26") << 26 << "Z";
    QTest::newRow("27") << 27 << "AA";
    QTest::newRow("52") << 52 << "AZ";
    QTest::newRow("53") << 53 << "BA";
    QTest::newRow("702") << 702 << "ZZ";
}

void TestExport::columnLetters()
{
    QFETCH(int, k);
    QFETCH(QString, letters);
    QCOMPARE(workbook::columnLetters(k), letters);
    QCOMPARE(rangeAddress(k, 4), "A1:" + letters + "4");
}

void TestExport::formatOfFileName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("format"); // -1: none
    QTest::newRow("xls") << QByteArray("/tmp/list.xls") << int(WorkbookFormat::Xls);
    QTest::newRow("XLSX") << QByteArray("LIST.XLSX") << int(WorkbookFormat::Xlsx);
    QTest::newRow("csv") << QByteArray("a.b.csv") << int(WorkbookFormat::Csv);
    QTest::newRow("txt") << QByteArray("list.txt") << -1;
    QTest::newRow("no-extension") << QByteArray("xls") << -1;
}

void TestExport::formatOfFileName()
{
    QFETCH(QByteArray, name);
    QFETCH(int, format);
    const std::optional<WorkbookFormat> found = workbook::formatOfFileName(name);
    QCOMPARE(found ? int(*found) : -1, format);
}

void TestExport::layout_data()
{
    QTest::addColumn<WorkbookFormat>("format");
    QTest::addColumn<PathList>("paths");
    QTest::addColumn<QString>("range");
    QTest::addColumn<Rows>("rows");

    const Rows threeFiles = {{"", "1", "a", "", ".jpg", "/photos/", ""},
                             {"", "2", "b", "", ".jpg", "/photos/", ""},
                             {"", "3", "c", "", "", "/photos/x/", ""}};
    for (WorkbookFormat format : {WorkbookFormat::Xls, WorkbookFormat::Xlsx, WorkbookFormat::Csv}) {
        const QByteArray tag = QByteArray(extensionOf(format)) + '/';
        QTest::newRow(tag + "three-files") << format
                                           << PathList{"/photos/a.jpg", "/photos/b.jpg", "/photos/x/c"}
                                           << "A1:G4" << expectedRows(threeFiles);
        QTest::newRow(tag + "empty-list") << format << PathList{} << "A1:G1" << expectedRows({});
    }
}

// The grid from A1: the header row with A1 empty, the list's rows below, column A empty throughout.
void TestExport::layout()
{
    QFETCH(WorkbookFormat, format);
    QFETCH(PathList, paths);
    QFETCH(QString, range);
    QFETCH(Rows, rows);

    TempTree tree;
    const QByteArray path = tree.path() + "/list." + extensionOf(format);
    FileTable table;
    table.fillGrid(paths);
    QCOMPARE(exportList(table, path, format), range);
    const ReadBack back = readWithTools(path, format);
    QCOMPARE(back.sheets, 1);
    QCOMPARE(trimmed(back.rows), rows);
    QCOMPARE(trimmed(readWithOurReader(path)), rows);
    QCOMPARE(entriesOf(tree.path()), QByteArrayList{QByteArray("list.") + extensionOf(format)});
}

void TestExport::cellTexts_data()
{
    QTest::addColumn<WorkbookFormat>("format");
    addFormatRows("tricky-texts");
}

// Texts of every kind come back as the grid shows them, always as text cells.
void TestExport::cellTexts()
{
    QFETCH(WorkbookFormat, format);
    struct Case {
        QByteArray oldName;
        QByteArray newName;
        QString sheetOld;
        QString sheetNew;
    };
    const QString longText = QString(40000, u'长');
    const QList<Case> cases = {
        {"照片", "新名称", "照片", "新名称"},
        {"crlf", "a\r\nb\rc", "crlf", "a\nbc"},
        {"empty", "", "empty", ""},
        {"\xd5\xd5\xc6\xac", "gbk", "照片", "gbk"},            // GBK bytes: their GBK reading
        {"bad\xff\xfe", "bytes", "bad\\xff\\xfe", "bytes"},    // neither UTF-8 nor GBK
        {"back\\slash", "a\\b", "back\\\\slash", "a\\b"},       // an old name by its exact form
        {"007", "0012", "007", "0012"},                       // digits stay text
        {"ctl", "a\x01" "b\tc\x1f", "ctl", "a\x01" "b\tc\x1f"},
        {"emoji", "\xf0\x9f\x98\x80\xf0\xa0\x80\x80", "emoji", "😀𠀀"},
        {"escape-form", "_x0041_ and _x00_", "escape-form", "_x0041_ and _x00_"},
        {"quotes", "say \"hi\", then", "quotes", "say \"hi\", then"},
        {"spaces", "  lead and trail  ", "spaces", "  lead and trail  "},
        {"long", longText.toUtf8(), "long", longText.left(cellTextLimit)},
    };
    PathList paths;
    for (const Case &c : cases)
        paths.append("/photos/" + c.oldName + ".jpg");
    FileTable table;
    table.fillGrid(paths);
    Rows dataRows;
    for (int row = 0; row < cases.size(); ++row) {
        table.setCell(ColNewName, row, cases[row].newName);
        dataRows.append({"", QString::number(row + 1), cases[row].sheetOld, cases[row].sheetNew, ".jpg",
                         "/photos/", ""});
    }
    table.setOutcome(0, RowOutcome::Success);
    dataRows[0][ColResult] = "成功";

    TempTree tree;
    const QByteArray path = tree.path() + "/list." + extensionOf(format);
    exportList(table, path, format);
    const ReadBack back = readWithTools(path, format);
    QVERIFY2(!back.kinds.contains("other"), qPrintable(back.kinds.join(' ')));
    for (const Rows &rows : {trimmed(back.rows), trimmed(readWithOurReader(path))}) {
        QCOMPARE(rows.size(), cases.size() + 1);
        for (int row = 0; row <= cases.size(); ++row)
            QCOMPARE(rows.at(row), expectedRows(dataRows).at(row));
    }
}

// A spreadsheet opening the exported .csv shows every name exactly and runs none as a formula:
// LibreOffice converts the file to .xlsx as its import dialog does by default (formulas left as
// typed, no special numbers), and again evaluating formulas as Excel does; the cells read back show
// every name, a guarded one behind the invisible mark only, and the program's own reader gives the
// names back from the .csv itself.
void TestExport::csvOpensExactlyInLibreOffice()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed: scripts/setup.sh installs it");
    const QList<QByteArray> names = {
        "007", "1e5", "=1+2", "+1", "-1", "@SUM(1)", "2024-03-15", "3-4", "TRUE", "50%", "1.50", "1,000",
        "1234567890123456789", "12:30", " 42", "-", "say \"hi\" 1", "IMG_0001", "照片 2024", "2024年3月5日",
        "=\"x\"&1", QByteArray(300, '7'), "plain", "42", "1-Mar", "A01", "\xE2\x81\xA0" "007",
    };
    PathList paths;
    for (const QByteArray &name : names)
        paths.append("/photos/" + name + ".jpg");
    FileTable table;
    table.fillGrid(paths);
    Rows dataRows;
    for (int row = 0; row < names.size(); ++row) {
        table.setCell(ColNewName, row, names[row]);
        const QString name = QString::fromUtf8(names[row]);
        dataRows.append({"", QString::number(row + 1), name, name, ".jpg", "/photos/", ""});
    }
    TempTree tree;
    const QByteArray csv = tree.path() + "/list.csv";
    exportList(table, csv, WorkbookFormat::Csv);
    QCOMPARE(trimmed(readWithOurReader(csv)), expectedRows(dataRows));

    // The import dialog's options: UTF-8, quoted fields and special numbers as by default, and
    // formulas evaluated or not (the last option).
    for (const QString &evaluate : {u"false"_qs, u"true"_qs}) {
        const QByteArray out = tree.path() + "/out-" + evaluate.toUtf8();
        QProcess office;
        office.start(soffice, {u"-env:UserInstallation=file://"_qs + QFile::decodeName(tree.path()) + u"/profile"_qs,
                               u"--headless"_qs,
                               u"--infilter=Text - txt - csv (StarCalc):44,34,76,1,,0,false,false,false,false,false,,"_qs + evaluate,
                               u"--convert-to"_qs, u"xlsx"_qs, u"--outdir"_qs, QFile::decodeName(out), QFile::decodeName(csv)});
        QVERIFY(office.waitForFinished(240000));
        const QByteArray converted = out + "/list.xlsx";
        QVERIFY2(QFile::exists(QFile::decodeName(converted)), office.readAllStandardError().constData());
        const Rows rows = trimmed(readWithOurReader(converted));
        QCOMPARE(rows.size(), names.size() + 1);
        for (int row = 0; row < names.size(); ++row) {
            const QString name = QString::fromUtf8(names[row]);
            // The cell holds the name, or the mark and the name where the export guarded it.
            QCOMPARE(rows.at(row + 1).at(ColOldName), workbook::csvSafeCell(name));
            QCOMPARE(rows.at(row + 1).at(ColNewName), workbook::csvSafeCell(name));
        }
        QCOMPARE(rows.at(names.indexOf("IMG_0001") + 1).at(ColOldName), u"IMG_0001"_qs); // no mark needed
    }
}

// Strings longer than a record, split between characters of one and two bytes and around surrogate
// pairs, at many different places in the CONTINUE records.
void TestExport::sharedStringsAcrossRecords()
{
    PathList paths;
    QStringList names;
    for (int i = 0; i < 3000; ++i) {
        QString name;
        if (i % 500 == 7)
            name = QString(9000 + i, u'x');
        else if (i % 500 == 8)
            name = QString(5000 + i, u'名');
        else if (i % 3 == 0)
            name = QString(i % 37 + 1, u'a') + QString::number(i);
        else
            name = QString(i % 23 + 1, u'字') + QStringLiteral("😀") + QString::number(i);
        names.append(name);
        paths.append("/p/" + name.toUtf8());
    }
    FileTable table;
    table.fillGrid(paths);
    TempTree tree;
    const QByteArray path = tree.path() + "/list.xls";
    exportList(table, path, WorkbookFormat::Xls);
    for (const Rows &rows : {readWithTools(path, WorkbookFormat::Xls).rows, readWithOurReader(path)}) {
        QCOMPARE(rows.size(), 3001);
        for (int i = 0; i < 3000; ++i)
            QCOMPARE(rows.at(i + 1).at(ColOldName), names.at(i));
    }
}

// The most rows an .xls sheet holds: the header and 65,535 list rows.
void TestExport::longestXls()
{
    const int count = xlsMaxRows - 1;
    const FileTable table = longList(count);
    TempTree tree;
    const QByteArray path = tree.path() + "/list.xls";
    QCOMPARE(exportList(table, path, WorkbookFormat::Xls), "A1:G65536");
    for (const Rows &rows : {readWithTools(path, WorkbookFormat::Xls).rows, trimmed(readWithOurReader(path))}) {
        QCOMPARE(rows.size(), count + 1);
        QCOMPARE(rows.first(), headerRow);
        for (int i = 0; i < count; ++i) {
            if (rows.at(i + 1) != longListRow(i))
                QCOMPARE(rows.at(i + 1), longListRow(i));
        }
    }
}

void TestExport::tooLongForXls()
{
    const FileTable table = longList(xlsMaxRows);
    TempTree tree;
    const QByteArray path = tree.path() + "/list.xls";
    writeFile(tree.path(), "list.xls", "EARLIER");
    try {
        exportList(table, path, WorkbookFormat::Xls);
        QFAIL("an export past the limit went through");
    } catch (const ExportError &error) {
        QVERIFY2(error.message().contains("65536") && error.message().contains(".xlsx"),
                 qPrintable(error.message()));
    }
    QCOMPARE(readFile(path), "EARLIER");
    QCOMPARE(entriesOf(tree.path()), QByteArrayList{"list.xls"});
}

void TestExport::millionRowsXlsx()
{
    const int count = 1000000;
    const FileTable table = longList(count);
    TempTree tree;
    const QByteArray path = tree.path() + "/list.xlsx";
    QCOMPARE(exportList(table, path, WorkbookFormat::Xlsx), "A1:G1000001");
    const ReadBack back = readWithTools(path, "xlsx-ends");
    QCOMPARE(back.rowCount, count + 1);
    QCOMPARE(back.rows, Rows({headerRow, longListRow(0), longListRow(1), longListRow(count - 1)}));
    const workbook::Sheet sheet = openWorkbook(QFile::decodeName(path))->readSheet(0);
    QCOMPARE(sheet.titles, headerRow);
    QCOMPARE(int(sheet.rows.size()), count);
    for (int i = 0; i < count; ++i) {
        QStringList row = sheet.rows[size_t(i)];
        row.resize(sheet.columnCount); // a row ends at its last cell with text
        if (row != longListRow(i))
            QCOMPARE(row, longListRow(i));
    }
}

void TestExport::fillInSpreadsheetWorkflow_data()
{
    QTest::addColumn<WorkbookFormat>("format");
    addFormatRows("fill-in");
}

// What a user does: export the list, fill the new-name column in a spreadsheet and save it, read it
// back with the correspondence table from 原名称 to 新名称, and rename.
void TestExport::fillInSpreadsheetWorkflow()
{
    QFETCH(WorkbookFormat, format);
    TempTree photos, sheets;
    // Names that look alike on screen stay apart: a byte 0xff and the text \xff, a line feed and
    // the text \n.
    const QByteArrayList names = {"IMG_0001.jpg", "照片.jpg", "\xd5\xd5\xc6\xac" "2.jpg", "007.jpg", "a,\"b\".png",
                                  "\xff.jpg", "\\xff.jpg", "x\n.jpg", "x\\n.jpg"};
    for (const QByteArray &name : names)
        writeFile(photos.path(), name, name);
    FileTable table;
    table.fillGrid(scanFolder(photos.path(), QStringLiteral("*.*"), false));
    const QByteArray path = sheets.path() + "/plate." + extensionOf(format);
    exportList(table, path, format);

    // The spreadsheet: every row's new name typed in column D, the workbook saved again.
    struct FilledSheet : SheetGrid {
        Rows rows;
        int rowCount() const override { return int(rows.size()); }
        int columnCount() const override { return int(rows.first().size()); }
        QString text(int row, int column) const override { return rows.at(row).at(column); }
    } filled;
    filled.rows = trimmed(readWithOurReader(path));
    for (int row = 1; row < filled.rows.size(); ++row)
        filled.rows[row][ColNewName] = "样品-" + QString::number(row).rightJustified(3, u'0');
    writeWorkbook(filled, path, format);

    const workbook::Sheet sheet = openWorkbook(QFile::decodeName(path))->readSheet(0);
    const QStringList labels = columnLabels(sheet.titles);
    const LookupCounts counts = applyCorrespondence(table, sheet, int(labels.indexOf("原名称")),
                                                    int(labels.indexOf("新名称")), {});
    QCOMPARE(counts.matched, names.size());
    ApplyResult result;
    ApplyNewNames(table, ApplyMode::Rename, {}, result);
    QCOMPARE(result.successCount, names.size());

    QByteArrayList expected;
    for (int row = 0; row < table.rowCount(); ++row)
        expected.append("样品-" + QByteArray::number(row + 1).rightJustified(3, '0') + table.cell(ColExtension, row));
    std::sort(expected.begin(), expected.end());
    QCOMPARE(entriesOf(photos.path()), expected);
}

// A new workbook gets the permissions any new file of the user gets, not the temporary file's.
void TestExport::newFileFollowsUmask()
{
    TempTree tree;
    const QByteArray path = tree.path() + "/list.xls";
    const mode_t saved = ::umask(027);
    exportList(FileTable(), path, WorkbookFormat::Xls);
    ::umask(saved);
    struct stat st;
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

void TestExport::replacesEarlierFile_data()
{
    QTest::addColumn<WorkbookFormat>("format");
    addFormatRows("earlier-file");
}

// An earlier file of the name is replaced without a question, keeping its permissions.
void TestExport::replacesEarlierFile()
{
    QFETCH(WorkbookFormat, format);
    TempTree tree;
    const QByteArray name = QByteArray("list.") + extensionOf(format);
    const QByteArray path = tree.path() + '/' + name;
    writeFile(tree.path(), name, "EARLIER");
    ::chmod(path.constData(), 0640);
    FileTable table;
    table.fillGrid({"/photos/a.jpg"});
    exportList(table, path, format);
    QCOMPARE(trimmed(readWithOurReader(path)), expectedRows({{"", "1", "a", "", ".jpg", "/photos/", ""}}));
    struct stat st;
    QCOMPARE(::stat(path.constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(entriesOf(tree.path()), QByteArrayList{name});
}

namespace {

// What the process writes on standard error while action runs.
QByteArray standardErrorDuring(const std::function<void()> &action)
{
    std::fflush(stderr);
    char name[] = "/tmp/zorvane-stderr-XXXXXX";
    const int file = ::mkstemp(name);
    ::unlink(name);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    action();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QByteArray printed(4096, '\0');
    const ssize_t got = ::pread(file, printed.data(), size_t(printed.size()), 0);
    ::close(file);
    printed.truncate(got > 0 ? got : 0);
    return printed;
}

} // namespace

void TestExport::failureKeepsEarlierFile_data()
{
    QTest::addColumn<WorkbookFormat>("format");
    QTest::addColumn<QByteArray>("failure");
    for (const char *failure : {"full-disk", "target-is-folder", "missing-folder", "read-only-folder"}) {
        for (WorkbookFormat format : {WorkbookFormat::Xls, WorkbookFormat::Xlsx, WorkbookFormat::Csv}) {
            QTest::newRow(QByteArray(extensionOf(format)).append('/').append(failure).constData())
                    << format << QByteArray(failure);
        }
    }
}

// A failed export tells why, leaves the earlier file as it was and no temporary file.
void TestExport::failureKeepsEarlierFile()
{
    QFETCH(WorkbookFormat, format);
    QFETCH(QByteArray, failure);
    if (failure == "read-only-folder" && ::geteuid() == 0)
        QSKIP("permissions do not stop root");
    TempTree tree;
    const QByteArray name = QByteArray("list.") + extensionOf(format);
    writeFile(tree.path(), "out/" + name, "EARLIER");
    QByteArray path = tree.path() + "/out/" + name;
    QByteArray reason;
    if (failure == "target-is-folder") {
        writeFile(tree.path(), "out/folder." + QByteArray(extensionOf(format)) + "/inside");
        path = tree.path() + "/out/folder." + extensionOf(format);
        reason = systemErrorText(EISDIR).toUtf8();
    } else if (failure == "missing-folder") {
        path = tree.path() + "/missing/" + name;
        reason = systemErrorText(ENOENT).toUtf8();
    } else if (failure == "read-only-folder") {
        ::chmod((tree.path() + "/out").constData(), 0555);
        reason = systemErrorText(EACCES).toUtf8();
    }
    const QByteArrayList before = entriesOf(tree.path() + "/out");

    const FileTable table = longList(20000); // larger than the size limit in every format
    QString message;
    const auto run = [&] {
        try {
            exportList(table, path, format);
        } catch (const ExportError &error) {
            message = error.message();
        }
    };
    const QByteArray printed = standardErrorDuring([&] {
        if (failure == "full-disk")
            withFileSizeLimit(64 * 1024, run);
        else
            run();
    });

    QVERIFY2(!message.isEmpty(), "the export reported success");
    QVERIFY2(message.contains(QFile::decodeName(path)), qPrintable(message));
    // The reason is in the program's words only, and no library prints its own.
    QVERIFY2(!QString(message).remove(QFile::decodeName(path)).remove(QRegularExpression("\\.(xlsx|xls|csv)\\b"))
                      .contains(QRegularExpression("[A-Za-z]")),
             qPrintable(message));
    QVERIFY2(printed.isEmpty(), printed.constData());
    if (!reason.isEmpty())
        QVERIFY2(message.contains(QString::fromUtf8(reason)), qPrintable(message));
    QCOMPARE(readFile(tree.path() + "/out/" + name), "EARLIER");
    QCOMPARE(entriesOf(tree.path() + "/out"), before);
}

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
