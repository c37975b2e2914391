/*
 * Tests the main window and the dialogs it opens, driving real widgets through QtTest. Each test
 * slot gets a new, shown TfrmMain from init, and cleanup deletes it. Modal dialogs are handled by
 * a callback registered with onNextModal, or with chooseInNextFolderChooser for folder browsing,
 * before the action that opens them, because the dialog blocks until answered. TempTree gives each
 * test a scratch folder. Paths stay as bytes and go through QFile::decodeName only where a widget
 * needs text, so names that are not valid UTF-8 can be checked exactly.
 */
#include "about.h"
#include "browseFolder.h"
#include "clippedtexts.h"
#include "dateName.h"
#include "linkExcel.h"
#include "loadPicture.h"
#include "errorbox.h"
#include "filegridview.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "openDir.h"
#include "serialNub.h"
#include "utf8Names.h"
#include "testhelpers.h"

#include <QAction>
#include <QApplication>
#include <QFileIconProvider>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <memory>
#include <sys/stat.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Turns actions into their captions, with "-" for each separator, so a whole menu or tool bar
// layout can be compared as one string list.
QStringList captionsOf(const QList<QAction *> &actions)
{
    QStringList captions;
    for (const QAction *a : actions)
        captions.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return captions;
}

} // namespace

// Receives the links the About dialog opens instead of the desktop.
class LinkCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL passed to open, in the order received; aboutLinksOpen compares the whole list, so
    // both order and count matter.
    QList<QUrl> opened;

public slots:
    // QDesktopServices::setUrlHandler calls this slot by its name "open", so renaming it silently
    // breaks the handler.
    void open(const QUrl &url) { opened.append(url); }
};

// QtTest runs each private slot as a test, calling init before it and cleanup after it; slots
// ending in _data supply the rows for the slot of the same name.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startState();
    void menusAndToolBar();
    void shortcuts();
    void toolBarFollowsALargerFont_data();
    void toolBarFollowsALargerFont();
    void windowsFollowALargerFont_data();
    void windowsFollowALargerFont();
    void actions_data();
    void actions();
    void saveFailureList_data();
    void saveFailureList();
    void saveThroughTheDialogAddsTxt();
    void uncreatableFileShowsErrorAndKeepsList();
    void clearFailureList();
    void errorBoxText_data();
    void errorBoxText();
    void aboutLinksOpen();
    void exitClosesWithoutQuestion();
    void folderDialogOkNeedsBrowse();
    void folderFieldHoldsTheExactForm();
    void folderDialogCustomMask();
    void openDirLoadsTheFolder();
    void openDirLoadsABrowsedNonUtf8Folder();
    void cancelledFolderDialogKeepsRows();
    void minimumSizeCutsNothingOff();
    void sortMarkBesideNarrowHeaderText();

private:
    // Created in init and deleted in cleanup, so it is valid only inside a test slot.
    TfrmMain *m_window = nullptr;
};

void TestMainWindow::init()
{
    m_window = new TfrmMain;
    m_window->show();
    // Sizes and layouts are checked by several tests, so they must wait until the window is really
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindow::cleanup()
{
    // Deletes the window init made, so no state carries from one test into the next.
    delete m_window;
}

void TestMainWindow::startState()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Zorvane V2.5"));
    // 575 wide, or as wide as the tool bar needs to show every command.
    QCOMPARE(m_window->size(), QSize(std::max(575, m_window->minimumWidth()), 528));
    // The grid already has one row before any folder is loaded.
    QCOMPARE(m_window->model()->rowCount(), 1);
    QVERIFY(m_window->memFile->toPlainText().isEmpty());
    QVERIFY(m_window->sbInfo->text().isEmpty());
    QVERIFY(m_window->pb->isHidden());
    QCOMPARE(m_window->Memo1->toPlainText(), QStringLiteral("欢迎使用本软件 "));
    QVERIFY(m_window->Memo1->isReadOnly());
    QVERIFY(m_window->ImgView->pixmap().isNull());
    // The placeholder label has no member of its own, so it is found by its text among Panel4's
    // children.
    const QList<QLabel *> labels = m_window->Panel4->findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [](QLabel *l) { return l->text() == QStringLiteral("空空如也"); }));
}

