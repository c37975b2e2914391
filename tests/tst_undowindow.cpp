// Undo of the last run in the main window, the ordered-renames option, a journal folder that cannot
// be written, and the offer at start to undo a run that was cut short.
#include "apply/journal.h"
#include "apply/undo.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "testhelpers.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Writes the files under root, builds a table whose new names come from rows such as "a.txt>b",
// then loads the same paths into the window and copies each new-name cell across by row index,
// which relies on the window listing the rows in the table's order.
void listFiles(TfrmMain &window, const QByteArray &root, const QByteArrayList &files, const QByteArrayList &rows)
{
    writeFiles(root, files);
    FileTable table = listWithNewNames(root, rows);
    PathList paths;
    for (int row = 0; row < table.rowCount(); ++row)
        paths.append(table.path(row));
    window.model()->fillGrid(paths);
    for (int row = 0; row < table.rowCount(); ++row)
        window.model()->table().setCell(ColNewName, row, table.cell(ColNewName, row));
}

// Answers the next message box with button, after checking that its text holds text.
void answerNextMessageBox(const QString &text, QMessageBox::StandardButton button, QString *seen = nullptr)
{
    // The lambda captures by value, so text and button outlive the caller's temporaries; seen must
    // stay valid until the box appears.
    onNextModal([=](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        if (seen)
            *seen = box->text();
        // The box text is stored in seen before this check, so a caller can still inspect it after
        // a failed match.
        QVERIFY2(box->text().contains(text), qPrintable(box->text()));
        box->button(button)->click();
    });
}

