// The correspondence-table dialog and command: the dialog's states as workbook, sheet and columns
// are chosen, its failures, and runs through the main window.
#include "errorbox.h"
#include "filegridview.h"
#include "linkExcel.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "clippedtexts.h"
#include "testhelpers.h"
#include "workbookdata.h"
#include "ziptestutil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using namespace zorvane;
using namespace zorvane::test;

namespace {

QStringList itemsOf(const QComboBox *list)
{
    // The texts of all entries in index order, for comparing a list's contents in one step.
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->itemText(i));
    return items;
}

// Picks an entry as the user does, so the list reports it as chosen even when it already was.
void pick(QComboBox *list, int index)
{
    // The index is set first, so whatever handles activated already sees the new current entry.
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// The text of the error box that action brings up, closing the box; empty when none came up.
QString errorShownBy(const std::function<void()> &action)
{
    QString shown;
    // Every 10 ms while action runs, including inside the modal loop of a box that action opens.
    QTimer watch; // ends with the call, so it never catches a later dialog
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&shown] {
        // Only a message box that is the active modal widget is taken; any other modal window is
        // left alone.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->windowTitle(), applicationTitle());
            shown = box->text();
            // Accepting closes the box, so its modal loop ends and action can return.
            box->accept();
        }
    });
    watch.start();
    action();
    // The last box's text, or empty when none came up while action ran.
    return shown;
}

void verifyNothingToPick(const TfrmLinkExcel &dialog)
{
    // Both column lists empty and OK disabled: the state before a sheet is picked and after any
    // failure.
    QCOMPARE(dialog.cbOldName->count(), 0);
    QCOMPARE(dialog.cbNewName->count(), 0);
    QVERIFY(!dialog.bbtnOk->isEnabled());
}

// The sheet used by most tests: old names, new names and two more columns.
const QByteArray photosSheet = QStringLiteral("原文件名,新文件名,,名称,名称\n"
                                              "IMG_0001,春游01,,a,b\n"
                                              "IMG_0002,春游02,,c,d\n"
                                              "IMG_0003,,,e,f\n")
                                   .toUtf8();

} // namespace

class TestLinkExcelWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void layout();
    void largerFontCutsNoLabel();
    void choicesLeadThroughTheStates();
    void okNeedsTwoDifferentColumns();
    void statusLineWarnsOfFormulasWithoutResults();
    void failures_data();
    void failures();
    void failedOpeningDropsTheEarlierWorkbook();
    void cancelledReadsLeaveNothingPicked();
    void runThroughTheWindow();
    void workbooksFromSpreadsheets_data();
    void workbooksFromSpreadsheets();
    void emptyListStillRuns();
    void cancelChangesNothing();
    void optionsAreKeptAfterOkOnly();

private:
    // Made anew in init() for each test, so every test starts with its own folder holding
    // photos.csv.
    std::unique_ptr<TempTree> m_tree;
    QString m_photos;
};

void TestLinkExcelWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true); // keeps the options the tests tick away from the user's
}

void TestLinkExcelWindow::init()
{
    // The application's saved settings are cleared before each test, so options ticked and kept by
    // one test do not show up in the next.
    QSettings(QStringLiteral("Zorvane"), QStringLiteral("Zorvane")).clear();
    m_tree = std::make_unique<TempTree>();
    writeFile(m_tree->path(), "photos.csv", photosSheet);
    // A file name the dialog can open, decoded from the bytes of the path.
    m_photos = QFile::decodeName(m_tree->path() + "/photos.csv");
}

// Laid out for 12 pixels, the dialog grows with a larger font; its sizes stay the minimum.
void TestLinkExcelWindow::largerFontCutsNoLabel()
{
    const test::LargerFont font(18);
    TfrmLinkExcel dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The texts that do not fit their widgets, joined with '|' for the failure message.
    const QStringList clipped = test::clippedTexts(&dialog);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'|')));
    // Even with the larger font, OK keeps at least the 75 by 25 it has at the default size.
    QVERIFY(dialog.bbtnOk->width() >= 75 && dialog.bbtnOk->height() >= 25);
}