void TestMainWindow::menusAndToolBar()
{
    const QList<QAction *> menus = m_window->menuBar()->actions();
    QCOMPARE(captionsOf(menus), (QStringList{"文件", "操作", "帮助"}));
    // Separators come out as "-" from captionsOf, so their positions are checked too.
    QCOMPARE(captionsOf(menus[0]->menu()->actions()), (QStringList{"目录", "文件", "-", "保存列表", "-", "退出"}));
    QCOMPARE(captionsOf(menus[1]->menu()->actions()),
             (QStringList{"对应表", "自动编号", "拍摄时间命名", "规则改名", "名称转为UTF-8", "检查", "检查改名另存", "换名", "按顺序修正", "伴随文件一起改名", "改名另存", "撤销上次操作", "-", "清空结果"}));
    QCOMPARE(captionsOf(menus[2]->menu()->actions()), (QStringList{"关于"}));

    // findChild returns the first tool bar found; the window is expected to have just one.
    auto *toolBar = m_window->findChild<QToolBar *>();
    QVERIFY(toolBar);
    // The tool bar holds a subset of the menu commands in menu order, with one separator before
    // exit.
    QCOMPARE(captionsOf(toolBar->actions()),
             (QStringList{"目录", "文件", "-", "保存列表", "对应表", "自动编号", "拍摄时间命名", "规则改名", "检查", "换名", "改名另存", "-", "退出"}));
    QCOMPARE(toolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(toolBar->windowTitle(), QStringLiteral("工具栏")); // what its context menu offers
    // The buttons are at least 55 x 35, larger where their captions need it.
    const QSize button = toolBar->widgetForAction(m_window->actOpenDir)->size();
    // expandedTo only leaves a size unchanged when both sides already reach 55 and 35; a 50 x 40
    // button would expand to 55 x 40 and fail.
    QCOMPARE(button.expandedTo(QSize(55, 35)), button);
}

void TestMainWindow::shortcuts()
{
    // An empty QKeySequence means the action has no shortcut at all.
    const QList<std::pair<QAction *, QKeySequence>> keys = {
            {m_window->actExit, QKeySequence(QStringLiteral("Ctrl+Q"))},
            {m_window->actOpenDir, QKeySequence(QStringLiteral("Ctrl+O"))},
            {m_window->actOpenFile, QKeySequence(QStringLiteral("Ctrl+Shift+O"))},
            {m_window->actSaveToExcel, QKeySequence(QStringLiteral("Ctrl+S"))},
            {m_window->actAbout, QKeySequence(QStringLiteral("F1"))},
            // A key press must never move files.
            {m_window->actRename, QKeySequence()},
            {m_window->actSaveto, QKeySequence()},
            {m_window->actUndo, QKeySequence()}};
    for (const auto &[action, key] : keys)
        QCOMPARE(action->shortcut(), key);
}

namespace {

// The desktop's font at 14 and 16 pt (96 dots per inch), and at 18 pixels.
void largerFontSizes()
{
    // Points become pixels at 96 dots per inch as pt * 96 / 72: 14 pt gives 18.67 and 16 pt gives
    // 21.33, rounded to 19 and 21.
    QTest::addColumn<int>("pixels");
    QTest::newRow("14 pt") << 19;
    QTest::newRow("16 pt") << 21;
    QTest::newRow("18 px") << 18;
}

} // namespace

void TestMainWindow::toolBarFollowsALargerFont_data()
{
    // Shares its rows with the helper, so both font tests cover the same sizes.
    largerFontSizes();
}

// With a larger font the tool buttons grow with their captions instead of eliding them.
void TestMainWindow::toolBarFollowsALargerFont()
{
    QFETCH(int, pixels);
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPixelSize(pixels);
    QApplication::setFont(larger);
    TfrmMain window;
    // The larger font is set only while the window is built, then restored before any check, so a
    // failing check cannot leave the larger font for later tests.
    QApplication::setFont(before);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *toolBar = window.findChild<QToolBar *>();
    for (QAction *action : toolBar->actions()) {
        if (action->isSeparator())
            continue;
        const QWidget *button = toolBar->widgetForAction(action);
        // Worked case: a caption 60 pixels wide needs a button of at least 64; a narrower button
        // would be eliding it. QVERIFY2 names the caption that failed.
        QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(action->text()) + 4,
                 qPrintable(action->text()));
        QVERIFY(button->width() >= 55 && button->height() >= 35);
    }
}

