// "拍摄时间命名" through its dialog, and the batch step "date" giving the same names.
#include "dateName.h"
#include "filegridview.h"
#include "list/filetablemodel.h"
#include "mainwindow.h"
#include "testhelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <sys/time.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

const qint64 modifiedAt = 1700000000;

// Time in seconds since the epoch that makePhotos gives notes.txt as both access and modification
// time, so the name taken from it does not depend on when the test runs.
void runTool(const QString &program, const QStringList &arguments)
{
    // Fails the running test unless the program ends within 60 seconds with exit code 0, and puts
    // its standard error into the failure message; a failed check returns only from this helper.
    QProcess process;
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
}

// b.jpg and c.jpg taken in one second (c first), a.jpg later by another camera, notes.txt without a date.
void makePhotos(const QByteArray &folder)
{
    // date is in the Exif "yyyy:MM:dd HH:mm:ss" form and subSeconds is written as
    // SubSecTimeOriginal, read as a fraction of a second: c's "30" is 0.3 s and b's "70" is 0.7 s,
    // so c comes first within their shared second.
    struct Photo {
        const char *name;
        const char *date;
        const char *subSeconds;
        const char *model;
    };
    for (const Photo &photo : {Photo{"a.jpg", "2024:01:02 03:04:05", "0", "Cam A"}, Photo{"b.jpg", "2023:12:31 23:59:59", "70", "Cam B"},
                               Photo{"c.jpg", "2023:12:31 23:59:59", "30", "Cam B"}}) {
        const QString path = QFile::decodeName(folder + '/' + photo.name);
        // convert makes an 8x8 gray image and exiftool then writes the tags into it;
        // -overwrite_original keeps exiftool from leaving a backup copy beside the photo, which
        // init would count as a fifth row.
        runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:gray"), path});
        runTool(QStringLiteral("exiftool"),
                {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                 QStringLiteral("-DateTimeOriginal=%1").arg(QLatin1String(photo.date)),
                 QStringLiteral("-SubSecTimeOriginal=%1").arg(QLatin1String(photo.subSeconds)),
                 QStringLiteral("-Model=%1").arg(QLatin1String(photo.model)), path});
    }
    writeFile(folder, "notes.txt", "no date");
    // Both entries of times get modifiedAt, so notes.txt has a fixed modification time while it
    // carries no date taken.
    const struct timeval times[2] = {{time_t(modifiedAt), 0}, {time_t(modifiedAt), 0}};
    QCOMPARE(::utimes((folder + "/notes.txt").constData(), times), 0);
}

QString modifiedName()
{
    // Formats with the dialog's default pattern on the local clock, giving the name the
    // modification-time option should produce for notes.txt.
    return QDateTime::fromSecsSinceEpoch(modifiedAt).toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// Runs the command, handing its dialog to drive, which must close it.
void runDateNaming(TfrmMain &window, std::function<void(TfrmDateName *)> drive)
{
    // onNextModal hands the next modal widget to the callback while actDateName's dialog is
    // running; driven proves the action really opened one. The dialog is rejected before QVERIFY2,
    // because a failing QVERIFY2 returns from the callback and would leave the modal dialog open.
    bool driven = false;
    onNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<TfrmDateName *>(modal);
        QVERIFY(dialog);
        driven = true;
        drive(dialog);
        const bool closed = !dialog->isVisible();
        if (!closed)
            dialog->reject();
        QVERIFY2(closed, "the dialog stayed open");
    });
    window.actDateName->trigger();
    QVERIFY(driven);
}

// Selects everything and inserts, so the old text is replaced through the line edit's own editing
// operations instead of QLineEdit::setText.
void setText(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    edit->insert(text);
}

} // namespace

class TestDateNameWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test slot, so every test starts with a new folder and a new
    // main window.
    void init();
    void dialogDefaultsAndPreview();
    void refusedPattern();
    void okFillsAndSorts();
    void namingRunsOnTheWorker();
    void batchStepGivesTheWindowsNames();

private:
    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<TfrmMain> m_window;
};

void TestDateNameWindow::init()
{
    m_tree = std::make_unique<TempTree>();
    makePhotos(m_tree->path());
    m_window = std::make_unique<TfrmMain>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->loadPaths({m_tree->path()});
    // Three photos and notes.txt.
    QCOMPARE(m_window->model()->table().rowCount(), 4);
}