void TestLinkExcelWindow::layout()
{
    TfrmLinkExcel dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("对应表"));
    QCOMPARE(dialog.bbtnGetFile->text(), QStringLiteral("选择Excel表"));
    // The sizes below are those of the layout at its default font.
    QCOMPARE(dialog.bbtnGetFile->size(), QSize(193, 25));
    QCOMPARE(dialog.bbtnOk->text(), QStringLiteral("确定"));
    QCOMPARE(dialog.BitBtn3->text(), QStringLiteral("取消"));
    QCOMPARE(dialog.bbtnOk->size(), QSize(75, 25));
    QCOMPARE(dialog.BitBtn3->size(), QSize(75, 25));
    QVERIFY(!dialog.bbtnOk->isEnabled());
    QCOMPARE(dialog.cbSheet->width(), 177);
    QCOMPARE(dialog.cbOldName->width(), 147);
    QCOMPARE(dialog.cbNewName->width(), 147);
    QCOMPARE(dialog.StatusBar1->height(), 19);
    const QLabel *note = dialog.StatusBar1->findChild<QLabel *>();
    QVERIFY(note);
    QCOMPARE(note->text(), QStringLiteral("仅对Excel97/2000进行测试,更高版本未经测试"));
    for (const QCheckBox *option :
         {dialog.ckbIgnoreCase, dialog.ckbTrimBlanks, dialog.ckbKeyWithExtension, dialog.ckbWellNames})
        QVERIFY(!option->isChecked());
    QCOMPARE(dialog.ckbWellNames->text(), QStringLiteral("孔位号补零"));
    verifyNothingToPick(dialog);
    QCOMPARE(dialog.cbSheet->count(), 0);

    // Focus starts on the chooser button; ten presses of Tab pass the nine other widgets in turn
    // and come back round to cbSheet.
    QCOMPARE(QApplication::focusWidget(), dialog.bbtnGetFile);
    QList<QWidget *> visited;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
    }
    const QList<QWidget *> expected{dialog.cbSheet,       dialog.cbOldName,     dialog.cbNewName,
                                    dialog.ckbIgnoreCase, dialog.ckbTrimBlanks, dialog.ckbKeyWithExtension,
                                    dialog.ckbWellNames,  dialog.BitBtn3,       dialog.bbtnGetFile,
                                    dialog.cbSheet};
    QCOMPARE(visited, expected); // OK is skipped while it is disabled
}

void TestLinkExcelWindow::choicesLeadThroughTheStates()
{
    // A second, tab-separated workbook whose only sheet is named after the file, as photos.csv
    // gives "photos".
    writeFile(m_tree->path(), "other.tsv", "a\tb\n1\t2\n");
    TfrmLinkExcel dialog;
    dialog.show();

    // Opening lists the sheets but picks none (index -1), so there are no columns yet and OK stays
    // disabled.
    QCOMPARE(errorShownBy([&] { dialog.openWorkbookFile(m_photos); }), QString());
    QCOMPARE(itemsOf(dialog.cbSheet), QStringList{"photos"});
    QCOMPARE(dialog.cbSheet->currentIndex(), -1);
    verifyNothingToPick(dialog);

    pick(dialog.cbSheet, 0);
    // The title is shown when it is unique; a column without a title shows its letter, "C"; equal
    // titles get the letter added, "名称 (D)" and "名称 (E)".
    const QStringList columns{"原文件名", "新文件名", "C", "名称 (D)", "名称 (E)"};
    QCOMPARE(itemsOf(dialog.cbOldName), columns);
    QCOMPARE(itemsOf(dialog.cbNewName), columns);
    QCOMPARE(dialog.cbOldName->currentIndex(), -1);
    QCOMPARE(dialog.cbNewName->currentIndex(), -1);
    // The three data rows of photosSheet; the title row is not counted.
    QCOMPARE(dialog.sheet().rows.size(), size_t(3));

    dialog.cbOldName->setCurrentIndex(0);
    dialog.cbNewName->setCurrentIndex(1);
    QVERIFY(dialog.bbtnOk->isEnabled());

    pick(dialog.cbSheet, 0); // the same sheet again starts the columns over
    QCOMPARE(itemsOf(dialog.cbOldName), columns);
    QCOMPARE(dialog.cbOldName->currentIndex(), -1);
    QVERIFY(!dialog.bbtnOk->isEnabled());

    dialog.cbOldName->setCurrentIndex(0);
    dialog.cbNewName->setCurrentIndex(1);
    // Another workbook clears the columns and the sheet read before, even with both columns
    // chosen.
    dialog.openWorkbookFile(QFile::decodeName(m_tree->path() + "/other.tsv"));
    QCOMPARE(itemsOf(dialog.cbSheet), QStringList{"other"});
    QCOMPARE(dialog.cbSheet->currentIndex(), -1);
    verifyNothingToPick(dialog);
    QCOMPARE(dialog.sheet().columnCount, 0);
}