void TestMainWindow::windowsFollowALargerFont_data()
{
    // Rows are every window at each of two sizes, 8 x 2 = 16 rows, named like "关于 14 pt".
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("window");
    const QStringList windows = {QStringLiteral("main"),    QStringLiteral("自动编号"), QStringLiteral("对应表"),
                                 QStringLiteral("拍摄时间命名"), QStringLiteral("选择目录"), QStringLiteral("调入图像"),
                                 QStringLiteral("关于"),    QStringLiteral("名称转为UTF-8")};
    for (const auto &[size, pixels] : {std::pair("14 pt", 19), std::pair("16 pt", 21)}) {
        for (const QString &window : windows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(window, QLatin1String(size)))) << pixels << window;
    }
}

// Each window and dialog made while the desktop's font is larger grows with it: no label or button
// is cut, covered or pushed out of its window (the date dialog's labels, the failure list's buttons).
void TestMainWindow::windowsFollowALargerFont()
{
    QFETCH(int, pixels);
    QFETCH(QString, window);
    // Declared before shown, so it is destroyed after the window built under it.
    const test::LargerFont font(pixels);
    const DateReading reading{};
    std::unique_ptr<QWidget> shown;
    // Chooses the widget by the row's window name; a name matching no branch falls through to
    // TfrmUtf8.
    if (window == QStringLiteral("main"))
        shown = std::make_unique<TfrmMain>();
    else if (window == QStringLiteral("自动编号"))
        shown = std::make_unique<TfrmSerial>(7);
    else if (window == QStringLiteral("对应表"))
        shown = std::make_unique<TfrmLinkExcel>();
    else if (window == QStringLiteral("拍摄时间命名"))
        shown = std::make_unique<TfrmDateName>(QByteArrayList{"Canon EOS R5"}, reading, QStringLiteral("IMG_0001.JPG"));
    else if (window == QStringLiteral("选择目录"))
        shown = std::make_unique<TfrmDir>();
    else if (window == QStringLiteral("调入图像"))
        shown = std::make_unique<TfrmLoadPic>();
    else if (window == QStringLiteral("关于"))
        shown = std::make_unique<TAboutBox>();
    else
        shown = std::make_unique<TfrmUtf8>();
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    // Any text the helper reports is joined with "|" into the failure message, so one run lists
    // every cut text.
    const QStringList clipped = test::clippedTexts(shown.get());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'|')));
}

void TestMainWindow::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("category");
    // Every row is expected to be enabled, and the check against isEnabled keeps it that way.
    QTest::addColumn<bool>("built"); // commands whose work is not built yet are shown disabled
    // An empty hint skips the tool-tip compare below, but the tool button must then show no
    // tool-tip at all.
    QTest::newRow("actOpenDir") << "actOpenDir" << "目录" << "" << "file" << true;
    QTest::newRow("actOpenFile") << "actOpenFile" << "文件" << "选择文件" << "file" << true;
    QTest::newRow("actSaveToExcel") << "actSaveToExcel" << "保存列表" << "" << "file" << true;
    QTest::newRow("actExit") << "actExit" << "退出" << "" << "file" << true;
    QTest::newRow("actExcel") << "actExcel" << "对应表" << "使用对应表填充新名称" << "do" << true;
    QTest::newRow("actBH") << "actBH" << "自动编号" << "自动编号" << "do" << true;
    QTest::newRow("actDateName") << "actDateName" << "拍摄时间命名" << "按拍摄时间填充新名称" << "do" << true;
    QTest::newRow("actRules") << "actRules" << "规则改名" << "用替换、大小写、插入、删除、整理、转写规则填充新名称" << "do" << true;
    QTest::newRow("actCheck") << "actCheck" << "检查" << "检查换名会遇到的问题" << "do" << true;
    QTest::newRow("actCheckSaveto") << "actCheckSaveto" << "检查改名另存" << "" << "do" << true;
    QTest::newRow("actRename") << "actRename" << "换名" << "换名" << "do" << true;
    QTest::newRow("actSaveto") << "actSaveto" << "改名另存" << "" << "do" << true;
    QTest::newRow("actClearResult") << "actClearResult" << "清空结果" << "清除处理结果" << "do" << true;
    QTest::newRow("actAbout") << "actAbout" << "关于" << "" << "help" << true;
}

