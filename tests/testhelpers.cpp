/*
 * Test helpers that make, read and remove file trees through POSIX calls on raw bytes, so that
 * names which are not UTF-8 work throughout. They also drive modal dialogs and folder choosers
 * with polling timers and simulated clicks, and run the rename engine with a journal.
 * treeContents, writeFiles and listWithNewNames share one textual form, "path:content", "folder/"
 * and "old>new", so a test can state trees and lists as string lists. A static TempTree becomes
 * XDG_DATA_HOME before main, which keeps journals out of the user's folders.
 */
#include "testhelpers.h"

#include "apply/journal.h"
#include "apply/renameengine.h"
#include "browseFolder.h"
#include "gather/folderscan.h"
#include "gather/foldertreemodel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QStringEncoder>
#include <QLineEdit>
#include <QPointer>
#include <QTreeView>
#include <QTest>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane::test {

// Searching from index 1 keeps a leading '/' from yielding an empty prefix. For "/a/b" this makes
// "/a" and then "/a/b". mkdir errors such as an existing folder are ignored.
void makeFolder(const QByteArray &path)
{
    // Folder by folder on the bytes: QDir cannot make a folder whose name is not UTF-8.
    for (qsizetype slash = path.indexOf('/', 1); slash != -1; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    ::mkdir(path.constData(), 0755);
}

void writeFile(const QByteArray &root, const QByteArray &relativePath, const QByteArray &content)
{
    // For root "/t" and relativePath "x/y.jpg" the folder "/t/x" is made first.
    const QByteArray path = root + '/' + relativePath;
    makeFolder(path.left(path.lastIndexOf('/')));
    const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0)
        qFatal("cannot create %s", path.constData());
    // Empty content skips the write. A write that returns fewer bytes than the content is fatal.
    if (!content.isEmpty() && ::write(fd, content.constData(), size_t(content.size())) != content.size())
        qFatal("cannot write %s", path.constData());
    ::close(fd);
}

QByteArray gbk(const QString &text)
{
    // GB18030 extends GBK and encodes GBK's characters with the same bytes.
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QByteArray readFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return {};
    // Starting from "" instead of a null array means an empty readable file gives an empty,
    // non-null result, which stays distinct from the null returned when open fails.
    QByteArray content("");
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, n);
    ::close(fd);
    return content;
}

bool exists(const QByteArray &path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link still counts as existing.
    return ::lstat(path.constData(), &st) == 0;
}

PathList pathsOf(const QByteArrayList &oldNames, const QByteArray &folder)
{
    PathList paths;
    for (const QByteArray &name : oldNames)
        paths.append(folder + name + ".jpg");
    return paths;
}

QByteArrayList columnOf(const FileTable &table, int column)
{
    QByteArrayList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts.append(table.cell(column, row));
    return texts;
}

namespace {

// A dialog the test failed to close would hang the whole run: fail and close it instead.
void closeIfLeftOpen(QWidget *modal)
{
    // The QPointer turns null if the dialog is deleted within the five seconds, so the timer never
    // touches a freed widget.
    QPointer<QWidget> guarded(modal);
    QTimer::singleShot(5000, [guarded] {
        if (auto *dialog = qobject_cast<QDialog *>(guarded.data()); dialog && dialog->isVisible()) {
            QTest::qFail("a dialog was left open", __FILE__, __LINE__);
            // Rejecting the dialog ends its exec(), so the test can finish instead of hanging.
            dialog->reject();
        }
    });
}

} // namespace

void onNextModal(std::function<void(QWidget *)> action)
{
    // Polls until the dialog is up: exec() of the dialog starts after this call returns. Its
    // activation, which gives it the keyboard focus, arrives a little after it is shown; a dialog
    // that is never activated is driven after a second all the same.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // The captured counter lets 100 polls at 10 ms pass, about one second, before an unactivated
    // dialog is driven. The timer has no parent and deletes itself after its single use.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, polls = 0, action = std::move(action)]() mutable {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && (modal->isActiveWindow() || ++polls > 100)) {
            timer->stop();
            timer->deleteLater();
            action(modal);
            closeIfLeftOpen(modal);
        }
    });
    timer->start();
}

