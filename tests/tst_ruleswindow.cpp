// "规则改名" in the window: the dialog's stack drives the preview in the grid (computed off the
// window's thread), an invalid expression keeps "确定" disabled, the marks show what changes, and
// "确定" writes the plan into the list.
#include "filegridview.h"
#include "mainwindow.h"
#include "ruleRename.h"
#include "ruleSettings.h"
#include "testhelpers.h"

#include "list/displayname.h"
#include "list/filetablemodel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// The new-name column as the grid shows it.
QStringList shownNewNames(const FileTableModel &model)
{
    // The rule dialog is opened from the window's action, and since it is modal, each test drives
    // it from an onNextModal callback that runs while the dialog is shown. The preview is read
    // back from the model's new-name and extension cells, together with their changed-span marks
    // and the dialog's status and problem labels. Cancel must leave the table as it was, while OK
    // writes the plan and keeps the stack for the next opening. init builds a fresh folder of
    // three files and a fresh window before each test.
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.index(row, ColNewName).data().toString());
    return names;
}

// The marks of a new-name cell: start, length, ...
QList<int> marksOf(const FileTableModel &model, int row)
{
    QList<int> flat;
    // ChangedSpansRole gives the cell's marks as start and length in UTF-16 units.
    for (const EscapeSpan &span : model.index(row, ColNewName).data(FileTableModel::ChangedSpansRole).value<EscapeSpans>())
        flat << int(span.start) << int(span.length);
    return flat;
}

void addRule(TfrmRuleRename *dialog, int kind)
{
    // kind indexes the Add menu's actions: the tests use 0 for replace, 1 for case and 2 for
    // insert.
    dialog->btnAdd->menu()->actions().at(kind)->trigger();
}

} // namespace

class TestRulesWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void stackDrivesThePreview();
    void invalidExpressionDisablesOk();
    void okFillsNewNamesAndExtensions();

private:
    // Resetting these in init destroys the previous test's window and folder before new ones are
    // made.
    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<TfrmMain> m_window;
};

void TestRulesWindow::init()
{
    m_tree = std::make_unique<TempTree>();
    for (const char *name : {"IMG_0001.JPG", "IMG_0002.JPG", "notes.txt"})
        writeFile(m_tree->path(), name, "x");
    m_window = std::make_unique<TfrmMain>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->loadPaths({m_tree->path()});
    QCOMPARE(m_window->model()->table().rowCount(), 3);
}

void TestRulesWindow::stackDrivesThePreview()
{
    FileTableModel &model = *m_window->model();
    // The flag shows the callback really ran. trigger returns only after the modal dialog closes.
    bool driven = false;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmRuleRename *>(modal);
        QVERIFY(dialog);
        driven = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("规则改名"));
        QVERIFY(!dialog->btnOk->isEnabled()); // an empty stack gives nothing to take
        addRule(dialog, 0); // replace
        dialog->settings->leFind->setText(QStringLiteral("IMG_"));
        dialog->settings->leWith->setText(QStringLiteral("Trip_"));
        // QTRY_COMPARE waits for the preview to reach the model, since it does not arrive within
        // the same call.
        QTRY_COMPARE(shownNewNames(model), (QStringList{"Trip_0001", "Trip_0002", "notes"}));
        QTRY_COMPARE(dialog->lblStatus->text(), QStringLiteral("2 个改名, 1 个不变, 0 个有问题"));
        // "IMG_" to "Trip_" marks the first four characters. notes, which the rule leaves
        // unchanged, has no marks.
        QCOMPARE(marksOf(model, 0), (QList<int>{0, 4}));
        QCOMPARE(marksOf(model, 2), QList<int>{});

        addRule(dialog, 1); // case, lower by default, after the replace
        QTRY_COMPARE(shownNewNames(model), (QStringList{"trip_0001", "trip_0002", "notes"}));
        QCOMPARE(marksOf(model, 0), (QList<int>{0, 4}));
        // With the case rule moved to the extension, the stem is no longer lowered and ".JPG"
        // shows its lowered form.
        dialog->settings->cbPart->setCurrentIndex(1); // the extension
        QTRY_COMPARE(model.index(0, ColExtension).data().toString(), QStringLiteral(".JPG → .jpg"));
        QTRY_COMPARE(shownNewNames(model), (QStringList{"Trip_0001", "Trip_0002", "notes"}));

        dialog->settings->cbPart->setCurrentIndex(0);
        dialog->lwRules->setCurrentRow(1);
        dialog->btnUp->click(); // case first: the replace then no longer finds IMG_
        QCOMPARE(dialog->lwRules->item(0)->text(), QStringLiteral("大小写 lower"));
        QTRY_COMPARE(shownNewNames(model), (QStringList{"img_0001", "img_0002", "notes"}));

        // Unchecking turns a rule off but keeps it in the list.
        dialog->lwRules->item(0)->setCheckState(Qt::Unchecked); // the case rule off
        QTRY_COMPARE(shownNewNames(model), (QStringList{"Trip_0001", "Trip_0002", "notes"}));
        dialog->btnCancel->click();
    });
    m_window->actRules->trigger();
    QVERIFY(driven);
    // nothing was written: the preview is gone with the dialog
    QCOMPARE(shownNewNames(model), (QStringList{"", "", ""}));
    QCOMPARE(model.table().newExtension(0), std::nullopt);
}

