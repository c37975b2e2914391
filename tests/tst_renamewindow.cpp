// The rename and copy commands of the main window: failure list, summary, progress bar and cursor.
#include "filegridview.h"
#include "list/filetablemodel.h"
#include "apply/undo.h"
#include "mainwindow.h"
#include "testhelpers.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <stdexcept>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Lists a.txt (renamed to b, which exists) and c.txt (renamed to d) in the window.
void listTwoFiles(TfrmMain &window, const QByteArray &root)
{
    writeFile(root, "a.txt", "A");
    writeFile(root, "b.txt", "B");
    writeFile(root, "c.txt", "C");
    window.model()->fillGrid({root + "/a.txt", root + "/c.txt"});
    window.model()->table().setCell(ColNewName, 0, "b");
    window.model()->table().setCell(ColNewName, 1, "d");
}

QString cellText(const TfrmMain &window, int column, int row)
{
    return window.model()->index(row, column).data().toString();
}

} // namespace

class TestRenameWindow : public QObject
{
    Q_OBJECT

private slots:
    void renameRun();
    void copyRunAsksForTheFolder();
    void copyIntoABrowsedNonUtf8Folder();
    void cancelledCopyChangesNothing();
    void runCutShortRestoresTheWindow();
    void openEditorIsCommittedFirst_data();
    void openEditorIsCommittedFirst();
    void failureListNamesExactBytes();
    void companionsEntryMovesSidecars();
    void outOfDateListSaysFilesAreMissing();
    void unwritableFolderGivesTheReason();
};

void TestRenameWindow::renameRun()
{
    QTemporaryDir dir;
    const QByteArray root = dir.path().toUtf8();
    TfrmMain window;
    window.show();
    listTwoFiles(window, root);
    window.memFile->setPlainText(QStringLiteral("line of an earlier run"));
    bool busyWhileRunning = false;
    connect(window.work(), &LongWork::started, this, [&] {
        busyWhileRunning = !window.actRename->isEnabled() && QApplication::overrideCursor()
                && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    });

    QVERIFY(window.actRename->isEnabled());
    window.actRename->trigger();

    QCOMPARE(window.memFile->toPlainText(),
             dir.path() + "/a.txt-->" + dir.path() + QStringLiteral("/b.txt 原因:失败,文件重复"));
    QCOMPARE(window.sbInfo->text(), QStringLiteral("成功替换 1 个文件"));
    QVERIFY(busyWhileRunning);
    QVERIFY(window.pb->isHidden());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(cellText(window, ColResult, 0), QStringLiteral("失败,文件重复"));
    QCOMPARE(cellText(window, ColResult, 1), QStringLiteral("成功"));
    QCOMPARE(cellText(window, ColOldName, 1), QStringLiteral("d"));
    QVERIFY(exists(root + "/d.txt"));

    // "清空结果" empties the result column and nothing else.
    const QString failures = window.memFile->toPlainText();
    window.actClearResult->trigger();
    QCOMPARE(cellText(window, ColResult, 0), QString());
    QCOMPARE(cellText(window, ColResult, 1), QString());
    QCOMPARE(cellText(window, ColOldName, 1), QStringLiteral("d"));
    QCOMPARE(cellText(window, ColNewName, 0), QStringLiteral("b"));
    QCOMPARE(window.memFile->toPlainText(), failures);
}

void TestRenameWindow::copyRunAsksForTheFolder()
{
    QTemporaryDir dir;
    const QByteArray root = dir.path().toUtf8();
    TfrmMain window;
    window.show();
    listTwoFiles(window, root);
    writeFile(root, "out/b.txt", "earlier");
    chooseInNextFolderChooser(root + "/out");

    QVERIFY(window.actSaveto->isEnabled());
    window.actSaveto->trigger();

    QCOMPARE(window.sbInfo->text(), QStringLiteral("成功替换 2 个文件"));
    QCOMPARE(window.memFile->toPlainText(), QString());
    QCOMPARE(readFile(root + "/out/b.txt"), QByteArray("A"));
    QCOMPARE(readFile(root + "/out/d.txt"), QByteArray("C"));
    QCOMPARE(cellText(window, ColOldName, 0), QStringLiteral("a"));
    QVERIFY(window.pb->isHidden());
}

