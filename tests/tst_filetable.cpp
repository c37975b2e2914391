/*
 * Checks the file table and the item model over it. fillGrid splits each path byte for byte into
 * folder, old name and extension cells, numbers the rows from 1, and clears new names and results
 * on every reload. path() rebuilds a path from the current cells, so editing a folder cell changes
 * the path. The model is run under QAbstractItemModelTester through fills, an edit, a reorder and
 * result clears. Only new-name cells take edits, and they are stored as UTF-8. toCrLfLines is
 * checked to end every line with CRLF, blank lines included.
 */
#include "list/filetablemodel.h"
#include "list/text.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace zorvane;

class TestFileTable : public QObject
{
    Q_OBJECT

private slots:
    void splitPath_data();
    void splitPath();
    void designStateIsOneEmptyUnnumberedRow();
    void reloadReplacesRowsAndRenumbers();
    void fillKeepsPathsAndDuplicatesByteExact();
    void clearResultsTouchesOnlyResults();
    void modelPassesItemModelTester();
    void modelEditsOnlyNewNames();
    void crLfLines_data();
    void crLfLines();
};

// The extension starts at the last dot of the last path component. A dot in a folder name
// ("dotted-folder") is therefore ignored, and a leading dot ("dot-file") makes the whole name the
// extension, leaving the old name empty.
void TestFileTable::splitPath_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("oldName");
    QTest::addColumn<QByteArray>("extension");

    QTest::newRow("plain") << QByteArray("/Photos/IMG_0001.JPG") << QByteArray("/Photos/")
                           << QByteArray("IMG_0001") << QByteArray(".JPG");
    QTest::newRow("two-dots") << QByteArray("/p/a.tar.gz") << QByteArray("/p/") << QByteArray("a.tar")
                              << QByteArray(".gz");
    QTest::newRow("no-dot") << QByteArray("/p/README") << QByteArray("/p/") << QByteArray("README")
                            << QByteArray();
    QTest::newRow("dotted-folder") << QByteArray("/My.Docs/README") << QByteArray("/My.Docs/")
                                   << QByteArray("README") << QByteArray();
    QTest::newRow("dot-file") << QByteArray("/home/u/.profile") << QByteArray("/home/u/") << QByteArray()
                              << QByteArray(".profile");
    QTest::newRow("colon-is-ordinary") << QByteArray("/p/12:30 a.txt") << QByteArray("/p/")
                                       << QByteArray("12:30 a") << QByteArray(".txt");
    // These bytes are not UTF-8 and must pass through unchanged, so the split has to work on bytes
    // rather than on decoded text.
    QTest::newRow("gbk-bytes") << QByteArray("/\xd5\xd5\xc6\xac/\xb2\xe2\xca\xd4.jpg")
                               << QByteArray("/\xd5\xd5\xc6\xac/") << QByteArray("\xb2\xe2\xca\xd4")
                               << QByteArray(".jpg");
    QTest::newRow("utf8-name") << QByteArray("/照片/测试.一.JPG") << QByteArray("/照片/")
                               << QByteArray("测试.一") << QByteArray(".JPG");
    // With no slash, the folder cell is empty and the path is only name plus extension.
    QTest::newRow("relative") << QByteArray("a.b") << QByteArray() << QByteArray("a") << QByteArray(".b");
}

void TestFileTable::splitPath()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, oldName);
    QFETCH(QByteArray, extension);

    // Both the table's cells and the free splitPath are checked. path(0) must give back the exact
    // input.
    FileTable table;
    table.fillGrid({path});
    QCOMPARE(table.cell(ColFolder, 0), folder);
    QCOMPARE(table.cell(ColOldName, 0), oldName);
    QCOMPARE(table.cell(ColExtension, 0), extension);
    QCOMPARE(table.path(0), path);
    const PathParts parts = zorvane::splitPath(path);
    // Rejoining the three parts must reproduce the input, so the split neither drops nor adds a
    // separator.
    QCOMPARE(parts.folder + parts.oldName + parts.extension, path);
    QCOMPARE(parts.extension, extension);
}

// Before any fillGrid, a new table holds one row in which every cell, the number included, is
// empty.
void TestFileTable::designStateIsOneEmptyUnnumberedRow()
{
    FileTable table;
    QCOMPARE(table.rowCount(), 1);
    for (int c = 0; c < ColumnCount; ++c)
        QCOMPARE(table.cell(c, 0), QByteArray());
}

// Ten rows get new names and Success outcomes, then three paths are loaded. The row count must
// drop to 3, numbering must restart at "1", and the new-name and result cells must be empty.
void TestFileTable::reloadReplacesRowsAndRenumbers()
{
    FileTable table;
    PathList ten;
    for (int i = 0; i < 10; ++i)
        ten.append("/p/f" + QByteArray::number(i) + ".jpg");
    table.fillGrid(ten);
    for (int r = 0; r < 10; ++r) {
        table.setCell(ColNewName, r, "new");
        table.setOutcome(r, RowOutcome::Success);
    }

    table.fillGrid({"/q/a.png", "/q/b.png", "/q/c.png"});
    QCOMPARE(table.rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(table.cell(ColNumber, r), QByteArray::number(r + 1));
        QCOMPARE(table.cell(ColNewName, r), QByteArray());
        // A result shown next to a file it does not belong to would be wrong.
        QCOMPARE(table.cell(ColResult, r), QByteArray());
    }
    QCOMPARE(table.cell(ColOldName, 2), QByteArray("c"));

    // An empty list leaves zero rows, not the one-row starting state. A later fill still numbers
    // from 1.
    table.fillGrid({});
    QCOMPARE(table.rowCount(), 0);
    table.fillGrid({"/x/1.jpg", "/x/2.jpg"});
    QCOMPARE(table.cell(ColNumber, 0), QByteArray("1"));
    QCOMPARE(table.cell(ColNumber, 1), QByteArray("2"));
}