void TestLinkExcelWindow::okNeedsTwoDifferentColumns()
{
    TfrmLinkExcel dialog;
    dialog.show();
    dialog.openWorkbookFile(m_photos);
    pick(dialog.cbSheet, 0);

    // Columns 3 and 4 are the two with the same title.
    dialog.cbOldName->setCurrentIndex(3);
    QVERIFY(!dialog.bbtnOk->isEnabled()); // one list only
    dialog.cbNewName->setCurrentIndex(3);
    QVERIFY(!dialog.bbtnOk->isEnabled()); // the same column
    dialog.cbNewName->setCurrentIndex(4);
    QVERIFY(dialog.bbtnOk->isEnabled()); // equal titles, different columns
    // The columns are told by index, so equal titles do not mix them up.
    QCOMPARE(dialog.oldNameColumn(), 3);
    QCOMPARE(dialog.newNameColumn(), 4);
}

// openpyxl stores no formula results: the status line names the first such cell until another
// sheet is picked.
void TestLinkExcelWindow::statusLineWarnsOfFormulasWithoutResults()
{
    const QByteArray path = m_tree->path() + "/formulas.xlsx";
    // B2 holds a formula with no stored value, so the message names row 2, column B.
    writeZip(path, xlsxMembers("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>old</t></is></c>"
                               "<c r=\"B1\" t=\"inlineStr\"><is><t>new</t></is></c></row>"
                               "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>IMG_1</t></is></c><c r=\"B2\"><f>A2</f></c></row>"));
    TfrmLinkExcel dialog;
    dialog.show();
    dialog.openWorkbookFile(QFile::decodeName(path));
    pick(dialog.cbSheet, 0);
    QCOMPARE(dialog.StatusBar1->currentMessage(),
             QStringLiteral("第 2 行 B 列是公式,文件中没有保存计算结果: 请用电子表格打开并保存一次"));
    // Opening another workbook clears the message.
    dialog.openWorkbookFile(m_photos);
    QCOMPARE(dialog.StatusBar1->currentMessage(), QString());
}

void TestLinkExcelWindow::failures_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("failsAtSheet");
    QTest::addColumn<QString>("problem");
    // Bytes that are no workbook; the length is given so the zero byte inside is kept.
    QTest::newRow("not a workbook") << QByteArray("photo.xls") << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10)
                                    << false << QStringLiteral("不是可读的工作簿");
    QTest::newRow("empty file") << QByteArray("empty.xls") << QByteArray() << false
                                << QStringLiteral("是空的");
    QTest::newRow("missing file") << QByteArray("missing.xls") << QByteArray() << false
                                  << QStringLiteral("不存在");
    // A title row alone, or only empty lines, opens without error; the failure shows only when the
    // sheet is picked.
    QTest::newRow("titles only") << QByteArray("titles.csv") << QByteArray("old,new\n") << true
                                 << QStringLiteral("只有标题行");
    QTest::newRow("empty sheet") << QByteArray("blank.csv") << QByteArray("\n\n") << true
                                 << QStringLiteral("是空的");
}