void acceptFileDialog(QFileDialog *dialog, const QString &path)
{
    // The dialog lists folders in the background and may reset its selection when a listing
    // arrives, so the choice is made again until the dialog takes it.
    const bool folders = dialog->fileMode() == QFileDialog::Directory;
    // Up to 500 tries of 10 ms, about five seconds. The loop ends as soon as the dialog is hidden.
    for (int attempt = 0; attempt < 500 && dialog->isVisible(); ++attempt) {
        if (folders) {
            dialog->setDirectory(path);
        } else if (auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
            nameEdit->setText(path); // as typed by the user; selectFile() loses it to the listing
        }
        const QString selected = dialog->selectedFiles().value(0);
        // Folders are compared by QDir equality, which ignores a trailing slash. A file counts as
        // taken when the first selected entry begins with path.
        if (folders ? QDir(selected) == QDir(path) : selected.startsWith(path))
            static_cast<QDialog *>(dialog)->accept();
        if (dialog->isVisible())
            QTest::qWait(10);
    }
}

void chooseInFolderChooser(FolderChooser *chooser, const QByteArray &folder)
{
    const QModelIndex item = chooser->model->indexForPath(folder);
    // On a mismatch QCOMPARE records the failure and returns, so nothing is clicked.
    QCOMPARE(chooser->model->pathOf(item), AddSlash(folder));
    // Scrolling first puts the item's rectangle inside the viewport, so the click hits it. Return
    // then confirms the choice.
    chooser->tvFolders->scrollTo(item);
    chooser->tvFolders->setCurrentIndex(item);
    QTest::mouseClick(chooser->tvFolders->viewport(), Qt::LeftButton, {},
                      chooser->tvFolders->visualRect(item).center());
    QTest::keyClick(chooser, Qt::Key_Return);
}

void chooseInNextFolderChooser(const QByteArray &folder)
{
    // A failed check returns only from this lambda, and the dialog it leaves open is rejected by
    // closeIfLeftOpen after five seconds.
    onNextModal([folder](QWidget *modal) {
        auto *chooser = qobject_cast<FolderChooser *>(modal);
        QVERIFY(chooser);
        QCOMPARE(chooser->lbTitle->text(), QStringLiteral("选择照片存放位置"));
        chooseInFolderChooser(chooser, folder);
    });
}

namespace {

// With FTW_DEPTH a folder arrives as FTW_DP after its contents and is removed with rmdir. Every
// other entry, links included, is unlinked. Returning 0 keeps the walk going past errors.
int removeEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

} // namespace

TempTree::TempTree()
{
    // mkdtemp replaces XXXXXX inside the array's own buffer, which data() makes writable.
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/zorvane-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        qFatal("cannot create a temporary folder");
    m_path = pattern;
}

