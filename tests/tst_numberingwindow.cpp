// The numbering command through its dialog: what reaches the list on OK, cancel and bad input.
#include "list/filetable.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "serialNub.h"
#include "clippedtexts.h"
#include "testhelpers.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace zorvane;

namespace {

// The three ways dismissingWritesNothing closes the dialog without accepting it: the cancel
// button, the Escape key and the window's close request.
enum class Dismissal { CancelButton, Escape, CloseBox };

// Reads the new-name column of every row, in row order, so a test can compare the whole result of
// a numbering run at once.
QByteArrayList newNames(const TfrmMain &window)
{
    return test::columnOf(window.model()->table(), ColNewName);
}

// A list of count files whose new names are old0, old1, ...
void fillList(TfrmMain &window, int count)
{
    // The old names DSC0.jpg, DSC1.jpg, ... differ from the new names set below, so a test can
    // tell the old-name column from the new-name column.
    PathList paths;
    for (int i = 0; i < count; ++i)
        paths.append("/photos/DSC" + QByteArray::number(i) + ".jpg");
    // setCell runs after fillGrid so that the rows exist when their new-name cells are written.
    window.model()->fillGrid(paths);
    for (int row = 0; row < count; ++row)
        window.model()->table().setCell(ColNewName, row, "old" + QByteArray::number(row));
}

// Runs the numbering command, handing its dialog to drive.
void runNumbering(TfrmMain &window, std::function<void(TfrmSerial *)> drive)
{
    // driven shows that the handler really ran. If the command opened no dialog, the checks inside
    // the lambda would never run and the test would pass silently.
    bool driven = false;
    // The handler is registered before trigger, because the dialog it receives appears during the
    // trigger call.
    test::onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmSerial *>(modal);
        // QVERIFY returns only from this lambda. If the modal is not a TfrmSerial, driven stays
        // false and the QVERIFY(driven) after trigger fails the test.
        QVERIFY(dialog);
        driven = true;
        drive(dialog);
        // A dialog the driving failed to close would block the test run.
        const bool closed = !dialog->isVisible();
        if (!closed)
            dialog->reject();
        // The check comes after reject, so the dialog is closed even when the check fails and
        // returns early.
        QVERIFY2(closed, "the dialog stayed open");
    });
    window.actBH->trigger();
    QVERIFY(driven);
}

// Replaces a box's text by typing, then moves the focus on so the box takes the value.
void typeInto(QWidget *box, const QString &text)
{
    // The focus is set first so the key clicks reach this box. Selecting all then lets Delete
    // clear the old text, such as the default 01 in leBN, before the new text is typed.
    box->setFocus();
    // Only line edits and spin boxes have their text selected. Any other widget receives Delete
    // with whatever selection it already has.
    if (auto *edit = qobject_cast<QLineEdit *>(box))
        edit->selectAll();
    else if (auto *spin = qobject_cast<QSpinBox *>(box))
        spin->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
}

} // namespace

// Each slot drives the numbering dialog of a real main window and then checks the new-name column;
// the _data slots feed the table-driven cases.
class TestNumberingWindow : public QObject
{
    Q_OBJECT

private slots:
    void enterAcceptsDefaults();
    void typedValuesAreUsed();
    void dialogLayout();
    void largerFontCutsNoLabel();
    void spinBoxesStayInBounds_data();
    void spinBoxesStayInBounds();
    void enterInABoxDoesNotAccept();
    void dismissingWritesNothing_data();
    void dismissingWritesNothing();
    void invalidStartNumberShowsMessage();
    void emptyListChangesNothing();
};

void TestNumberingWindow::enterAcceptsDefaults()
{
    TfrmMain window;
    fillList(window, 5);
    // A row marked Success beforehand shows that numbering leaves row outcomes alone.
    window.model()->table().setOutcome(2, RowOutcome::Success);
    QVERIFY(window.actBH->isEnabled());

    runNumbering(window, [](TfrmSerial *dialog) {
        // OK has the focus when the dialog opens, so Return presses it even though neither button
        // is the default.
        QCOMPARE(dialog->focusWidget(), dialog->BitBtn1);
        QTest::keyClick(dialog->BitBtn1, Qt::Key_Return);
    });

    // The defaults (prefix B, start 01, step 1, rows 1 to 5) give B01 to B05, keeping the
    // two-digit width of 01.
    QCOMPARE(newNames(window), (QList<QByteArray>{"B01", "B02", "B03", "B04", "B05"}));
    QCOMPARE(window.model()->table().outcome(2), RowOutcome::Success);
    // The old-name column still holds DSC0, so only new names are written.
    QCOMPARE(window.model()->table().cell(ColOldName, 0), QByteArray("DSC0"));
}