void TestRenameWindow::copyIntoABrowsedNonUtf8Folder()
{
    const TempTree dir;
    const QByteArray target = dir.path() + "/\xb4\xba\xd3\xce"; // GBK bytes of 春游
    makeFolder(target);
    TfrmMain window;
    window.show();
    listTwoFiles(window, dir.path());
    chooseInNextFolderChooser(target);
    window.actSaveto->trigger();
    QCOMPARE(window.sbInfo->text(), QStringLiteral("成功替换 2 个文件"));
    QCOMPARE(readFile(target + "/b.txt"), QByteArray("A"));
    QCOMPARE(readFile(target + "/d.txt"), QByteArray("C"));
}

void TestRenameWindow::cancelledCopyChangesNothing()
{
    QTemporaryDir dir;
    TfrmMain window;
    window.show();
    listTwoFiles(window, dir.path().toUtf8());
    window.memFile->setPlainText(QStringLiteral("kept"));
    window.sbInfo->setText(QStringLiteral("earlier summary"));
    onNextModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });

    window.actSaveto->trigger();

    QCOMPARE(window.memFile->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(window.sbInfo->text(), QStringLiteral("earlier summary"));
    QCOMPARE(cellText(window, ColResult, 0), QString());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// An error escaping from the work of a command comes back to the handler once the window is back
// to normal.
void TestRenameWindow::runCutShortRestoresTheWindow()
{
    QTemporaryDir dir;
    TfrmMain window;
    window.show();
    listTwoFiles(window, dir.path().toUtf8());
    QString thrown;
    bool restoredFirst = false;
    try {
        window.work()->run(QStringLiteral("换名"), 2, [&](LongWork::Control &) {
            throw std::runtime_error("cut short");
        });
    } catch (const std::runtime_error &error) {
        thrown = QString::fromUtf8(error.what());
        restoredFirst = window.pb->isHidden() && !QApplication::overrideCursor() && window.actRename->isEnabled();
    }
    QCOMPARE(thrown, QStringLiteral("cut short"));
    QVERIFY(restoredFirst);
    // A run cut short is tidied up as a next start would, so the next test's run is not asked about it.
    settleUnfinishedRun(lastJournalPath());
}

void TestRenameWindow::openEditorIsCommittedFirst_data()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("rename") << false;
    QTest::newRow("copy") << true;
}

// A name typed into the cell without Enter, then the command: the run uses it, and the refresh after
// the run leaves it in the cell.
void TestRenameWindow::openEditorIsCommittedFirst()
{
    QFETCH(bool, copy);
    QTemporaryDir dir;
    const QByteArray root = dir.path().toUtf8();
    TfrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    listTwoFiles(window, root);
    const QModelIndex cell = window.model()->index(1, ColNewName);
    window.advGrid->setFocus();
    window.advGrid->setCurrentIndex(cell);
    window.advGrid->edit(cell);
    auto *editor = qobject_cast<QLineEdit *>(window.advGrid->indexWidget(cell));
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "typed");

    writeFile(root, "out/.keep");
    if (copy)
        chooseInNextFolderChooser(root + "/out");
    (copy ? window.actSaveto : window.actRename)->trigger();

    QCOMPARE(cellText(window, ColResult, 1), QStringLiteral("成功"));
    QCOMPARE(cellText(window, ColNewName, 1), QStringLiteral("typed"));
    QCOMPARE(readFile(root + (copy ? "/out/typed.txt" : "/typed.txt")), QByteArray("C"));
    QVERIFY(!window.advGrid->isEditing());
}

// A file whose name is GBK bytes and one with a line feed: one failure line each, naming the bytes,
// in the list and in its saved file.
void TestRenameWindow::failureListNamesExactBytes()
{
    const TempTree dir;
    const QByteArray &root = dir.path();
    const QString folder = QString::fromUtf8(root);
    TfrmMain window;
    window.show();
    for (const char *name : {"\xd5\xd5.txt", "a\nb.txt", "b.txt"})
        writeFile(root, name);
    window.model()->fillGrid({root + "/\xd5\xd5.txt", root + "/a\nb.txt"});
    window.model()->table().setCell(ColNewName, 0, "b");
    window.model()->table().setCell(ColNewName, 1, "b");

    window.actRename->trigger();

    const QString expected = folder + QStringLiteral("/\\xd5\\xd5.txt-->") + folder + QStringLiteral("/b.txt 原因:失败,文件重复\n")
            + folder + QStringLiteral("/a\\nb.txt-->") + folder + QStringLiteral("/b.txt 原因:失败,文件重复");
    QCOMPARE(window.memFile->toPlainText(), expected);
    window.saveFailureList(folder + QStringLiteral("/failures.txt"));
    const QByteArray saved = readFile(root + "/failures.txt");
    QCOMPARE(saved.count("\r\n"), 2);
    QCOMPARE(saved, (expected + u'\n').toUtf8().replace("\n", "\r\n"));
}