void TestMainWindow::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QString, category);
    QFETCH(bool, built);
    // Actions are reached as members, not by object name, so each row name is mapped to its member
    // here; a row name missing from this table would give a null action.
    const QHash<QString, QAction *> byName = {
            {"actOpenDir", m_window->actOpenDir},   {"actOpenFile", m_window->actOpenFile},
            {"actSaveToExcel", m_window->actSaveToExcel}, {"actExit", m_window->actExit},
            {"actExcel", m_window->actExcel},       {"actBH", m_window->actBH},
            {"actDateName", m_window->actDateName}, {"actRules", m_window->actRules},
            {"actCheck", m_window->actCheck},       {"actCheckSaveto", m_window->actCheckSaveto},
            {"actRename", m_window->actRename},     {"actSaveto", m_window->actSaveto},
            {"actClearResult", m_window->actClearResult}, {"actAbout", m_window->actAbout}};
    QAction *action = byName.value(name);
    QCOMPARE(action->text(), caption);
    if (!hint.isEmpty())
        QCOMPARE(action->toolTip(), hint);
    // The category is a dynamic property set on the action, read back as a string.
    QCOMPARE(action->property("category").toString(), category);
    QCOMPARE(action->isEnabled(), built);
    QVERIFY(!action->icon().isNull());
    // A non-null icon is not enough; it must also render a pixmap at 16 x 16.
    QVERIFY(!action->icon().pixmap(16, 16).isNull());

    // The tool button shows the hint as its tool-tip, and nothing (not the caption) without one.
    auto *button = qobject_cast<QToolButton *>(m_window->findChild<QToolBar *>()->widgetForAction(action));
    // Actions that have no tool button, or that are disabled, have no tool-tip to check.
    if (!button || !action->isEnabled())
        return;
    // Clears any tool-tip left from a previous row, so the text read below comes only from this
    // event.
    QToolTip::hideText();
    // A synthetic tool-tip event at the button's centre, in local and global coordinates, triggers
    // the same path as hovering.
    QHelpEvent help(QEvent::ToolTip, button->rect().center(), button->mapToGlobal(button->rect().center()));
    QApplication::sendEvent(button, &help);
    // For an empty hint this proves the button does not fall back to showing its caption.
    QCOMPARE(QToolTip::text(), hint);
    QToolTip::hideText();
}

void TestMainWindow::saveFailureList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("existing");
    // The exact bytes expected on disk: every line, the last one included, ends with CR LF, and an
    // empty list writes an empty file.
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("empty-list") << QString() << false << QByteArray();
    QTest::newRow("typed-lines") << QStringLiteral("/p/a.jpg-->/p/b.jpg 原因:失败,文件重复\n手写")
                                 << false << QByteArray("/p/a.jpg-->/p/b.jpg 原因:失败,文件重复\r\n手写\r\n");
    // The older file is longer than the new text, so a leftover tail would show if the file were
    // not replaced whole.
    QTest::newRow("replaces-existing") << QStringLiteral("x") << true << QByteArray("x\r\n");
}