void TestDateNameWindow::dialogDefaultsAndPreview()
{
    // In the listed order, row 3 is notes.txt; the dialog previews the file of the current row.
    m_window->advGrid->setCurrentIndex(m_window->model()->index(3, ColNewName)); // notes.txt
    runDateNaming(*m_window, [&](TfrmDateName *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("拍摄时间命名"));
        QCOMPARE(dialog->lePattern->text(), QStringLiteral("yyyyMMdd_HHmmss"));
        QCOMPARE(dialog->leShift->text(), QStringLiteral("+0 00:00:00"));
        QStringList models;
        for (int i = 0; i < dialog->cbModel->count(); ++i)
            models.append(dialog->cbModel->itemText(i));
        // The first entry stands for every camera, then each model found once; notes.txt adds
        // none.
        QCOMPARE(models, (QStringList{"全部相机", "Cam A", "Cam B"}));
        QVERIFY(dialog->rbLeaveEmpty->isChecked());
        QVERIFY(!dialog->cbSort->isChecked());
        // With the default "leave empty" choice a file without a date only gets a note; after
        // switching to modification time the preview shows its name, keeping the .txt extension.
        QCOMPARE(dialog->lblPreview->text(), QStringLiteral("notes.txt: 无日期"));
        dialog->rbModified->setChecked(true);
        QCOMPARE(dialog->lblPreview->text(), QStringLiteral("notes.txt → %1.txt").arg(modifiedName()));
        setText(dialog->lePattern, QStringLiteral("yyyy年M月d日"));
        QCOMPARE(dialog->lblPreview->text(),
                 QStringLiteral("notes.txt → %1.txt").arg(QDateTime::fromSecsSinceEpoch(modifiedAt).toString(QStringLiteral("yyyy年M月d日"))));
        // BitBtn2 closes the dialog without naming, so the new-name column stays empty, as checked
        // next.
        QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
    });
    QCOMPARE(columnOf(m_window->model()->table(), ColNewName), (QByteArrayList{"", "", "", ""}));

    m_window->advGrid->setCurrentIndex(m_window->model()->index(0, ColNewName)); // a.jpg
    runDateNaming(*m_window, [&](TfrmDateName *dialog) {
        QCOMPARE(dialog->lblPreview->text(), QStringLiteral("a.jpg → 20240102_030405.jpg"));
        // A shift of minus one day moves a.jpg from 20240102 to 20240101; with Cam B chosen only
        // that model is shifted, so a.jpg from Cam A is back to its own date.
        setText(dialog->leShift, QStringLiteral("-1 00:00:00"));
        QCOMPARE(dialog->lblPreview->text(), QStringLiteral("a.jpg → 20240101_030405.jpg"));
        dialog->cbModel->setCurrentIndex(2); // Cam B: a.jpg is not shifted
        QCOMPARE(dialog->lblPreview->text(), QStringLiteral("a.jpg → 20240102_030405.jpg"));
        QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
    });
}

void TestDateNameWindow::refusedPattern()
{
    // A slash and an empty pattern are both refused on BitBtn1: a message box opens from within
    // the dialog, its text also goes to the preview label, and the dialog stays open.
    runDateNaming(*m_window, [&](TfrmDateName *dialog) {
        for (const QString &pattern : {QStringLiteral("yyyy/MM"), QString()}) {
            setText(dialog->lePattern, pattern);
            QString message;
            onNextModal([&](QWidget *box) {
                auto *messageBox = qobject_cast<QMessageBox *>(box);
                QVERIFY(messageBox);
                message = messageBox->text();
                messageBox->accept();
            });
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
            QVERIFY(!message.isEmpty());
            QCOMPARE(dialog->lblPreview->text(), message);
            QVERIFY(dialog->isVisible());
        }
        // A valid pattern with a shift text that cannot be read also raises a message box and
        // keeps the dialog open.
        setText(dialog->lePattern, QStringLiteral("yyyyMMdd"));
        setText(dialog->leShift, QStringLiteral("one hour"));
        onNextModal([](QWidget *box) { qobject_cast<QMessageBox *>(box)->accept(); });
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
    });
    QCOMPARE(columnOf(m_window->model()->table(), ColNewName), (QByteArrayList{"", "", "", ""}));
}

void TestDateNameWindow::okFillsAndSorts()
{
    // Modification time on and sort on: the rows become notes.txt, then c and b from their shared
    // second (c at 0.3 s first, so b gets "_1"), then a.jpg.
    runDateNaming(*m_window, [&](TfrmDateName *dialog) {
        dialog->rbModified->setChecked(true);
        dialog->cbSort->setChecked(true);
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });
    const FileTable &table = m_window->model()->table();
    QCOMPARE(columnOf(table, ColOldName), (QByteArrayList{"notes", "c", "b", "a"}));
    QCOMPARE(columnOf(table, ColNewName),
             (QByteArrayList{modifiedName().toUtf8(), "20231231_235959", "20231231_235959_1", "20240102_030405"}));
    // Counts come from the same run: three Exif dates, notes.txt by modification time, none
    // without a date.
    QCOMPARE(m_window->sbInfo->text(), QStringLiteral("拍摄时间 3 个, 文件修改时间 1 个, 无日期 0 个"));
    QCOMPARE(m_window->model()->index(0, ColNewName).data(Qt::ToolTipRole).toString(),
             QStringLiteral("名称来源: 文件修改时间"));
    QCOMPARE(m_window->model()->index(1, ColNewName).data(Qt::ToolTipRole).toString(),
             QStringLiteral("名称来源: 拍摄时间 (Exif DateTimeOriginal)"));
    // After the reorder, the first row's number column reads 1.
    QCOMPARE(m_window->model()->index(0, ColNumber).data().toString(), QStringLiteral("1"));
}

