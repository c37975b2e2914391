// The check commands of the main window: the result column, the status line, nothing on the disk.
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "testhelpers.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// a.txt and b.txt swapped, c.txt to e, d.txt without a new name.
void listFourFiles(TfrmMain &window, const QByteArray &root)
{
    // Each file's content is its own name, so after a run the content shows which original file
    // ended up under which name.
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        writeFile(root, name, name);
    window.model()->fillGrid({root + "/a.txt", root + "/b.txt", root + "/c.txt", root + "/d.txt"});
    FileTable &table = window.model()->table();
    // Rows 0 and 1 trade names and row 2 becomes e; row 3 keeps an empty new name and so stands
    // for a row with nothing to do.
    table.setCell(ColNewName, 0, "b");
    table.setCell(ColNewName, 1, "a");
    table.setCell(ColNewName, 2, "e");
}

// Reads the cells through the model's data() rather than the table, so it sees the texts as the
// view shows them, one per row in row order.
QStringList resultColumn(const TfrmMain &window)
{
    QStringList texts;
    for (int row = 0; row < window.model()->rowCount(); ++row)
        texts.append(window.model()->index(row, ColResult).data().toString());
    return texts;
}

} // namespace

class TestCheckWindow : public QObject
{
    Q_OBJECT

private slots:
    void checkBeforeRename();
    void checkOfTheDesignState();
    void checkFollowsOrderedMode();
    void checkBeforeCopyAsksForTheFolder();
    void cancelledCopyCheckChangesNothing();
};

void TestCheckWindow::checkBeforeRename()
{
    TempTree tree;
    TfrmMain window;
    window.show();
    listFourFiles(window, tree.path());
    // Preloaded text lets the test prove that a check writes nothing into the log pane.
    window.memFile->setPlainText(QStringLiteral("line of an earlier run"));

    QVERIFY(window.actCheck->isEnabled());
    window.actCheck->trigger();

    // Without ordered mode the swap is a conflict on both rows, c.txt is runnable and d.txt is
    // unchanged; the status line counts one runnable and two problems, so the unchanged row counts
    // as neither.
    QCOMPARE(resultColumn(window), (QStringList{"顺序冲突", "顺序冲突", "可执行", "保持不变"}));
    QCOMPARE(window.sbInfo->text(), QStringLiteral("检查: 1 个可执行, 2 个有问题"));
    QCOMPARE(window.memFile->toPlainText(), QStringLiteral("line of an earlier run"));
    // The check must restore any busy cursor it set before returning.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    for (const char *name : {"/a.txt", "/b.txt", "/c.txt", "/d.txt"})
        QCOMPARE(readFile(tree.path() + name), QByteArray(name + 1));
    QVERIFY(!exists(tree.path() + "/e.txt"));

    // The run that follows overwrites the check's texts with its own.
    window.actRename->trigger();
    QCOMPARE(resultColumn(window), (QStringList{"失败,文件重复", "失败,文件重复", "成功", "保持不变"}));
}

// With "按顺序修正" ticked the run passes the swap through a temporary name, and the check says so.
void TestCheckWindow::checkFollowsOrderedMode()
{
    TempTree tree;
    TfrmMain window;
    window.show();
    listFourFiles(window, tree.path());
    // The check has to read this action's state, since the same four rows are runnable here but
    // conflicting in checkBeforeRename.
    window.actOrdered->setChecked(true);

    window.actCheck->trigger();

    QCOMPARE(resultColumn(window), (QStringList{"可执行", "可执行", "可执行", "保持不变"}));
    QCOMPARE(window.sbInfo->text(), QStringLiteral("检查: 3 个可执行, 0 个有问题"));
    window.actRename->trigger();
    QCOMPARE(resultColumn(window), (QStringList{"成功", "成功", "成功", "保持不变"}));
    // a.txt now holds b.txt's content, so the swap happened on disk.
    QCOMPARE(readFile(tree.path() + "/a.txt"), QByteArray("b.txt"));
}

void TestCheckWindow::checkOfTheDesignState()
{
    TfrmMain window;
    window.show();
    window.actCheck->trigger();
    // With nothing listed the model still has exactly one row, whose result reads unchanged and
    // counts toward neither total.
    QCOMPARE(resultColumn(window), QStringList{"保持不变"});
    QCOMPARE(window.sbInfo->text(), QStringLiteral("检查: 0 个可执行, 0 个有问题"));
}

void TestCheckWindow::checkBeforeCopyAsksForTheFolder()
{
    TempTree tree;
    TfrmMain window;
    window.show();
    listFourFiles(window, tree.path());
    window.model()->table().setCell(ColNewName, 1, "e"); // b.txt and c.txt both to e.txt
    // Row 0 (a.txt to b) would replace this existing file in out/.
    writeFile(tree.path(), "out/b.txt", "earlier");
    // Answers the folder chooser that the copy check opens, with out/ as the target.
    chooseInNextFolderChooser(tree.path() + "/out");

    window.actCheckSaveto->trigger();

    QCOMPARE(resultColumn(window), (QStringList{"将替换已有文件", "目标重复", "目标重复", "保持不变"}));
    QCOMPARE(window.sbInfo->text(), QStringLiteral("检查: 1 个可执行, 2 个有问题"));
    QCOMPARE(readFile(tree.path() + "/out/b.txt"), QByteArray("earlier"));
    QVERIFY(!exists(tree.path() + "/out/e.txt"));
}

void TestCheckWindow::cancelledCopyCheckChangesNothing()
{
    TempTree tree;
    TfrmMain window;
    window.show();
    listFourFiles(window, tree.path());
    window.sbInfo->setText(QStringLiteral("earlier summary"));
    // Rejects the folder chooser, which cancels the copy check before it touches any row or the
    // status line.
    onNextModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });

    window.actCheckSaveto->trigger();

    // Four empty strings: no row got a result text.
    QCOMPARE(resultColumn(window), QStringList(4, QString()));
    QCOMPARE(window.sbInfo->text(), QStringLiteral("earlier summary"));
}

QTEST_MAIN(TestCheckWindow)
#include "tst_checkwindow.moc"