TempTree::~TempTree()
{
    // Owner-write back on every folder first, so read-only folders can be emptied too.
    ::nftw(m_path.constData(), [](const char *p, const struct stat *st, int type, struct FTW *) {
        if (type == FTW_D)
            ::chmod(p, st->st_mode | S_IRWXU);
        return 0;
    }, 16, FTW_PHYS);
    ::nftw(m_path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace zorvane::test

namespace zorvane::test {

namespace {

void listInto(const QByteArray &root, const QByteArray &relative, QByteArrayList &entries)
{
    // A folder that cannot be opened is skipped silently.
    DIR *dir = ::opendir((root + '/' + relative).constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const QByteArray path = relative.isEmpty() ? name : relative + '/' + name;
        struct stat st;
        ::lstat((root + '/' + path).constData(), &st);
        if (S_ISDIR(st.st_mode)) {
            // The trailing '/' marks a folder. The sort afterwards makes the result independent of
            // readdir order.
            entries.append(path + '/');
            listInto(root, path, entries);
        } else {
            entries.append(path + ':' + readFile(root + '/' + path));
        }
    }
    ::closedir(dir);
}

} // namespace

QByteArrayList treeContents(const QByteArray &root)
{
    QByteArrayList entries;
    listInto(root, {}, entries);
    std::sort(entries.begin(), entries.end());
    return entries;
}

QByteArray outcomeLetters(const FileTable &table)
{
    // Outcomes other than NotRun index this array by their integer value.
    static const char letters[] = {'-', 'S', 'U', 'F', 'R'};
    QByteArray text;
    for (int row = 0; row < table.rowCount(); ++row) {
        const RowOutcome outcome = table.outcome(row);
        text += outcome == RowOutcome::NotRun ? 'N' : letters[int(outcome)];
    }
    return text;
}

FileTable listWithNewNames(const QByteArray &root, const QByteArrayList &rows)
{
    PathList paths;
    for (const QByteArray &row : rows)
        paths.append(root + '/' + row.left(row.indexOf('>')));
    FileTable table;
    table.fillGrid(paths);
    for (int r = 0; r < rows.size(); ++r)
        table.setCell(ColNewName, r, rows[r].mid(rows[r].indexOf('>') + 1));
    return table;
}

void writeFiles(const QByteArray &root, const QByteArrayList &files)
{
    for (const QByteArray &file : files) {
        // The split is at the first colon, so "d/x.txt:a:b" writes "a:b" into d/x.txt.
        const qsizetype colon = file.indexOf(':');
        if (file.endsWith('/'))
            QDir().mkpath(QFile::decodeName(root + '/' + file));
        else
            writeFile(root, file.left(colon), file.mid(colon + 1));
    }
}

} // namespace zorvane::test

namespace zorvane::test {

namespace {

// Every test keeps the program's journal in a temporary folder of its own, never in the user's.
const TempTree &testDataHome()
{
    static const TempTree tree;
    return tree;
}

// This initializer runs during static initialization, before main, so XDG_DATA_HOME is set before
// any test reads it.
const bool dataHomeIsTemporary = qputenv("XDG_DATA_HOME", testDataHome().path());

} // namespace

} // namespace zorvane::test

namespace zorvane::test {

bool openedDuring(const QByteArray &path, const std::function<void()> &action)
{
    // The descriptor is non-blocking, so the read below returns at once when no IN_OPEN was
    // queued, and any byte read means the entry was opened.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watcher < 0 || ::inotify_add_watch(watcher, path.constData(), IN_OPEN) < 0)
        qFatal("cannot watch %s", path.constData());
    action();
    alignas(inotify_event) char events[4096];
    const ssize_t got = ::read(watcher, events, sizeof events);
    ::close(watcher);
    return got > 0;
}

} // namespace zorvane::test

namespace zorvane::test {

WriteProtection::WriteProtection(const QByteArray &path)
    : m_path(path)
{
    struct stat st;
    ::lstat(path.constData(), &st);
    // The permission bits are kept for the destructor. Clearing 0222 removes write permission for
    // owner, group and others.
    m_mode = st.st_mode & 07777;
    ::chmod(path.constData(), m_mode & ~0222);
    // Write permission bits do not stop root, and only the immutable flag does, so it is tried
    // only when running as root.
    if (::geteuid() == 0)
        m_immutable = setImmutable(true);
}

WriteProtection::~WriteProtection()
{
    if (m_immutable)
        setImmutable(false);
    ::chmod(m_path.constData(), m_mode);
}

bool WriteProtection::holds() const
{
    // For root, access reports writable unless the immutable flag was set.
    return ::access(m_path.constData(), W_OK) != 0;
}

bool WriteProtection::setImmutable(bool on)
{
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer. Only the immutable bit
    // changes, and the other flags are read and written back.
    const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

} // namespace zorvane::test

namespace zorvane::test {

int shell(const QByteArray &command, QByteArray *output)
{
    FILE *pipe = ::popen((command + " 2>&1").constData(), "r");
    if (!pipe)
        return -1;
    QByteArray text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, qsizetype(n));
    if (output)
        *output = text.trimmed();
    // pclose returns a wait status, not an exit code: an exit code of 1 shows as 256.
    return ::pclose(pipe);
}

ApplyResult journalledRun(FileTable &table, ApplyMode mode, const QByteArray &copyFolder, bool ordered)
{
    JournalWriter journal;
    // Failure is fatal without detail, since no error string is requested.
    if (!journal.open(lastJournalPath(), nullptr))
        qFatal("cannot write the journal");
    ApplyResult result;
    ApplyNewNames(table, mode, copyFolder, result, {}, {&journal, ordered});
    return result;
}

} // namespace zorvane::test