// The naming and the sort after "确定" are long work of their own, with "取消": cancelled, the list
// stays as it was.
void TestDateNameWindow::namingRunsOnTheWorker()
{
    // started counts LongWork::started signals; the second one, the naming step, is cancelled at
    // once.
    int started = 0;
    // The lambda captures started by reference, so it is disconnected before the second run;
    // otherwise that run would also be cancelled.
    const auto connection = connect(m_window->work(), &LongWork::started, this, [&] {
        if (++started == 2)
            m_window->work()->cancel();
    });
    const QByteArrayList before = columnOf(m_window->model()->table(), ColOldName);
    const auto nameAndSort = [](TfrmDateName *dialog) {
        dialog->rbModified->setChecked(true);
        dialog->cbSort->setChecked(true);
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    };
    runDateNaming(*m_window, nameAndSort);
    // Reading the dates is one piece of long work and naming with sorting is the second, so
    // exactly two starts happen.
    QCOMPARE(started, 2); // reading the dates, then naming
    QCOMPARE(columnOf(m_window->model()->table(), ColOldName), before);
    QCOMPARE(columnOf(m_window->model()->table(), ColNewName), (QByteArrayList{"", "", "", ""}));

    disconnect(connection);
    // Without the cancel, the same choices sort the list into notes, c, b, a.
    runDateNaming(*m_window, nameAndSort);
    QCOMPARE(columnOf(m_window->model()->table(), ColOldName), (QByteArrayList{"notes", "c", "b", "a"}));
}

void TestDateNameWindow::batchStepGivesTheWindowsNames()
{
    // Cam B's photos are shifted by one minute: 2023:12:31 23:59:59 plus 60 s is 2024-01-01
    // 00:00:59, shown as "IMG_240101-0000". c gets the plain name and b "_1"; a.jpg keeps 03:04,
    // and notes.txt stays empty under the default choice.
    runDateNaming(*m_window, [&](TfrmDateName *dialog) {
        setText(dialog->lePattern, QStringLiteral("IMG_yyMMdd-HHmm"));
        setText(dialog->leShift, QStringLiteral("+00:01:00"));
        dialog->cbModel->setCurrentIndex(2); // Cam B
        dialog->cbSort->setChecked(true);
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });
    const QByteArrayList windowNames = columnOf(m_window->model()->table(), ColNewName);
    QCOMPARE(windowNames, (QByteArrayList{"IMG_240101-0000", "IMG_240101-0000_1", "IMG_240102-0304", ""}));

    QProcess batch;
    // The command-line "date" step with the same pattern, shift, camera and sort, ending in
    // "check" so that names are only listed.
    batch.start(QStringLiteral(ZORVANE_EXECUTABLE),
                {QStringLiteral("list"), QFile::decodeName(m_tree->path()), QStringLiteral("date"), QStringLiteral("--pattern"),
                 QStringLiteral("IMG_yyMMdd-HHmm"), QStringLiteral("--shift"), QStringLiteral("+00:01:00"),
                 QStringLiteral("--model"), QStringLiteral("Cam B"), QStringLiteral("--sort"), QStringLiteral("check")});
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.exitCode(), 0);
    QByteArrayList batchNames;
    // Each output line is tab-separated with the new name in the third field; value(2) gives an
    // empty name where that field is missing.
    for (const QByteArray &line : batch.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            batchNames.append(line.split('\t').value(2));
    }
    // Equal lists mean the batch step named and sorted the rows in the same order as the window.
    QCOMPARE(batchNames, windowNames);
    // notes.txt, which has no new name, is not counted among the runnable ones.
    QCOMPARE(QString::fromUtf8(batch.readAllStandardError()).trimmed(), QStringLiteral("检查: 3 个可执行, 0 个有问题"));

    // A camera that is not in the list, a bad pattern and a bad shift stop the run before anything.
    for (const QStringList &options : {QStringList{QStringLiteral("--model"), QStringLiteral("Cam Z")},
                                       QStringList{QStringLiteral("--pattern"), QStringLiteral("a/b")},
                                       QStringList{QStringLiteral("--shift"), QStringLiteral("1h")}}) {
        // Each refusal must end with exit code 2 and a message on standard error starting with
        // "zorvane: date: ".
        QProcess refused;
        refused.start(QStringLiteral(ZORVANE_EXECUTABLE),
                      QStringList{QStringLiteral("list"), QFile::decodeName(m_tree->path()), QStringLiteral("date")} + options);
        QVERIFY(refused.waitForFinished(60000));
        QCOMPARE(refused.exitCode(), 2);
        QVERIFY(refused.readAllStandardError().startsWith("zorvane: date: "));
    }
}

QTEST_MAIN(TestDateNameWindow)
#include "tst_datenamewindow.moc"