void TestLinkExcelWindow::failures()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, failsAtSheet);
    QFETCH(QString, problem);
    // The missing-file case writes nothing, so its path does not exist.
    if (name != "missing.xls")
        writeFile(m_tree->path(), name, content);
    const QString path = QFile::decodeName(m_tree->path() + '/' + name);
    TfrmLinkExcel dialog;
    dialog.show();
    // A working state first, so the failure below has a chosen sheet and columns to clear.
    dialog.openWorkbookFile(m_photos);
    pick(dialog.cbSheet, 0);
    dialog.cbOldName->setCurrentIndex(0);
    dialog.cbNewName->setCurrentIndex(1);

    QString shown = errorShownBy([&] { dialog.openWorkbookFile(path); });
    // Opening shows no error yet still clears the columns; the error comes when the sheet is
    // picked.
    if (failsAtSheet) {
        QCOMPARE(shown, QString());
        verifyNothingToPick(dialog);
        shown = errorShownBy([&] { pick(dialog.cbSheet, 0); });
    } else {
        QCOMPARE(dialog.cbSheet->count(), 0);
    }
    // The message names the file's full path and the problem the row expects.
    QVERIFY2(shown.contains(path) && shown.contains(problem), qPrintable(shown + " / " + path));
    QVERIFY(dialog.isVisible());
    verifyNothingToPick(dialog);

    // After the failure the dialog stays usable: the same workbook opens and lists its five
    // columns.
    dialog.openWorkbookFile(m_photos); // the user can try again
    pick(dialog.cbSheet, 0);
    QCOMPARE(dialog.cbOldName->count(), 5);
}

void TestLinkExcelWindow::failedOpeningDropsTheEarlierWorkbook()
{
    TfrmLinkExcel dialog;
    dialog.show();
    dialog.openWorkbookFile(m_photos);
    // No such file exists, and the sheet list from photos.csv must not survive the failure.
    errorShownBy([&] { dialog.openWorkbookFile(m_photos + QStringLiteral(".gone")); });
    QCOMPARE(dialog.cbSheet->count(), 0); // nothing left to pick that would read another file
    verifyNothingToPick(dialog);
}

// A read stopped with 取消 is no failure: it shows no error and leaves nothing open or picked, and
// the next read goes ahead.
void TestLinkExcelWindow::cancelledReadsLeaveNothingPicked()
{
    TfrmLinkExcel dialog;
    dialog.show();
    CancelFlag cancel{false};
    bool stop = false;
    // Each read takes the value of stop into the cancel flag first; a read that sees the flag
    // throws WorkCancelled, which the runner turns into false.
    dialog.setReadRunner([&](const QString &, const std::function<void(const workbook::ReadProgress &)> &read) {
        cancel = stop;
        try {
            read({&cancel, {}});
        } catch (const WorkCancelled &) {
            return false;
        }
        return true;
    });
    const QString workbook = workbookFixture(QStringLiteral("full.xlsx"));
    stop = true;
    QCOMPARE(errorShownBy([&] { dialog.openWorkbookFile(workbook); }), QString());
    QCOMPARE(dialog.cbSheet->count(), 0);
    stop = false;
    dialog.openWorkbookFile(workbook);
    // full.xlsx has three sheets; this read went ahead because stop was cleared.
    QCOMPARE(dialog.cbSheet->count(), 3);
    stop = true;
    // Picking with stop set reads the sheet cancelled, with no error box, and leaves no sheet
    // picked.
    QCOMPARE(errorShownBy([&] { pick(dialog.cbSheet, 0); }), QString());
    QCOMPARE(dialog.cbSheet->currentIndex(), -1);
    verifyNothingToPick(dialog);
    stop = false;
    pick(dialog.cbSheet, 0);
    QVERIFY(dialog.cbOldName->count() > 0);
}