void TestNumberingWindow::typedValuesAreUsed()
{
    TfrmMain window;
    fillList(window, 5);

    runNumbering(window, [](TfrmSerial *dialog) {
        // The first row (4) and last row (3) are typed in reverse order. The expected list shows
        // rows 3 and 4 numbered from 007 in steps of 5: the spaces around the prefix are trimmed,
        // and the three digits of 007 are kept in 012.
        typeInto(dialog->leBC, QStringLiteral("  IMG_ "));
        typeInto(dialog->leBN, QStringLiteral("007"));
        typeInto(dialog->sedInc, QStringLiteral("5"));
        typeInto(dialog->sedtB, QStringLiteral("4"));
        typeInto(dialog->sedtE, QStringLiteral("3"));
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });

    QCOMPARE(newNames(window), (QList<QByteArray>{"old0", "old1", "IMG_007", "IMG_012", "old4"}));
}

// Laid out for 12 pixels, the dialog grows with a larger font; its sizes stay the minimum.
void TestNumberingWindow::largerFontCutsNoLabel()
{
    const test::LargerFont font(18);
    // The dialog is built directly, without the main window, so only its own layout is measured.
    TfrmSerial dialog(7);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList clipped = test::clippedTexts(&dialog);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'|')));
    // 301 by 221 is the size that dialogLayout expects at the default font.
    QVERIFY(dialog.width() >= 301 && dialog.height() >= 221);
}

void TestNumberingWindow::dialogLayout()
{
    TfrmMain window;
    fillList(window, 7);

    runNumbering(window, [](TfrmSerial *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("自动编号"));
        QCOMPARE(dialog->size(), QSize(301, 221));
        QCOMPARE(dialog->leBC->text(), QStringLiteral("B"));
        QCOMPARE(dialog->leBN->text(), QStringLiteral("01"));
        QCOMPARE(dialog->sedInc->value(), 1);
        QCOMPARE(dialog->sedInc->maximum(), 10000);
        QCOMPARE(dialog->sedtB->value(), 1);
        // Both row boxes take the list's row count, 7, as their maximum, and the last row starts
        // at it, so the default range covers every row.
        QCOMPARE(dialog->sedtB->maximum(), 7);
        QCOMPARE(dialog->sedtE->value(), 7);
        QCOMPARE(dialog->sedtE->maximum(), 7);
        // Neither button is the default, which is why Return in a text box does not accept the
        // dialog (see enterInABoxDoesNotAccept).
        QVERIFY(!dialog->BitBtn1->isDefault() && !dialog->BitBtn2->isDefault());

        // Tab runs OK, cancel, first row, last row, prefix, start number, step, and round again.
        QList<QWidget *> visited;
        // Seven presses start from OK, which holds the focus on opening, and the seventh press
        // returns to OK, closing the cycle.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.append(QApplication::focusWidget());
        }
        const QList<QWidget *> expected = {dialog->BitBtn2, dialog->sedtB, dialog->sedtE,
                                           dialog->leBC,    dialog->leBN,  dialog->sedInc,
                                           dialog->BitBtn1};
        QCOMPARE(visited, expected);
        // reject closes the dialog here so that runNumbering finds it closed.
        dialog->reject();
    });
}

// Each row names a spin box in a five-row list, the text typed into it, and the value it must hold
// after Tab. Numbers above the maximum clamp to it (20 gives 5, 123456 gives 10000). Zero,
// negatives, an empty box, a lone sign and 2.5 all end at 1. The x in 3x is refused, leaving 3.
void TestNumberingWindow::spinBoxesStayInBounds_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");

    QTest::newRow("last row above N") << "sedtE" << "20" << 5;
    QTest::newRow("first row 0") << "sedtB" << "0" << 1;
    QTest::newRow("first row negative") << "sedtB" << "-3" << 1;
    QTest::newRow("step above 10000") << "sedInc" << "123456" << 10000;
    QTest::newRow("step too long for 64 bits") << "sedInc" << "99999999999999999999999" << 10000;
    QTest::newRow("step emptied") << "sedInc" << "" << 1;
    QTest::newRow("step 0") << "sedInc" << "0" << 1; // would give every row one name
    QTest::newRow("lone sign") << "sedtE" << "+" << 1;
    QTest::newRow("decimal fraction") << "sedtE" << "2.5" << 1;
    QTest::newRow("letters refused") << "sedtE" << "3x" << 3;
}

