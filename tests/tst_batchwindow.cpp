/*
 * Drives the main window through the spreadsheet-lookup dialog and its rename action on one copy
 * of a sample folder. It then runs the executable in batch mode, with the same sheet and columns,
 * on a second copy. Finally it compares the two folders, names and contents. makePlate builds both
 * copies the same way and one sheet serves both runs. The window run has to finish before the
 * batch run starts and before either folder is read.
 */
#include "linkExcel.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "testhelpers.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <dirent.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Name and content of every file in a folder, sorted.
QList<QPair<QByteArray, QByteArray>> folderContents(const QByteArray &folder)
{
    // Returns an empty list when the folder cannot be opened, so an unreadable folder compares
    // equal to an empty one.
    QList<QPair<QByteArray, QByteArray>> entries;
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return entries;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            entries.append({name, readFile(folder + '/' + name)});
    }
    closedir(dir);
    // Sorting by name and then content removes readdir's order, which can differ between two
    // folders that hold the same names.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Writes four .ab1 files whose content names their well, plus notes.txt, which no row of the sheet
// names. The last well name is not valid UTF-8 and has no row in the sheet either.
void makePlate(const QByteArray &folder)
{
    for (const char *well : {"A01", "A02", "B01", "\xb0\xe5"}) // the last one GBK bytes
        writeFile(folder, QByteArray(well) + ".ab1", QByteArray("trace of ") + well);
    writeFile(folder, "notes.txt", "not in the sheet");
}

} // namespace

// The window and the batch mode run the same core functions: the same lookup and rename on two
// copies of one folder leave the two folders alike.
class TestBatchWindow : public QObject
{
    Q_OBJECT

private slots:
    void windowAndBatchRunsGiveTheSameFolder();
};

void TestBatchWindow::windowAndBatchRunsGiveTheSameFolder()
{
    TempTree tree;
    const QByteArray inWindow = tree.path() + "/window", inBatch = tree.path() + "/batch";
    makePlate(inWindow);
    makePlate(inBatch);
    const QByteArray sheet = tree.path() + "/samples.csv";
    // The sheet repeats A01, names a well with no file, and gives B01 an empty new name. Its lines
    // end in CRLF.
    writeFile(tree.path(), "samples.csv", "孔位,样品\r\nA01,样品-1\r\nA02,样品-2\r\nA01,重复\r\n板,样品-4\r\nB01,\r\n");

    TfrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.loadPaths({inWindow});
    bool driven = false;
    // The handler is registered before actExcel is triggered because the dialog is modal. The
    // nested handler answers the file chooser that bbtnGetFile opens.
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmLinkExcel *>(modal);
        QVERIFY(dialog);
        onNextModal([&](QWidget *chooser) { acceptFileDialog(qobject_cast<QFileDialog *>(chooser), QFile::decodeName(sheet)); });
        QTest::mouseClick(dialog->bbtnGetFile, Qt::LeftButton);
        dialog->cbSheet->setCurrentIndex(0);
        // setCurrentIndex alone emits no activated signal, so it is emitted by hand, as if a user
        // had picked the sheet.
        emit dialog->cbSheet->activated(0);
        // Column 0 is the old name and column 1 the new one, the same columns the batch run names
        // with --old and --new.
        dialog->cbOldName->setCurrentIndex(0);
        dialog->cbNewName->setCurrentIndex(1);
        QVERIFY(dialog->bbtnOk->isEnabled());
        QTest::mouseClick(dialog->bbtnOk, Qt::LeftButton);
        driven = true;
    });
    window.actExcel->trigger();
    // A QVERIFY failing inside the handler returns only from the lambda, so driven tells whether
    // the dialog was really worked through.
    QVERIFY(driven);
    window.actRename->trigger();

    QProcess batch;
    // The batch arguments chain the same steps as the window: list the folder, look up new names
    // in the sheet, then rename.
    batch.start(QStringLiteral(ZORVANE_EXECUTABLE),
                {QStringLiteral("list"), QFile::decodeName(inBatch), QStringLiteral("lookup"),
                 QStringLiteral("--sheet-file"), QFile::decodeName(sheet), QStringLiteral("--old"),
                 QStringLiteral("孔位"), QStringLiteral("--new"), QStringLiteral("样品"), QStringLiteral("rename")});
    // The batch process gets up to 60 seconds and must exit with code 0 before the folders are
    // compared.
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.exitCode(), 0);

    const auto renamed = folderContents(inWindow);
    QCOMPARE(folderContents(inBatch), renamed);
    QVERIFY(renamed.contains({QByteArray("样品-1.ab1"), QByteArray("trace of A01")}));
    QVERIFY(renamed.contains({QByteArray("B01.ab1"), QByteArray("trace of B01")})); // an empty new name keeps the file
}

QTEST_MAIN(TestBatchWindow)
#include "tst_batchwindow.moc"
