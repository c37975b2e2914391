// "保存列表" in the main window: the save dialog, the written file, and a window left as it was.
#include "errorbox.h"
#include "filegridview.h"
#include "list/errortext.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "testhelpers.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QProgressBar>
#include <QTest>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// What must not change by an export, cancelled, done or failed.
struct WindowState {
    QByteArrayList oldNames;
    QModelIndex current;
    QString status;

    bool operator==(const WindowState &) const = default;
};

WindowState stateOf(TfrmMain &window)
{
    return {columnOf(window.model()->table(), ColOldName), window.advGrid->currentIndex(),
            window.sbInfo->text()};
}

// A window listing three files, the current cell on the second row's new name, a status line.
void prepare(TfrmMain &window)
{
    window.model()->fillGrid(pathsOf({"a", "b", "c"}));
    window.advGrid->setCurrentIndex(window.model()->index(1, ColNewName));
    window.sbInfo->setText(QStringLiteral("成功替换 3 个文件"));
}

QByteArray csvOfThreeFiles()
{
    return "\xEF\xBB\xBF,序号,原名称,新名称,后缀,目录,处理结果\r\n"
           ",1,a,,.jpg,/photos/,\r\n"
           ",2,b,,.jpg,/photos/,\r\n"
           ",3,c,,.jpg,/photos/,\r\n";
}

} // namespace

class TestExportWindow : public QObject
{
    Q_OBJECT

private slots:
    void cancelWritesNothing();
    void saveThroughTheDialog_data();
    void saveThroughTheDialog();
    void failureShowsErrorBox();
    void replacingAsksFirst_data();
    void replacingAsksFirst();
};

void TestExportWindow::cancelWritesNothing()
{
    TfrmMain window;
    window.show();
    prepare(window);
    const WindowState before = stateOf(window);
    const TempTree dir;
    onNextModal([&dir](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        dialog->setDirectory(QFile::decodeName(dir.path()));
        dialog->selectFile(QStringLiteral("list.xls"));
        dialog->reject();
    });
    window.actSaveToExcel->trigger();
    QVERIFY(stateOf(window) == before);
    QVERIFY(!exists(dir.path() + "/list.xls"));
}

void TestExportWindow::saveThroughTheDialog_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("magic"); // how the written file begins

    const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    QTest::newRow("xls-by-default") << "" << QByteArray("list") << QByteArray("list.xls") << ole2;
    QTest::newRow("xlsx-entry") << "EXCEL 2007 (*.xlsx)" << QByteArray("list") << QByteArray("list.xlsx")
                                << QByteArray("PK\x03\x04");
    QTest::newRow("csv-entry") << "CSV (*.csv)" << QByteArray("list") << QByteArray("list.csv")
                               << csvOfThreeFiles();
    QTest::newRow("typed-csv-wins") << "" << QByteArray("list.csv") << QByteArray("list.csv")
                                    << csvOfThreeFiles();
    QTest::newRow("other-extension-takes-entry") << "" << QByteArray("list.txt") << QByteArray("list.txt")
                                                 << ole2;
}

// The entry chosen, or the extension typed, names the format; the window stays as it was.
void TestExportWindow::saveThroughTheDialog()
{
    QFETCH(QString, filter);
    QFETCH(QByteArray, typed);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, magic);

    TfrmMain window;
    window.show();
    prepare(window);
    const WindowState before = stateOf(window);
    const TempTree dir;
    writeFile(dir.path(), "doc", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"); // a PDF by its contents only
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->nameFilters(),
                 QStringList({"EXCEL (*.xls)", "EXCEL 2007 (*.xlsx)", "CSV (*.csv)"}));
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("EXCEL (*.xls)"));
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("xls"));
        QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        // Icons and types come from names, never from contents (which can block, as /proc/kmsg does).
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QVERIFY(dialog->iconProvider());
        QCOMPARE(dialog->iconProvider()->type(QFileInfo(QFile::decodeName(dir.path() + "/doc"))),
                 QFileDialog::tr("File"));
        if (!filter.isEmpty()) {
            dialog->selectNameFilter(filter);
            emit dialog->filterSelected(filter); // as the dialog's own filter box tells it
        }
        acceptFileDialog(dialog, QFile::decodeName(dir.path() + '/' + typed));
    });
    window.actSaveToExcel->trigger();
    QVERIFY(readFile(dir.path() + '/' + written).startsWith(magic));
    QVERIFY(stateOf(window) == before);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(window.pb->isHidden());
}