void TestNumberingWindow::spinBoxesStayInBounds()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(int, value);

    TfrmMain window;
    fillList(window, 5);
    runNumbering(window, [&](TfrmSerial *dialog) {
        // The box is found by its object name, so the names in the data must match the dialog's
        // objectName values.
        auto *spin = dialog->findChild<QSpinBox *>(box);
        QVERIFY(spin);
        typeInto(spin, typed);
        QCOMPARE(spin->value(), value);
        dialog->reject();
    });
}

void TestNumberingWindow::enterInABoxDoesNotAccept()
{
    TfrmMain window;
    fillList(window, 2);
    runNumbering(window, [](TfrmSerial *dialog) {
        // Return in any of the five boxes must leave the dialog open.
        for (QWidget *box : QList<QWidget *>{dialog->leBC, dialog->leBN, dialog->sedInc,
                                             dialog->sedtB, dialog->sedtE}) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY(dialog->isVisible());
        }
        // Enter on the focused cancel button cancels.
        dialog->BitBtn2->setFocus();
        QTest::keyClick(dialog->BitBtn2, Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    });
    // Both rows keep their old names, because the dialog was rejected.
    QCOMPARE(newNames(window), (QList<QByteArray>{"old0", "old1"}));
}

void TestNumberingWindow::dismissingWritesNothing_data()
{
    QTest::addColumn<Dismissal>("dismissal");
    QTest::newRow("cancel button") << Dismissal::CancelButton;
    QTest::newRow("Esc") << Dismissal::Escape;
    QTest::newRow("close box") << Dismissal::CloseBox;
}

void TestNumberingWindow::dismissingWritesNothing()
{
    QFETCH(Dismissal, dismissal);

    TfrmMain window;
    fillList(window, 3);
    runNumbering(window, [dismissal](TfrmSerial *dialog) {
        switch (dismissal) {
        case Dismissal::CancelButton:
            QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
            break;
        case Dismissal::Escape:
            // Escape is sent to a line edit, not to the dialog, so the rejection must work from
            // inside a box.
            QTest::keyClick(dialog->leBN, Qt::Key_Escape);
            break;
        case Dismissal::CloseBox:
            // close() sends the same close event as the window's close box, and QDialog treats
            // that as a reject.
            dialog->close();
            break;
        }
    });
    QCOMPARE(newNames(window), (QList<QByteArray>{"old0", "old1", "old2"}));
}

void TestNumberingWindow::invalidStartNumberShowsMessage()
{
    TfrmMain window;
    fillList(window, 3);

    bool messageShown = false;
    runNumbering(window, [&](TfrmSerial *dialog) {
        // 12a can be typed into the line edit, so the start number is only checked when OK is
        // clicked.
        typeInto(dialog->leBN, QStringLiteral("12a"));
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
        test::onNextModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            messageShown = true;
            QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
            QCOMPARE(box->text(), QStringLiteral("起始编号只允许数字"));
            QCOMPARE(box->icon(), QMessageBox::Information);
            QCOMPARE(box->buttons().size(), 1);
            box->buttons().constFirst()->click();
        });
    });

    // messageShown proves that the inner handler ran.
    QVERIFY(messageShown);
    // A refused start number writes no new names.
    QCOMPARE(newNames(window), (QList<QByteArray>{"old0", "old1", "old2"}));
}

void TestNumberingWindow::emptyListChangesNothing()
{
    TfrmMain window;
    // The list is filled with no paths, so the table has no rows.
    window.model()->fillGrid({});

    runNumbering(window, [](TfrmSerial *dialog) {
        // With no rows, both row boxes stay at 1 with a maximum of 1.
        QCOMPARE(dialog->sedtB->value(), 1);
        QCOMPARE(dialog->sedtE->value(), 1);
        QCOMPARE(dialog->sedtE->maximum(), 1);
        QTest::keyClick(dialog->BitBtn1, Qt::Key_Return);
    });

    // Accepting the dialog on an empty list adds no row.
    QCOMPARE(window.model()->table().rowCount(), 0);
}

QTEST_MAIN(TestNumberingWindow)
#include "tst_numberingwindow.moc"