void TestMainWindow::saveFailureList()
{
    QFETCH(QString, text);
    QFETCH(bool, existing);
    QFETCH(QByteArray, file);
    const TempTree dir;
    const QByteArray path = dir.path() + "/fails.txt";
    if (existing)
        writeFile(dir.path(), "fails.txt", "an older, longer list\r\n");
    m_window->memFile->setPlainText(text);
    // saveFailureList takes text, so the byte path is decoded here and must map back to the same
    // file.
    m_window->saveFailureList(QFile::decodeName(path));
    QCOMPARE(readFile(path), file);
}

void TestMainWindow::saveThroughTheDialogAddsTxt()
{
    const TempTree dir;
    m_window->memFile->setPlainText(QStringLiteral("line"));
    writeFile(dir.path(), "doc", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"); // a PDF by its contents only
    // Registered before the click because the save dialog blocks until answered.
    onNextModal([&dir](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("TXT (*.txt)")});
        // Icons and types come from names, never from contents (which can block, as /proc/kmsg does).
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QVERIFY(dialog->iconProvider());
        // The file has no extension, so the generic type "File" shows the provider went by the
        // name alone.
        QCOMPARE(dialog->iconProvider()->type(QFileInfo(QFile::decodeName(dir.path() + "/doc"))),
                 QFileDialog::tr("File"));
        // The chosen name has no extension; the check below expects ".txt" to be added.
        acceptFileDialog(dialog, QFile::decodeName(dir.path() + "/fails"));
    });
    m_window->bbtnSaveFiles->click();
    QCOMPARE(readFile(dir.path() + "/fails.txt"), QByteArray("line\r\n"));
}

void TestMainWindow::uncreatableFileShowsErrorAndKeepsList()
{
    const TempTree dir;
    const QByteArray folder = dir.path() + "/locked";
    writeFile(folder, "keep");
    ::chmod(folder.constData(), 0555);
    // Deleting a folder that does not exist is harmless; it just makes sure "gone" is absent.
    if (::geteuid() == 0) // root writes anywhere; a missing folder cannot be written by anyone
        ::rmdir(QByteArray(folder + "/gone").constData());
    // A plain user is refused by the read-only folder; root is refused because the parent folder
    // "gone" does not exist.
    const QString target = QFile::decodeName(folder + (::geteuid() == 0 ? "/gone/x.txt" : "/x.txt"));

    QString shown, caption;
    onNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        shown = box->text();
        caption = box->windowTitle();
        QCOMPARE(box->icon(), QMessageBox::Critical);
        // Accepting the box lets saveFailureList return so the results can be checked.
        box->accept();
    });
    m_window->memFile->setPlainText(QStringLiteral("kept"));
    m_window->saveFailureList(target);
    // The message ends with the full stop that errorBoxText adds.
    QCOMPARE(shown, QStringLiteral("无法创建文件 %1.").arg(target));
    QCOMPARE(caption, applicationTitle());
    // A failed save must not clear the list, so the user can still save it elsewhere.
    QCOMPARE(m_window->memFile->toPlainText(), QStringLiteral("kept"));
}

void TestMainWindow::clearFailureList()
{
    m_window->memFile->setPlainText(QStringLiteral("a\nb"));
    m_window->bbtnClearList->click();
    QVERIFY(m_window->memFile->toPlainText().isEmpty());
    // Clearing a list that is already empty leaves it empty without any prompt.
    m_window->bbtnClearList->click();
    QVERIFY(m_window->memFile->toPlainText().isEmpty());
}

void TestMainWindow::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // errorBoxText adds a full stop unless the text already ends with "." or "!"; empty text stays
    // empty.
    QTest::newRow("letter") << "Cannot create file /a/b.txt" << "Cannot create file /a/b.txt.";
    QTest::newRow("full-stop") << "Done." << "Done.";
    QTest::newRow("exclamation") << "Stop!" << "Stop!";
    // Chinese text also gets the ASCII full stop.
    QTest::newRow("chinese") << "无法读取" << "无法读取.";
    QTest::newRow("empty") << "" << "";
}

void TestMainWindow::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(zorvane::errorBoxText(message), shown);
}