void TestRulesWindow::invalidExpressionDisablesOk()
{
    bool driven = false;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmRuleRename *>(modal);
        QVERIFY(dialog);
        driven = true;
        addRule(dialog, 0);
        dialog->settings->cbRegex->setChecked(true);
        dialog->settings->leFind->setText(QStringLiteral("IMG_(\\d+"));
        // The check is made without waiting: OK is disabled as soon as the text changes. Position
        // 9 is just past the eight-character pattern.
        QVERIFY(!dialog->btnOk->isEnabled());
        QVERIFY2(dialog->lblProblem->text().contains(QStringLiteral("第 9 个字符处")), qPrintable(dialog->lblProblem->text()));
        dialog->settings->leFind->setText(QStringLiteral("IMG_(\\d+)"));
        dialog->settings->leWith->setText(QStringLiteral("$2"));
        QVERIFY(!dialog->btnOk->isEnabled());
        QVERIFY(dialog->lblProblem->text().contains(QStringLiteral("没有组 2")));
        dialog->settings->leWith->setText(QStringLiteral("P$1"));
        QVERIFY(dialog->btnOk->isEnabled());
        QVERIFY(dialog->lblProblem->text().isEmpty());
        dialog->btnCancel->click();
    });
    m_window->actRules->trigger();
    QVERIFY(driven);
}

void TestRulesWindow::okFillsNewNamesAndExtensions()
{
    FileTableModel &model = *m_window->model();
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmRuleRename *>(modal);
        QVERIFY(dialog);
        // The case rule is set to the extension before insert is added. notes.txt already has a
        // lowercase extension, so its new extension stays nullopt.
        addRule(dialog, 1);
        dialog->settings->cbPart->setCurrentIndex(1);
        addRule(dialog, 2); // insert
        dialog->settings->cbPart->setCurrentIndex(0);
        dialog->settings->leInsertText->setText(QStringLiteral("春游_"));
        QVERIFY(dialog->btnOk->isEnabled());
        dialog->btnOk->click();
    });
    m_window->actRules->trigger();
    QCOMPARE(shownNewNames(model), (QStringList{"春游_IMG_0001", "春游_IMG_0002", "春游_notes"}));
    QCOMPARE(model.table().newExtension(0), std::optional<QByteArray>(".jpg"));
    QCOMPARE(model.table().newExtension(2), std::nullopt);
    QCOMPARE(m_window->sbInfo->text(), QStringLiteral("规则改名: 3 个改名, 0 个不变, 0 个有问题"));

    // the next time the dialog offers the same stack
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmRuleRename *>(modal);
        QVERIFY(dialog);
        // Both rules from the previous OK are offered again.
        QCOMPARE(dialog->lwRules->count(), 2);
        dialog->btnCancel->click();
    });
    m_window->actRules->trigger();
}

QTEST_MAIN(TestRulesWindow)
#include "tst_ruleswindow.moc"