namespace {

// A main window listing IMG_0001 .. IMG_0004 (.jpg) whose new names read "keep".
void fillList(TfrmMain &window)
{
    // Four .jpg files whose new names all read "keep", so a row the table does not change shows up
    // as "keep" afterwards.
    window.model()->fillGrid(pathsOf({"IMG_0001", "IMG_0002", "IMG_0003", "IMG_0004"}));
    for (int row = 0; row < 4; ++row)
        window.model()->table().setCell(ColNewName, row, "keep");
}

// Runs the command, handing its dialog to drive; fails when the dialog stays open.
void runCommand(TfrmMain &window, const std::function<void(TfrmLinkExcel *)> &drive)
{
    bool driven = false;
    // The handler runs when the command's dialog comes up modally; what drive does happens inside
    // its exec loop.
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmLinkExcel *>(modal);
        QVERIFY(dialog);
        driven = true;
        drive(dialog);
        const bool closed = !dialog->isVisible();
        // Closed before failing, so the command's exec returns and the test does not hang on an
        // open dialog.
        if (!closed)
            dialog->reject();
        QVERIFY2(closed, "the dialog stayed open");
    });
    // The command must be enabled for trigger() to open the dialog.
    QVERIFY(window.actExcel->isEnabled());
    window.actExcel->trigger();
    QVERIFY(driven);
}

// Chooses the workbook through the dialog's file chooser, as the user does.
void chooseWorkbook(TfrmLinkExcel *dialog, const QString &path)
{
    QStringList filters;
    QString suffix;
    // The chooser's filters and default suffix are kept before it is accepted, since it is gone
    // after the click.
    onNextModal([&](QWidget *modal) {
        auto *chooser = qobject_cast<QFileDialog *>(modal);
        QVERIFY(chooser);
        filters = chooser->nameFilters();
        suffix = chooser->defaultSuffix();
        acceptFileDialog(chooser, path);
    });
    // The click opens the chooser modally; the handler above accepts it with path.
    QTest::mouseClick(dialog->bbtnGetFile, Qt::LeftButton);
    QCOMPARE(filters.value(0), QStringLiteral("Excel (*.xls *.xlsx)"));
    QVERIFY(filters.contains(QStringLiteral("OpenDocument (*.ods)")));
    QCOMPARE(suffix, QStringLiteral("xls"));
}

} // namespace

void TestLinkExcelWindow::runThroughTheWindow()
{
    TfrmMain window;
    window.show();
    fillList(window);

    runCommand(window, [this](TfrmLinkExcel *dialog) {
        chooseWorkbook(dialog, m_photos);
        QCOMPARE(itemsOf(dialog->cbSheet), QStringList{"photos"});
        dialog->cbSheet->setFocus();
        // With no sheet picked, Down picks the first sheet and fills both column lists.
        QTest::keyClick(dialog->cbSheet, Qt::Key_Down); // the keyboard picks the sheet
        QCOMPARE(dialog->cbOldName->count(), 5);
        dialog->cbOldName->setCurrentIndex(0);
        dialog->cbNewName->setCurrentIndex(1);
        // Return in a column list presses OK, the dialog's default button, which closes the
        // dialog.
        QTest::keyClick(dialog->cbNewName, Qt::Key_Return); // Enter presses OK
    });

    // IMG_0001 and IMG_0002 get their names, IMG_0003 gets the sheet's empty new name, and
    // IMG_0004, not in the sheet, keeps "keep": 3 matched and 1 without a row.
    QCOMPARE(columnOf(window.model()->table(), ColNewName),
             (QByteArrayList{"春游01", "春游02", "", "keep"}));
    QCOMPARE(window.sbInfo->text(), QStringLiteral("使用对应表对应 3 个文件; 1 个文件在表中没有对应"));
    // The grid reads the same model, so the new name shows there too.
    QCOMPARE(window.advGrid->model()->data(window.advGrid->model()->index(0, ColNewName)).toString(),
             QStringLiteral("春游01"));
    // The report heads the failure list, each line naming the sheet row or the file.
    QCOMPARE(window.memFile->toPlainText(), QStringLiteral("对应表检查:\n文件 /photos/IMG_0004.jpg 在表中没有对应"));
}