void TestMainWindow::aboutLinksOpen()
{
    LinkCatcher catcher;
    // Routes https and mailto links to the catcher, so no browser or mail program opens during the
    // test.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    TAboutBox about(m_window);
    QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
    for (QLabel *link : {about.Comments, about.Label2, about.Label4}) {
        // Takes the text between the first pair of double quotes, so for <a href="X">home</a> it
        // gives X.
        const QString href = link->text().section(u'"', 1, 1);
        // Emitting the signal acts like clicking the link without needing the label's geometry.
        emit link->linkActivated(href);
    }
    // The handlers are removed before the comparison, so a failure cannot leave them set for later
    // tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    // The labels were activated in this order, so the URLs must be home page, download page, then
    // mail.
    QCOMPARE(catcher.opened,
             (QList<QUrl>{QUrl(TAboutBox::homePage()), QUrl(TAboutBox::downloadPage()),
                          QUrl(QStringLiteral("mailto:") + TAboutBox::emailAddress())}));

    // actAbout opens the box modally; the callback checks it and closes it so trigger returns.
    onNextModal([](QWidget *modal) {
        QCOMPARE(modal->windowTitle(), QStringLiteral("关于"));
        qobject_cast<QDialog *>(modal)->accept();
    });
    m_window->actAbout->trigger();
}