// A failed export shows the standard error box with the system's reason once the window is back
// to normal, and keeps the earlier file.
void TestExportWindow::failureShowsErrorBox()
{
    TfrmMain window;
    window.show();
    prepare(window);
    const WindowState before = stateOf(window);
    const TempTree dir;
    writeFile(dir.path(), "list.xls/earlier", "EARLIER"); // the chosen name is a folder
    const QByteArray path = dir.path() + "/list.xls";

    QString shown;
    bool busyWhileShown = true;
    onNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), applicationTitle());
        QCOMPARE(box->icon(), QMessageBox::Critical);
        shown = box->text();
        busyWhileShown = QApplication::overrideCursor() || window.pb->isVisible();
        box->accept();
    });
    window.saveListToWorkbook(path, workbook::WorkbookFormat::Xls);
    QVERIFY2(shown.contains(QFile::decodeName(path)) && shown.contains(systemErrorText(EISDIR)),
             qPrintable(shown));
    QVERIFY(!busyWhileShown);
    QCOMPARE(readFile(path + "/earlier"), "EARLIER");
    QVERIFY(stateOf(window) == before);
}

void TestExportWindow::replacingAsksFirst_data()
{
    QTest::addColumn<QByteArray>("earlier"); // what the chosen file held
    QTest::addColumn<bool>("listed");        // the chosen file is a file of the list
    QTest::addColumn<int>("answer");         // to the question; 0: no question may come
    QTest::addColumn<bool>("replaced");

    const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 earlier workbook", 24);
    const QByteArray jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);
    QTest::newRow("earlier workbook: no question") << ole2 << false << 0 << true;
    QTest::newRow("photo: no") << jpeg << false << int(QMessageBox::No) << false;
    QTest::newRow("photo: default is no") << jpeg << false << int(QMessageBox::Escape) << false;
    QTest::newRow("photo: yes") << jpeg << false << int(QMessageBox::Yes) << true;
    QTest::newRow("listed workbook: no") << ole2 << true << int(QMessageBox::No) << false;
}

// "保存列表" replaces an earlier workbook without a word, but asks before replacing anything else or
// a file of the list; the answer No leaves the file alone.
void TestExportWindow::replacingAsksFirst()
{
    QFETCH(QByteArray, earlier);
    QFETCH(bool, listed);
    QFETCH(int, answer);
    QFETCH(bool, replaced);

    TfrmMain window;
    window.show();
    const TempTree dir;
    writeFile(dir.path(), "photo.xls", earlier);
    const QByteArray path = dir.path() + "/photo.xls";
    window.model()->fillGrid(listed ? PathList{path} : pathsOf({"a"}));
    bool asked = false;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        if (answer != 0) { // a question that came unasked would wait for good and fail the test
            onNextModal([&](QWidget *next) {
                auto *box = qobject_cast<QMessageBox *>(next);
                QVERIFY(box);
                asked = true;
                QCOMPARE(box->text(), QStringLiteral("文件已存在且不是工作簿: 替换吗?"));
                QCOMPARE(box->defaultButton(), qobject_cast<QPushButton *>(box->button(QMessageBox::No)));
                if (answer == QMessageBox::Escape)
                    QTest::keyClick(box, Qt::Key_Return); // the default button
                else
                    box->button(QMessageBox::StandardButton(answer))->click();
            });
        }
        acceptFileDialog(dialog, QFile::decodeName(path));
    });
    window.actSaveToExcel->trigger();
    QTRY_COMPARE(asked, answer != 0);
    QCOMPARE(readFile(path) != earlier, replaced);
}

QTEST_MAIN(TestExportWindow)
#include "tst_exportwindow.moc"