void TestLinkExcelWindow::workbooksFromSpreadsheets_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("sheets");
    QTest::newRow("xls (LibreOffice)") << "full.xls" << QStringList{"对应表", "Sheet2", "隐藏"};
    QTest::newRow("csv in GB18030") << "full-gb18030.csv" << QStringList{"full-gb18030"};
}

// The fixture sheet: duplicate keys, a trailing blank, a trailing no-break space, a leading zero, an
// empty new name and an empty column title.
void TestLinkExcelWindow::workbooksFromSpreadsheets()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, sheets);
    TfrmMain window;
    // Eight files against the fixture sheet's rows.
    window.model()->fillGrid(pathsOf({"IMG_0001", "IMG_0002", "IMG_0003", "IMG_0004", "0042",
                                      "IMG_0006", "照片", "IMG_0009"}));
    for (int row = 0; row < 8; ++row)
        window.model()->table().setCell(ColNewName, row, "keep");

    runCommand(window, [&](TfrmLinkExcel *dialog) {
        dialog->openWorkbookFile(QStringLiteral(ZORVANE_TEST_DATA "/workbooks/") + fileName);
        QCOMPARE(itemsOf(dialog->cbSheet), sheets);
        pick(dialog->cbSheet, 0);
        QCOMPARE(itemsOf(dialog->cbOldName).mid(0, 3), (QStringList{"原文件名", "新文件名", "C"}));
        dialog->cbOldName->setCurrentIndex(0);
        dialog->cbNewName->setCurrentIndex(1);
        dialog->bbtnOk->click();
    });

    // Five names come from the sheet and three rows keep "keep", which makes up the eight files;
    // the two that would match with blanks trimmed are among those three, because trimming is off
    // here.
    QCOMPARE(columnOf(window.model()->table(), ColNewName),
             (QByteArrayList{"春游01", "春游02", "keep", "keep", "前导零", "", "相片", "keep"}));
    QCOMPARE(window.sbInfo->text(),
             QStringLiteral("使用对应表对应 5 个文件; 另有 2 个在忽略首尾空格后可对应; "
                            "表中 2 行没有对应的文件; 3 个文件在表中没有对应"));
    // The blanks that kept two rows from matching are told, and the key given twice.
    const QString report = window.memFile->toPlainText();
    QVERIFY2(report.startsWith(QStringLiteral("对应表检查:\n")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("含看不见的字符: 首尾有空格")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("不间断空格 U+00A0")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("重复, 新名称不同")), qPrintable(report));
}

void TestLinkExcelWindow::emptyListStillRuns()
{
    TfrmMain window;
    // An empty list still runs the command; every data row of the sheet is then counted as having
    // no file.
    window.model()->fillGrid({});
    runCommand(window, [this](TfrmLinkExcel *dialog) {
        dialog->openWorkbookFile(m_photos);
        pick(dialog->cbSheet, 0);
        dialog->cbOldName->setCurrentIndex(0);
        dialog->cbNewName->setCurrentIndex(1);
        dialog->bbtnOk->click();
    });
    QCOMPARE(window.sbInfo->text(), QStringLiteral("使用对应表对应 0 个文件; 表中 3 行没有对应的文件"));
}