void TestMainWindow::exitClosesWithoutQuestion()
{
    m_window->memFile->setPlainText(QStringLiteral("unsaved"));
    // Text in the failure list does not cause a save question on exit; the window just closes.
    m_window->actExit->trigger();
    QVERIFY(!m_window->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindow::folderDialogOkNeedsBrowse()
{
    const TempTree dir;
    TfrmDir dialog(m_window);
    // OK stays disabled until a browse succeeds; after that it follows whether the field is empty.
    QVERIFY(!dialog.bbtnOk->isEnabled());
    dialog.ledtDir->setText(QFile::decodeName(dir.path()));
    QVERIFY(!dialog.bbtnOk->isEnabled()); // typing alone does not enable it

    // Rejecting the chooser stands for a cancelled browse.
    onNextModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    dialog.SpeedButton1->click();
    QVERIFY(!dialog.bbtnOk->isEnabled()); // a cancelled browse changes nothing
    QCOMPARE(dialog.ledtDir->text(), QFile::decodeName(dir.path()));

    chooseInNextFolderChooser(dir.path());
    dialog.SpeedButton1->click();
    QVERIFY(dialog.bbtnOk->isEnabled());
    // A successful browse writes the chosen folder with a trailing "/".
    QCOMPARE(dialog.ledtDir->text(), QFile::decodeName(dir.path()) + u'/');

    dialog.ledtDir->setText(QStringLiteral("/elsewhere"));
    QVERIFY(dialog.bbtnOk->isEnabled()); // edits after a browse keep OK
    dialog.ledtDir->clear();
    QVERIFY(!dialog.bbtnOk->isEnabled()); // but an empty folder cannot be confirmed
    dialog.ledtDir->setText(QStringLiteral("/"));
    QVERIFY(dialog.bbtnOk->isEnabled());
}

// The folder field holds the folder's exact form, which reads back to its bytes also when typed.
void TestMainWindow::folderFieldHoldsTheExactForm()
{
    const TempTree dir;
    const QByteArray folder = dir.path() + "/\xd5\xd5\xc6\xac"; // 照片 in GBK
    makeFolder(folder);
    TfrmDir dialog(m_window);
    chooseInNextFolderChooser(folder);
    dialog.SpeedButton1->click();
    // Bytes that are not valid UTF-8 appear in the field as literal \xNN escape text.
    const QString shown = QFile::decodeName(dir.path()) + QStringLiteral("/\\xd5\\xd5\\xc6\\xac/");
    QCOMPARE(dialog.ledtDir->text(), shown);
    // folder() turns the escapes back into the raw bytes, keeping the trailing "/" the browse
    // added.
    QCOMPARE(dialog.folder(), folder + '/');
    dialog.ledtDir->setText(QFile::decodeName(dir.path()) + QStringLiteral("/\\xd5\\xd5\\xc6\\xac"));
    // The same form typed by hand, without the slash, reads back to the same bytes without the
    // slash.
    QCOMPARE(dialog.folder(), folder);
}

void TestMainWindow::folderDialogCustomMask()
{
    TfrmDir dialog(m_window);
    // Fourteen stock filters, with the first selected and "*.*" in the user field.
    QCOMPARE(dialog.fcbFilt->count(), 14);
    QCOMPARE(dialog.fcbFilt->currentIndex(), 0);
    QCOMPARE(dialog.ledtUser->text(), QStringLiteral("*.*"));
    dialog.sbtAddEx->click();
    dialog.sbtAddEx->click();
    QCOMPARE(dialog.fcbFilt->count(), 16);
    // The new entry becomes current, here the last of 16 at index 15.
    QCOMPARE(dialog.fcbFilt->currentIndex(), 15);
    QCOMPARE(dialog.fcbFilt->currentText(), QStringLiteral("自定义(*.*)"));
    QCOMPARE(dialog.mask(), QStringLiteral("*.*"));
    dialog.ledtUser->setText(QStringLiteral("a|b"));
    // With "a|b" the text before "|" becomes the entry's caption and the text after it becomes the
    // mask.
    dialog.sbtAddEx->click();
    QCOMPARE(dialog.fcbFilt->count(), 18);
    QCOMPARE(dialog.fcbFilt->currentText(), QStringLiteral("a"));
    QCOMPARE(dialog.mask(), QStringLiteral("b"));
}

void TestMainWindow::openDirLoadsTheFolder()
{
    const TempTree dir;
    // "sub/c.png" makes a subfolder, and notes.txt is a file the chosen filter must leave out.
    for (const char *name : {"b.JPG", "a.jpg", "notes.txt", "sub/c.png"})
        writeFile(dir.path(), name);
    onNextModal([&dir](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmDir *>(modal);
        QVERIFY(dialog);
        chooseInNextFolderChooser(dir.path());
        dialog->SpeedButton1->click();
        // Subfolders are included only when this box is checked, which is what brings in
        // sub/c.png.
        dialog->ckbSubDir->setChecked(true);
        dialog->bbtnOk->click();
    });
    m_window->actOpenDir->trigger();

    const FileTable &table = m_window->model()->table();
    // Three rows: the .txt file is skipped and the subfolder's picture is included.
    QCOMPARE(table.rowCount(), 3);
    // a.jpg comes before b.JPG, which plain byte order would reverse because "B" sorts before "a".
    QCOMPARE(table.path(0), dir.path() + "/a.jpg");
    QCOMPARE(table.path(1), dir.path() + "/b.JPG");
    QCOMPARE(table.path(2), dir.path() + "/sub/c.png");
    // Numbers count from 1, so the third row holds "3".
    QCOMPARE(table.cell(ColNumber, 2), QByteArray("3"));
    // The extension keeps its dot and its original case.
    QCOMPARE(table.cell(ColExtension, 1), QByteArray(".JPG"));
}

void TestMainWindow::openDirLoadsABrowsedNonUtf8Folder()
{
    const TempTree dir;
    // Folder and file names in raw bytes that are not valid UTF-8, to check that they are scanned
    // as bytes.
    const QByteArray folder = dir.path() + "/\xb4\xba\xd3\xce"; // GBK bytes of 春游
    writeFile(folder, "a.jpg");
    writeFile(folder, "\xd5\xd5.jpg");
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmDir *>(modal);
        QVERIFY(dialog);
        chooseInNextFolderChooser(folder);
        dialog->SpeedButton1->click();
        // The field shows the name readably; the bytes behind it are what gets scanned.
        QCOMPARE(dialog->ledtDir->text(), QFile::decodeName(dir.path()) + QStringLiteral("/\\xb4\\xba\\xd3\\xce/"));
        QCOMPARE(dialog->folder(), folder + '/');
        dialog->bbtnOk->click();
    });
    m_window->actOpenDir->trigger();

    const FileTable &table = m_window->model()->table();
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(table.path(0), folder + "/a.jpg");
    // The paths in the table keep the exact bytes from disk, not a decoded and re-encoded form.
    QCOMPARE(table.path(1), folder + "/\xd5\xd5.jpg");
}