// Duplicate paths stay as separate rows, and the non-UTF-8 name is kept byte for byte.
void TestFileTable::fillKeepsPathsAndDuplicatesByteExact()
{
    const PathList paths = {"/a/x.jpg", "/b/\xff\xfe.jpg", "/a/x.jpg", "/a/y"};
    FileTable table;
    table.fillGrid(paths);
    QCOMPARE(table.rowCount(), 4);
    for (int r = 0; r < 4; ++r)
        QCOMPARE(table.path(r), paths[r]);
    // path() is rebuilt from the cells, so setting row 3's folder to "/c/" turns "/a/y" into
    // "/c/y" while row 0 keeps its path.
    table.setCell(ColFolder, 3, "/c/");
    QCOMPARE(table.path(3), QByteArray("/c/y"));
    QCOMPARE(table.path(0), QByteArray("/a/x.jpg"));
}

// clearResults empties only the result column, whatever the outcome was. New names and paths are
// left as they were.
void TestFileTable::clearResultsTouchesOnlyResults()
{
    FileTable table;
    table.fillGrid({"/a/x.jpg", "/a/y.jpg"});
    table.setCell(ColNewName, 0, "n");
    table.setOutcome(0, RowOutcome::FailedDuplicate);
    table.setOutcome(1, RowOutcome::Unchanged);
    QCOMPARE(table.cell(ColResult, 0), QByteArray("失败,文件重复"));
    table.clearResults();
    QCOMPARE(table.cell(ColResult, 0), QByteArray());
    QCOMPARE(table.cell(ColResult, 1), QByteArray());
    QCOMPARE(table.cell(ColNewName, 0), QByteArray("n"));
    QCOMPARE(table.path(1), QByteArray("/a/y.jpg"));
}

// The tester checks the model's consistency after each call. rowsReordered takes a permutation of
// the rows, and columnsChanged takes a first and last column.
void TestFileTable::modelPassesItemModelTester()
{
    FileTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.fillGrid({"/a/1.jpg", "/a/2.jpg", "/b/3.png"});
    QVERIFY(model.setData(model.index(1, ColNewName), QStringLiteral("新"), Qt::EditRole));
    model.rowsReordered({2, 0, 1});
    model.clearResults();
    model.columnsChanged(ColOldName, ColResult);
    model.fillGrid({});
    model.fillGrid({"/c/4.gif"});
    QCOMPARE(model.rowCount(), 1);
}

// Only the new-name column is editable: setData on an old name returns false. Edited text is
// stored as UTF-8 with its spaces kept.
void TestFileTable::modelEditsOnlyNewNames()
{
    FileTableModel model;
    model.fillGrid({"/a/x.jpg"});
    QVERIFY(!(model.flags(model.index(0, ColOldName)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(0, ColNewName)) & Qt::ItemIsEditable);
    QVERIFY(!model.setData(model.index(0, ColOldName), QStringLiteral("y"), Qt::EditRole));
    QVERIFY(model.setData(model.index(0, ColNewName), QStringLiteral(" 照片 "), Qt::EditRole));
    QCOMPARE(model.table().cell(ColNewName, 0), QStringLiteral(" 照片 ").toUtf8());
    QCOMPARE(model.headerData(ColNewName, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("新名称"));
    // Bytes that are not UTF-8 show as escapes; the cell keeps them.
    model.fillGrid({"/a/\xff.jpg"});
    QCOMPARE(model.data(model.index(0, ColOldName), Qt::DisplayRole).toString(), QStringLiteral("\\xff"));
    QCOMPARE(model.table().cell(ColOldName, 0), QByteArray("\xff"));
}

// Every line ends with "\r\n", the last one included. A trailing "\n" adds no extra empty line, an
// inner blank line is kept, and empty text gives no bytes.
void TestFileTable::crLfLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("one-line") << QStringLiteral("a") << QByteArray("a\r\n");
    QTest::newRow("ended-line") << QStringLiteral("a\n") << QByteArray("a\r\n");
    QTest::newRow("two-lines") << QStringLiteral("a\n原因") << QByteArray("a\r\n原因\r\n");
    QTest::newRow("blank-line-kept") << QStringLiteral("a\n\nb") << QByteArray("a\r\n\r\nb\r\n");
}

void TestFileTable::crLfLines()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, file);
    QCOMPARE(toCrLfLines(text), file);
}

QTEST_GUILESS_MAIN(TestFileTable)
#include "tst_filetable.moc"