void TestLinkExcelWindow::cancelChangesNothing()
{
    TfrmMain window;
    fillList(window);
    // Cancelling must leave this text, since the status line is written only after OK.
    window.sbInfo->setText(QStringLiteral("earlier"));
    runCommand(window, [this](TfrmLinkExcel *dialog) {
        dialog->openWorkbookFile(m_photos);
        pick(dialog->cbSheet, 0);
        dialog->cbOldName->setCurrentIndex(0);
        dialog->cbNewName->setCurrentIndex(1);
        // Escape closes the dialog the way the cancel button does.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QCOMPARE(columnOf(window.model()->table(), ColNewName),
             (QByteArrayList{"keep", "keep", "keep", "keep"}));
    QCOMPARE(window.sbInfo->text(), QStringLiteral("earlier"));
}

void TestLinkExcelWindow::optionsAreKeptAfterOkOnly()
{
    // Three rows that each match only with one option: blanks around IMG_0001, lower case img_0002
    // and the extension on IMG_0003.jpg.
    writeFile(m_tree->path(), "spaced.csv", "old,new\n IMG_0001 ,x\nimg_0002,y\nIMG_0003.jpg,z\n");
    TfrmMain window;
    fillList(window);
    const auto chooseAll = [this](TfrmLinkExcel *dialog) {
        dialog->openWorkbookFile(QFile::decodeName(m_tree->path() + "/spaced.csv"));
        pick(dialog->cbSheet, 0);
        dialog->cbOldName->setCurrentIndex(0);
        dialog->cbNewName->setCurrentIndex(1);
    };

    runCommand(window, [&](TfrmLinkExcel *dialog) {
        chooseAll(dialog);
        dialog->ckbTrimBlanks->setChecked(true);
        dialog->ckbWellNames->setChecked(true);
        // OK applies and keeps trim and well names: only " IMG_0001 " matches, the other two rows
        // are counted as ones that could match, and three files stay unmatched.
        dialog->bbtnOk->click();
    });
    QCOMPARE(window.sbInfo->text(),
             QStringLiteral("使用对应表对应 1 个文件; 另有 1 个在忽略大小写后可对应; "
                            "另有 1 个在原文件名含后缀时可对应; 表中 2 行没有对应的文件; 3 个文件在表中没有对应"));

    runCommand(window, [&](TfrmLinkExcel *dialog) {
        QVERIFY(dialog->ckbTrimBlanks->isChecked());
        QVERIFY(dialog->ckbWellNames->isChecked());
        QVERIFY(!dialog->ckbIgnoreCase->isChecked());
        dialog->ckbIgnoreCase->setChecked(true);
        dialog->ckbKeyWithExtension->setChecked(true);
        dialog->ckbWellNames->setChecked(false);
        // The changed options are thrown away by cancelling, so the next run sees those kept after
        // the last OK.
        dialog->BitBtn3->click();
    });

    runCommand(window, [&](TfrmLinkExcel *dialog) {
        QVERIFY(dialog->ckbTrimBlanks->isChecked());
        QVERIFY(dialog->ckbWellNames->isChecked());
        QVERIFY(!dialog->ckbIgnoreCase->isChecked());
        QVERIFY(!dialog->ckbKeyWithExtension->isChecked());
        QCOMPARE(dialog->cbSheet->count(), 0); // the workbook is not remembered
        dialog->ckbIgnoreCase->setChecked(true);
        dialog->ckbKeyWithExtension->setChecked(true);
        // Both options that were missing are ticked before the table is read, so all three rows
        // match.
        chooseAll(dialog);
        dialog->bbtnOk->click();
    });
    // The three rows get x, y and z; IMG_0004, not in the table, keeps "keep".
    QCOMPARE(columnOf(window.model()->table(), ColNewName), (QByteArrayList{"x", "y", "z", "keep"}));
    QCOMPARE(window.sbInfo->text(), QStringLiteral("使用对应表对应 3 个文件; 1 个文件在表中没有对应"));
}

// A full application object is needed, since these tests show and drive widgets.
QTEST_MAIN(TestLinkExcelWindow)
#include "tst_linkexcelwindow.moc"
