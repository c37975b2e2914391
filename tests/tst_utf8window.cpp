// "名称转为UTF-8" through its dialog: new names and results in the list, the counts in the status
// line, and an archive that cannot be read shown in the error box with the list left as it was.
#include "list/filetable.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "testhelpers.h"
#include "utf8Names.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace zorvane;

namespace {

// Runs the command; drive handles its dialog.
void runUtf8(TfrmMain &window, std::function<void(TfrmUtf8 *)> drive)
{
    bool driven = false;
    test::onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmUtf8 *>(modal);
        QVERIFY(dialog);
        driven = true;
        drive(dialog);
        const bool closed = !dialog->isVisible();
        if (!closed)
            dialog->reject();
        QVERIFY2(closed, "the dialog stayed open");
    });
    window.actUtf8->trigger();
    QVERIFY(driven);
}

const PathList listed = {"/dl/\xd1\xf9\xc6\xb7.xlsx", "/dl/plain.jpg", "/dl/\xa6\xd4-\xc8.txt", "/dl/\xff.bin"};

} // namespace

class TestUtf8Window : public QObject
{
    Q_OBJECT

private slots:
    void inTheWorkMenu();
    void convertsOnOk();
    void cancelChangesNothing();
    void unreadableArchiveShowsAnError();
    void foldersFollowTheRename();
};

void TestUtf8Window::inTheWorkMenu()
{
    TfrmMain window;
    const QList<QAction *> menus = window.menuBar()->actions();
    const auto work = std::find_if(menus.begin(), menus.end(),
                                   [](QAction *a) { return a->text() == QStringLiteral("操作"); });
    QVERIFY(work != menus.end());
    QVERIFY((*work)->menu()->actions().contains(window.actUtf8));
    QCOMPARE(window.actUtf8->text(), QStringLiteral("名称转为UTF-8"));
}

void TestUtf8Window::convertsOnOk()
{
    TfrmMain window;
    window.show();
    window.model()->fillGrid(listed);
    runUtf8(window, [](TfrmUtf8 *dialog) { QTest::mouseClick(dialog->bbtnOk, Qt::LeftButton); });
    const FileTable &table = window.model()->table();
    QCOMPARE(test::columnOf(table, ColNewName), QByteArrayList({"样品", "", "", ""}));
    QCOMPARE(test::columnOf(table, ColResult),
             QByteArrayList({"", "保持不变", "名称已损坏,无法还原", "不是GBK编码"}));
    QCOMPARE(window.sbInfo->text(),
             QStringLiteral("转为UTF-8: 1 个已转换, 1 个已是UTF-8, 1 个不是GBK编码, 1 个名称已损坏"));
}

void TestUtf8Window::cancelChangesNothing()
{
    TfrmMain window;
    window.model()->fillGrid(listed);
    window.model()->table().setCell(ColNewName, 1, "typed");
    runUtf8(window, [](TfrmUtf8 *dialog) { QTest::mouseClick(dialog->bbtnCancel, Qt::LeftButton); });
    QCOMPARE(test::columnOf(window.model()->table(), ColNewName), QByteArrayList({"", "typed", "", ""}));
    QVERIFY(window.sbInfo->text().isEmpty());
}

void TestUtf8Window::unreadableArchiveShowsAnError()
{
    TfrmMain window;
    window.model()->fillGrid(listed);
    window.model()->table().setCell(ColNewName, 1, "typed");
    QString shown;
    runUtf8(window, [&](TfrmUtf8 *dialog) {
        dialog->ledtZip->setText(QStringLiteral("/no/such/archive.zip"));
        test::onNextModal([&](QWidget *box) {
            shown = qobject_cast<QMessageBox *>(box)->text();
            box->close();
        });
        QTest::mouseClick(dialog->bbtnOk, Qt::LeftButton);
    });
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY2(shown.startsWith(QStringLiteral("无法打开ZIP文件 /no/such/archive.zip")), qPrintable(shown));
    QCOMPARE(test::columnOf(window.model()->table(), ColNewName), QByteArrayList({"", "typed", "", ""}));
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// "包括目录": the GBK folder below the loaded one is renamed after its file by "换名", and the list's
// folder cells follow; the status lines count the folders.
void TestUtf8Window::foldersFollowTheRename()
{
    const test::TempTree tree;
    const QByteArray trip = "\xb4\xba\xd3\xce/"; // 春游
    test::writeFile(tree.path(), trip + "\xd5\xd5\xc6\xac.jpg", "photo"); // 照片
    TfrmMain window;
    window.show();
    window.loadPaths({tree.path()}); // loads the folder's files only, and knows the folder
    QCOMPARE(window.model()->table().loadedFolders(), QByteArrayList{tree.path() + '/'});
    window.model()->fillGrid({tree.path() + '/' + trip + "\xd5\xd5\xc6\xac.jpg"});
    window.model()->table().setLoadedFolders({tree.path() + '/'});
    runUtf8(window, [](TfrmUtf8 *dialog) {
        QVERIFY(!dialog->ckbFolders->isChecked());
        dialog->ckbFolders->setChecked(true);
        QTest::mouseClick(dialog->bbtnOk, Qt::LeftButton);
    });
    QVERIFY2(window.sbInfo->text().endsWith(
                     QStringLiteral("; 目录: 1 个待转换, 0 个已是UTF-8, 0 个不是GBK编码, 0 个名称已损坏")),
             qPrintable(window.sbInfo->text()));
    window.actRename->trigger();
    QCOMPARE(window.sbInfo->text(), QStringLiteral("成功替换 1 个文件, 转换 1 个目录"));
    const QByteArray renamed = tree.path() + "/春游/";
    QCOMPARE(test::readFile(renamed + "照片.jpg"), QByteArray("photo"));
    QCOMPARE(test::columnOf(window.model()->table(), ColFolder), QByteArrayList{renamed});
    QVERIFY(window.model()->table().folderRenames().isEmpty()); // taken by the run
}

QTEST_MAIN(TestUtf8Window)
#include "tst_utf8window.moc"
