// Files are read only when they are regular files: a named pipe never stops the program (it would
// wait for a writer for good), a device or a folder is refused, each with a Chinese reason.
#include "gather/regularfile.h"
#include "list/errortext.h"
#include "workbook/readers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zorvane;

namespace {

// While it lives, wakes whoever waits to read the named pipe at path by opening it for writing,
// so a reader that blocks on it gets an empty file instead of hanging the test.
class PipeWaker
{
public:
    // Tests RegularFile, the workbook readers and systemErrorText against a fixture built once in
    // initTestCase: a regular file, a named pipe, a link to that pipe and a folder, plus /dev/null
    // as a device. Each check that may touch the pipe first creates a PipeWaker on it. Its thread
    // keeps opening the pipe for writing without blocking and closes it at once, which succeeds
    // only while a reader has the pipe open and gives that reader end of file. Code that wrongly
    // opens the pipe therefore fails a comparison instead of hanging. The waker stops and joins in
    // its destructor.
    explicit PipeWaker(const QByteArray &path)
        : m_thread([this, path] {
            while (!m_stop) {
                // With O_NONBLOCK, opening a pipe's write end fails at once when no reader has it
                // open, so the loop never waits here.
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd); // a reader was waiting
                ::usleep(20000);
            }
        })
    {
    }
    // Setting m_stop ends the loop within one 20 ms sleep, and join waits for that before the
    // members are destroyed.
    ~PipeWaker()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    // Declared before m_thread, so it is initialised before the thread starts reading it; members
    // are constructed in declaration order.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensRegularFilesOnly_data();
    void opensRegularFilesOnly();
    void workbookReadersRefusePipes_data();
    void workbookReadersRefusePipes();
    void errorTextsAreChinese();

private:
    // Lives as long as the test object, so every test function shares the fixture, which is
    // removed at the end.
    QTemporaryDir m_dir;
    QByteArray m_root;
};

void TestRegularFile::initTestCase()
{
    m_root = QFile::encodeName(m_dir.path());
    QFile file(m_dir.filePath(QStringLiteral("plain.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("content");
    file.close();
    // The link points at the pipe, so a check that follows links must still find a pipe.
    QCOMPARE(::mkfifo((m_root + "/pipe").constData(), 0644), 0);
    QCOMPARE(::symlink((m_root + "/pipe").constData(), (m_root + "/link").constData()), 0);
    QCOMPARE(::mkdir((m_root + "/folder").constData(), 0755), 0);
}

void TestRegularFile::opensRegularFilesOnly_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("failure");
    QTest::newRow("regular") << QByteArray("plain.txt") << QString();
    QTest::newRow("named pipe") << QByteArray("pipe") << QStringLiteral("不是普通文件");
    QTest::newRow("link to a pipe") << QByteArray("link") << QStringLiteral("不是普通文件");
    QTest::newRow("folder") << QByteArray("folder") << QStringLiteral("不是普通文件");
    QTest::newRow("device") << QByteArray("/dev/null") << QStringLiteral("不是普通文件");
    QTest::newRow("missing") << QByteArray("gone") << QStringLiteral("文件或文件夹不存在");
}

void TestRegularFile::opensRegularFilesOnly()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, failure);
    // Absolute paths such as /dev/null are used as given; the rest are relative to the fixture
    // folder.
    const QByteArray full = path.startsWith('/') ? path : m_root + '/' + path;
    // Created for every row, so a blocking open of the pipe, directly or through the link, ends
    // instead of hanging.
    const PipeWaker waker(m_root + "/pipe");
    RegularFile file(full);
    // Open exactly when no failure text is expected. A missing entry gets its own text, distinct
    // from the not-regular one.
    QCOMPARE(file.isOpen(), failure.isEmpty());
    QCOMPARE(file.failure(), failure);
    // readAll returns the contents only for an open file, and no value otherwise.
    if (file.isOpen())
        QCOMPARE(file.readAll(), std::optional<QByteArray>("content"));
    else
        QCOMPARE(file.readAll(), std::nullopt);
}

void TestRegularFile::workbookReadersRefusePipes_data()
{
    QTest::addColumn<std::function<void(const QString &)>>("open");
    using Open = std::function<void(const QString &)>;
    QTest::newRow("any workbook") << Open([](const QString &path) { workbook::openWorkbook(path); });
    QTest::newRow("xls") << Open([](const QString &path) { workbook::openXlsWorkbook(path); });
    QTest::newRow("xlsx, ods") << Open([](const QString &path) { workbook::openZipWorkbook(path, {}); });
    QTest::newRow("csv") << Open([](const QString &path) { workbook::openCsvWorkbook(path); });
}

void TestRegularFile::workbookReadersRefusePipes()
{
    QFETCH(std::function<void(const QString &)>, open);
    const PipeWaker waker(m_root + "/pipe");
    // Every reader must refuse both the pipe and the link to it.
    for (const QString &name : {QStringLiteral("pipe"), QStringLiteral("link")}) {
        try {
            open(m_dir.filePath(name));
            // Reached only if open returned normally.
            QFAIL("a pipe opened as a workbook");
        } catch (const workbook::WorkbookError &error) {
            // The refusal must carry the not-regular-file text; if it does not, the full message
            // is printed.
            QVERIFY2(error.message().contains(u"不是普通文件"), qPrintable(error.message()));
        }
    }
}

void TestRegularFile::errorTextsAreChinese()
{
    QCOMPARE(systemErrorText(EACCES), QStringLiteral("没有权限"));
    QCOMPARE(systemErrorText(ENOSPC), QStringLiteral("磁盘空间不足"));
    // A code with no text of its own gets a generic text ending in its number, negative values
    // included.
    QCOMPARE(systemErrorText(-7), QStringLiteral("系统错误 -7"));
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