void TestMainWindow::cancelledFolderDialogKeepsRows()
{
    // Rows that exist before the dialog opens and that a cancel must leave alone.
    m_window->model()->fillGrid({"/p/keep.jpg"});
    onNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmDir *>(modal);
        QVERIFY(dialog);
        // The dialog's state is changed before Escape, so even a changed dialog must not apply on
        // cancel.
        dialog->sbtAddEx->click();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    m_window->actOpenDir->trigger();
    QCOMPARE(m_window->model()->table().path(0), QByteArray("/p/keep.jpg"));
}

void TestMainWindow::minimumSizeCutsNothingOff()
{
    // Asking for 100 x 100, below the minimum, leaves the window exactly at its minimum size.
    m_window->resize(100, 100);
    QCOMPARE(m_window->size(), m_window->minimumSize());
    // Lets the layouts settle at the new size before positions are measured.
    QApplication::processEvents();

    // Maps a widget's rectangle into window coordinates, so widgets in different parents can be
    // compared.
    const auto inWindow = [this](const QWidget *w) { return QRect(w->mapTo(m_window, QPoint()), w->size()); };
    for (const QWidget *button : {static_cast<QWidget *>(m_window->bbtnSaveFiles), static_cast<QWidget *>(m_window->bbtnClearList)}) {
        QVERIFY(button->isVisible());
        // A button whose visible region is smaller than its rectangle is partly hidden by its
        // panel.
        QCOMPARE(button->visibleRegion().boundingRect(), button->rect()); // not cut off by its panel
        QVERIFY(!inWindow(button).intersects(inWindow(m_window->Panel4->parentWidget())));
    }
    const QWidget *failures = m_window->memFile->parentWidget();
    QVERIFY(!inWindow(failures).intersects(inWindow(m_window->Panel4)));
    QVERIFY(!inWindow(failures).intersects(inWindow(m_window->Memo1)));
    QVERIFY(!inWindow(m_window->Panel4).intersects(inWindow(m_window->Memo1)));
    QVERIFY(m_window->rect().contains(inWindow(m_window->Memo1)));
    const auto *toolBar = m_window->findChild<QToolBar *>();
    // Every command stays on the bar itself at the minimum width, with none moved into the
    // overflow.
    for (QAction *action : toolBar->actions()) {
        if (!action->isSeparator())
            QVERIFY2(toolBar->widgetForAction(action)->isVisible(), qPrintable(action->text()));
    }
}

void TestMainWindow::sortMarkBesideNarrowHeaderText()
{
    m_window->model()->fillGrid({"/p/b.jpg", "/p/a.jpg"});
    FileGridView *grid = m_window->advGrid;
    QHeaderView *header = grid->horizontalHeader();
    // Clicks 18 pixels into the number column's header, halfway down, to sort by it.
    const QPoint middle(header->sectionViewportPosition(ColNumber) + 18, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    QCOMPARE(header->sortIndicatorSection(), int(ColNumber));

    // The text keeps its room: it ends before the mark begins, and the mark is drawn.
    const int right = header->sectionViewportPosition(ColNumber) + header->sectionSize(ColNumber) - 1;
    // The caption starts 2 pixels into the section, so it ends at its start plus 2 plus its width.
    const int textEnd = header->sectionViewportPosition(ColNumber) + 2
            + header->fontMetrics().horizontalAdvance(QStringLiteral("序号"));
    // Leaves at least 6 pixels at the right edge for the sort mark.
    QVERIFY(textEnd < right - 6);
    const QImage shot = header->viewport()->grab().toImage();
    int dark = 0;
    // Counts dark pixels, gray below 64, in a 5 x 3 box of 15 pixels where the mark is drawn; at
    // least 5 must be dark.
    for (int y = 3; y <= 5; ++y)
        for (int x = right - 6; x <= right - 2; ++x)
            dark += qGray(shot.pixel(x, y)) < 64;
    QVERIFY(dark >= 5);
}

// Creates the QApplication the widgets need and runs every test slot.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