// The list went out of date: its run was taken back elsewhere, so the files it names are gone. A
// second "换名" says so in each row instead of "保持不变".
void TestRenameWindow::outOfDateListSaysFilesAreMissing()
{
    const TempTree dir;
    const QByteArray &root = dir.path();
    TfrmMain window;
    window.show();
    writeFile(root, "a.txt", "A");
    writeFile(root, "c.txt", "C");
    window.model()->fillGrid({root + "/a.txt", root + "/c.txt"});
    window.model()->table().setCell(ColNewName, 0, "x");
    window.actRename->trigger();
    QCOMPARE(outcomeLetters(window.model()->table()), QByteArray("SU"));
    QCOMPARE(::rename((root + "/x.txt").constData(), (root + "/a.txt").constData()), 0);
    QCOMPARE(::rename((root + "/c.txt").constData(), (root + "/d.txt").constData()), 0);

    window.actRename->trigger();

    QCOMPARE(cellText(window, ColResult, 0), QStringLiteral("源文件不存在"));
    QCOMPARE(cellText(window, ColResult, 1), QStringLiteral("源文件不存在"));
    QCOMPARE(window.memFile->toPlainText().count(QStringLiteral("原因:源文件不存在")), 2);
    QCOMPARE(treeContents(root), (QByteArrayList{"a.txt:A", "d.txt:C"}));
}

// In a folder the user cannot write the result keeps the one failure text, and the row's tool-tip
// and the failure list (and its saved file) give the true reason.
void TestRenameWindow::unwritableFolderGivesTheReason()
{
    const TempTree dir;
    const QByteArray folder = dir.path() + "/locked";
    writeFile(folder, "a.txt", "A");
    const WriteProtection locked(folder);
    if (!locked.holds())
        QSKIP("this file system lets root write anyway");
    TfrmMain window;
    window.show();
    window.model()->fillGrid({folder + "/a.txt"});
    window.model()->table().setCell(ColNewName, 0, "b");

    window.actRename->trigger();

    QCOMPARE(cellText(window, ColResult, 0), QStringLiteral("失败,文件重复"));
    const QString tip = window.model()->index(0, ColResult).data(Qt::ToolTipRole).toString();
    QCOMPARE(tip, QStringLiteral("原因: 目录不可写"));
    QVERIFY2(window.memFile->toPlainText().endsWith(QStringLiteral("/b.txt 原因:失败,文件重复 (目录不可写)")),
             qPrintable(window.memFile->toPlainText()));
    window.saveFailureList(QString::fromUtf8(dir.path()) + QStringLiteral("/failures.txt"));
    QVERIFY(readFile(dir.path() + "/failures.txt").contains("(目录不可写)"));
    // A check afterwards says what it finds; the run's reason no longer shows.
    window.actCheck->trigger();
    QCOMPARE(cellText(window, ColResult, 0), QStringLiteral("目录不可写"));
    QVERIFY(window.model()->index(0, ColResult).data(Qt::ToolTipRole).isNull());
}

// "伴随文件一起改名": off at first, remembered by the next window; the check and the run take the
// sidecar along and the result cell counts it.
void TestRenameWindow::companionsEntryMovesSidecars()
{
    QTemporaryDir dir;
    const QByteArray root = dir.path().toUtf8();
    writeFile(root, "IMG_1.CR2", "raw");
    writeFile(root, "IMG_1.xmp", "edits");
    {
        TfrmMain first;
        QVERIFY(!first.actCompanions->isChecked());
        first.actCompanions->setChecked(true);
    }
    TfrmMain window;
    window.show();
    QVERIFY(window.actCompanions->isChecked());
    window.model()->fillGrid({root + "/IMG_1.CR2"});
    window.model()->table().setCell(ColNewName, 0, "春游_001");
    window.actCheck->trigger();
    QCOMPARE(cellText(window, ColResult, 0), QStringLiteral("可执行(+1 个伴随文件)"));
    window.actRename->trigger();
    QCOMPARE(cellText(window, ColResult, 0), QStringLiteral("成功(+1 个伴随文件)"));
    QCOMPARE(cellText(window, ColOldName, 0), QStringLiteral("春游_001"));
    QCOMPARE(readFile(root + "/春游_001.xmp"), QByteArray("edits"));
    QCOMPARE(window.sbInfo->text(), QStringLiteral("成功替换 1 个文件"));
    window.actCompanions->setChecked(false);
}

QTEST_MAIN(TestRenameWindow)
#include "tst_renamewindow.moc"