// Points the journal at a folder that cannot be made, for the life of this object.
class UnwritableJournalFolder
{
public:
    // m_saved is read before anything changes, so the destructor restores the value from before
    // this object existed.
    explicit UnwritableJournalFolder(const QByteArray &root)
        : m_saved(qgetenv("XDG_DATA_HOME"))
    {
        writeFile(root, "a-file");
        // a-file is a regular file, so no data folder can be created beneath it and opening the
        // journal there fails.
        qputenv("XDG_DATA_HOME", root + "/a-file/data");
    }
    ~UnwritableJournalFolder() { qputenv("XDG_DATA_HOME", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

class TestUndoWindow : public QObject
{
    Q_OBJECT

private slots:
    void undoAfterRename();
    void undoAfterCopyClearsResults();
    void orderedOption();
    void journalFolderUnwritable_data();
    void journalFolderUnwritable();
    void unfinishedRunOfferedAtStart();
    void nothingToUndo();
    void undoElsewhereIsFollowed();
};

void TestUndoWindow::undoAfterRename()
{
    TempTree tree;
    TfrmMain window;
    window.show();
    // The row "x.txt>" gives x.txt an empty new name, so only a.txt and c.txt are renamed and the
    // x row ends Unchanged.
    listFiles(window, tree.path(), {"a.txt:A", "c.txt:C", "x.txt:X"}, {"a.txt>b", "c.txt>d", "x.txt>"});

    window.actRename->trigger();
    QCOMPARE(window.sbInfo->text(), QStringLiteral("成功替换 2 个文件"));
    QVERIFY(window.actUndo->isEnabled());
    QString question;
    // The answer is queued before the trigger because the question is modal and blocks the trigger
    // until it is answered.
    answerNextMessageBox(QStringLiteral("撤销"), QMessageBox::Yes, &question);
    window.actUndo->trigger();

    // The question names both the folder of the run and the count of renamed files.
    QVERIFY(question.contains(QStringLiteral(" 在 %1 中的换名: 2 个文件?").arg(QString::fromUtf8(tree.path()))));
    QCOMPARE(treeContents(tree.path()), (QByteArrayList{"a.txt:A", "c.txt:C", "x.txt:X"}));
    // The undo also takes the list back, so the old-name column shows a and c again.
    QCOMPARE(columnOf(window.model()->table(), ColOldName), (QByteArrayList{"a", "c", "x"}));
    QCOMPARE(window.model()->table().outcome(0), RowOutcome::None);
    QCOMPARE(window.model()->table().outcome(2), RowOutcome::Unchanged); // not touched by the undo
    QCOMPARE(window.sbInfo->text(), QStringLiteral("撤销完成: 2 个文件已恢复"));
    QVERIFY(!window.actUndo->isEnabled());
}

void TestUndoWindow::undoAfterCopyClearsResults()
{
    TempTree tree;
    // out is the target folder for the copy; the folder chooser is answered before actSaveto opens
    // it.
    makeFolder(tree.path() + "/out");
    TfrmMain window;
    window.show();
    listFiles(window, tree.path(), {"a.txt:A", "c.txt:C"}, {"a.txt>b", "c.txt>d"});
    chooseInNextFolderChooser(tree.path() + "/out");
    window.actSaveto->trigger();
    // One letter per row: both rows report success.
    QCOMPARE(outcomeLetters(window.model()->table()), QByteArray("SS"));

    answerNextMessageBox(QStringLiteral("撤销"), QMessageBox::Yes);
    window.actUndo->trigger();

    // The undo removes only the copies, so out stays as an empty folder and the originals are
    // unchanged.
    QCOMPARE(treeContents(tree.path()), (QByteArrayList{"a.txt:A", "c.txt:C", "out/"}));
    // The undo clears each row's outcome back to none.
    QCOMPARE(outcomeLetters(window.model()->table()), QByteArray("--"));
    QCOMPARE(window.sbInfo->text(), QStringLiteral("撤销完成: 2 个文件已恢复"));
}

void TestUndoWindow::orderedOption()
{
    TempTree tree;
    TfrmMain window;
    window.show();
    QVERIFY(window.actOrdered->isCheckable());
    QVERIFY(!window.actOrdered->isChecked());
    // The new names swap the two files, so each file's target name is held by the other file.
    listFiles(window, tree.path(), {"a.txt:A", "b.txt:B"}, {"a.txt>b", "b.txt>a"});

    window.actRename->trigger();
    // With the option off the swap cannot go ahead, so the first run renames nothing.
    QCOMPARE(window.sbInfo->text(), QStringLiteral("成功替换 0 个文件"));
    window.actOrdered->setChecked(true);
    window.actRename->trigger();

    // With the option on, both renames succeed and the contents swap: a.txt now holds B.
    QCOMPARE(window.sbInfo->text(), QStringLiteral("成功替换 2 个文件"));
    QCOMPARE(treeContents(tree.path()), (QByteArrayList{"a.txt:B", "b.txt:A"}));
    answerNextMessageBox(QStringLiteral("2 个文件?"), QMessageBox::Yes);
    window.actUndo->trigger();
    QCOMPARE(treeContents(tree.path()), (QByteArrayList{"a.txt:A", "b.txt:B"}));
    QCOMPARE(columnOf(window.model()->table(), ColOldName), (QByteArrayList{"a", "b"}));
}

void TestUndoWindow::journalFolderUnwritable_data()
{
    // goOn chooses the answer given to the warning that no undo record can be kept.
    QTest::addColumn<bool>("goOn");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestUndoWindow::journalFolderUnwritable()
{
    QFETCH(bool, goOn);
    TempTree tree;
    // The files live in a subfolder, so a-file, which UnwritableJournalFolder writes at the root,
    // stays out of treeContents(files).
    const QByteArray files = tree.path() + "/files";
    TfrmMain window;
    window.show();
    listFiles(window, files, {"a.txt:A"}, {"a.txt>b"});
    // This marker shows that answering No leaves the status line as it was.
    window.sbInfo->setText(QStringLiteral("earlier"));
    // The journal location changes only after the listing, so the rename run is the first step to
    // meet it.
    const UnwritableJournalFolder unwritable(tree.path());

    answerNextMessageBox(QStringLiteral("无法记录撤销信息, 仍然继续?"), goOn ? QMessageBox::Yes : QMessageBox::No);
    window.actRename->trigger();

    QCOMPARE(treeContents(files), QByteArrayList{goOn ? "b.txt:A" : "a.txt:A"});
    QCOMPARE(window.sbInfo->text(), goOn ? QStringLiteral("成功替换 1 个文件") : QStringLiteral("earlier"));
    QCOMPARE(window.model()->table().outcome(0), goOn ? RowOutcome::Success : RowOutcome::None);
    // In both cases no journal was written, so there is nothing to undo.
    QVERIFY(!window.actUndo->isEnabled());
}

// A run killed after its first rename: the journal says what was planned and that the step was
// made, but not that the run finished.
void TestUndoWindow::unfinishedRunOfferedAtStart()
{
    TempTree tree;
    const QByteArray root = tree.path();
    writeFiles(root, {"a.txt:A", "c.txt:C", "out/"});
    {
        // The writer is scoped, so it is closed before the window opens and reads the journal.
        JournalWriter journal;
        QVERIFY(journal.open(lastJournalPath(), nullptr));
        // Two steps are planned, but only the first is carried out and marked done; nothing
        // records that the run finished.
        QVERIFY(journal.start(JournalKind::Rename, 2));
        journal.plan({root + "/a.txt", root + "/b.txt", {}, std::nullopt, stampOf(root + "/a.txt"), 1});
        journal.plan({root + "/c.txt", root + "/d.txt", {}, std::nullopt, stampOf(root + "/c.txt"), 1});
        QVERIFY(journal.flush());
        // Only a.txt is actually renamed, which matches step 0 being marked done.
        QCOMPARE(std::rename((root + "/a.txt").constData(), (root + "/b.txt").constData()), 0);
        journal.setState(0, StepState::Done);
    }
    TfrmMain window;
    window.show();

    QString question;
    // The question counts 1 file because only one step is marked done.
    answerNextMessageBox(QStringLiteral("1 个文件"), QMessageBox::Yes, &question);
    window.offerUndoOfUnfinishedRun();

    QCOMPARE(question, QStringLiteral("上次换名没有正常结束, 涉及 1 个文件。撤销上次操作吗?"));
    // b.txt goes back to a.txt; c.txt was never moved.
    QCOMPARE(treeContents(root), (QByteArrayList{"a.txt:A", "c.txt:C", "out/"}));
    QCOMPARE(window.sbInfo->text(), QStringLiteral("撤销完成: 1 个文件已恢复"));
    // A second call finds nothing left to settle, so the offer is not repeated.
    QVERIFY(!settleUnfinishedRun(lastJournalPath())); // asked once only
}

void TestUndoWindow::nothingToUndo()
{
    TempTree tree;
    // With the journal folder unwritable, no journal left by the earlier tests can be found.
    const UnwritableJournalFolder noJournal(tree.path());
    TfrmMain window;
    window.show();
    QVERIFY(!window.actUndo->isEnabled());
    answerNextMessageBox(QStringLiteral("没有可以撤销的操作"), QMessageBox::Ok);
    // Called directly because the action is disabled, and triggering a disabled action does
    // nothing.
    window.actUndoExecute();
}

// Two windows: one renames, the other undoes after a question that names the run and defaults to
// No. The first window's list follows once it is active again; a third window that listed the same
// files before the run is told its list is out of date.
void TestUndoWindow::undoElsewhereIsFollowed()
{
    TempTree tree;
    TfrmMain stale, runner, other;
    runner.show();
    listFiles(runner, tree.path(), {"a.txt:A", "c.txt:C"}, {"a.txt>b", "c.txt>d"});
    // stale lists the files already written by runner, with empty new names, before the run
    // happens.
    listFiles(stale, tree.path(), {}, {"a.txt>", "c.txt>"});
    runner.actRename->trigger();
    QCOMPARE(columnOf(runner.model()->table(), ColOldName), (QByteArrayList{"b", "d"}));

    onNextModal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        box->button(QMessageBox::Yes)->click();
    });
    // other has no run of its own; its undo works from the shared journal that runner wrote.
    other.actUndo->setEnabled(true);
    other.actUndoExecute();
    QCOMPARE(treeContents(tree.path()), (QByteArrayList{"a.txt:A", "c.txt:C"}));

    // followJournal is called directly on each window, standing for the moment that window becomes
    // active again.
    runner.followJournal();
    stale.followJournal();
    QCOMPARE(columnOf(runner.model()->table(), ColOldName), (QByteArrayList{"a", "c"}));
    QCOMPARE(runner.sbInfo->text(), QStringLiteral("上次操作已在别处撤销, 列表已随之恢复"));
    QVERIFY(!runner.actUndo->isEnabled());
    // stale listed the files before the run, so it is told its list is out of date rather than
    // being restored.
    QVERIFY2(stale.sbInfo->text().startsWith(QStringLiteral("列表已过期")), qPrintable(stale.sbInfo->text()));
}

QTEST_MAIN(TestUndoWindow)
#include "tst_undowindow.moc"
