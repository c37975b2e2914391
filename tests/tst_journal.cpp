// The journal file: written and read back, and read safely when damaged.
#include "apply/journal.h"
#include "apply/journalstatus.h"
#include "apply/undo.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvane;

namespace {

// A temporary folder; the journal tests need no names that are not UTF-8.
class TempTree
{
public:
    QByteArray path() const { return QFile::encodeName(m_dir.path()); }

private:
    QTemporaryDir m_dir;
};

QByteArray readFile(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QByteArray &folder, const QByteArray &name)
{
    QFile file(QFile::decodeName(folder + '/' + name));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", name.constData());
}

QList<JournalStep> sampleSteps()
{
    return {
        {"/p/a.jpg", "/p/b.jpg", {}, std::nullopt},
        {"/p/\xb2\xe2.jpg", "/p/C.jpg", "/p/.zorvane-x-1.tmp", std::nullopt},
        {"/p/c.jpg", "/out/c.jpg", "/out/.zorvane-x-2.tmp", FileStamp{1, 2, 3, 4}},
        {"/p/line\nfeed", "/p/", {}, FileStamp{~0ull, 0, -1, -5}},
        {"/p/d.jpg", "/p/.zorvane-x-3.tmp", {}, std::nullopt, FileStamp{5, 6, 7, 8}, 2, StepRole::IntoTemporary},
    };
}

// A finished copy journal of the sample steps: states Done, Failed, Done, Held (a rename cut between
// its halves), and the last unknown. The last step's file is recorded as its step ran, after the plan.
QByteArray sampleJournal(const QByteArray &folder)
{
    const QByteArray path = folder + "/j";
    JournalWriter writer;
    QString error;
    if (!writer.open(path, &error) || !writer.start(JournalKind::Copy, 6))
        qFatal("cannot write a journal: %s", qPrintable(error));
    const QList<JournalStep> steps = sampleSteps();
    writer.plan(steps[0]);
    writer.plan(steps[1]);
    writer.flush();
    writer.setState(0, StepState::Done);
    writer.recordCopy(0, {{7, 8, 9, 10}, "hash of the copy"});
    writer.setState(1, StepState::Failed);
    writer.plan(steps[2]);
    writer.plan(steps[3]);
    JournalStep unseen = steps[4];
    unseen.moved = std::nullopt;
    unseen.links = 0;
    writer.plan(unseen);
    writer.flush();
    writer.setState(2, StepState::Done);
    writer.setState(3, StepState::Held);
    writer.recordMoved(4, *steps[4].moved, steps[4].links);
    writer.finish();
    return readFile(path);
}

bool sameStep(const JournalStep &a, const JournalStep &b)
{
    return a.source == b.source && a.target == b.target && a.temporary == b.temporary && a.replaced == b.replaced
            && a.moved == b.moved && a.links == b.links && a.role == b.role;
}

// What any reading of a damaged journal must give: nothing, or a leading part of the real steps.
void checkLeadingPart(const std::optional<Journal> &journal)
{
    if (!journal)
        return;
    const QList<JournalStep> steps = sampleSteps();
    QVERIFY(journal->steps.size() <= steps.size());
    QCOMPARE(journal->states.size(), size_t(journal->steps.size()));
    for (qsizetype i = 0; i < journal->steps.size(); ++i) {
        // the last step as planned, before the record of its file as it ran
        JournalStep planned = steps[i];
        planned.moved = std::nullopt;
        planned.links = 0;
        QVERIFY(sameStep(journal->steps[i], steps[i]) || (i == 4 && sameStep(journal->steps[i], planned)));
    }
    for (auto it = journal->copies.cbegin(); it != journal->copies.cend(); ++it)
        QVERIFY(it.key() >= 0 && it.key() < journal->steps.size());
}

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void readsPastItsStatedLength();
    void marks();
    void statusRecord();
    void statusRecordFollowsTheJournal();
    void readingTellsAndStops();
    void damagedStatusRecord();
    void truncatedAtEveryByte();
    void flippedBytes();
    void lyingLengths_data();
    void lyingLengths();
    void folderFromEnvironment();
    void secondWriterIsRefused();
    void unwritableFolder();
};

void TestJournal::roundTrip()
{
    TempTree tree;
    const std::optional<Journal> journal = parseJournal(sampleJournal(tree.path()));
    QVERIFY(journal);
    QCOMPARE(journal->kind, JournalKind::Copy);
    const QList<JournalStep> steps = sampleSteps();
    QCOMPARE(journal->steps.size(), steps.size());
    for (qsizetype i = 0; i < steps.size(); ++i)
        QVERIFY(sameStep(journal->steps[i], steps[i]));
    const std::vector<StepState> states{StepState::Done, StepState::Failed, StepState::Done, StepState::Held,
                                        StepState::Unknown};
    QVERIFY(journal->states == states);
    QCOMPARE(journal->copies.size(), 1);
    QCOMPARE(journal->copies.value(0).stamp, (FileStamp{7, 8, 9, 10}));
    QCOMPARE(journal->copies.value(0).hash, QByteArray("hash of the copy"));
    QCOMPARE(journal->copies.value(0).hashKind, copyHashKind);
    QVERIFY(journal->runId != 0);
    QVERIFY(qAbs(journal->startedMs - QDateTime::currentMSecsSinceEpoch()) < 60000);
    QVERIFY(journal->finished);
    QVERIFY(!journal->settled);
    QVERIFY(!journal->undone);
}

// A file that holds more than its stated length (a pipe states none, and is fed here in small
// pieces) is read to its end.
void TestJournal::readsPastItsStatedLength()
{
    TempTree tree;
    const QByteArray bytes = sampleJournal(tree.path());
    const QByteArray pipe = tree.path() + "/pipe";
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    std::thread writer([&] {
        const int fd = ::open(pipe.constData(), O_WRONLY | O_CLOEXEC);
        for (qsizetype at = 0; fd >= 0 && at < bytes.size(); at += 7)
            (void)!::write(fd, bytes.constData() + at, size_t(std::min<qsizetype>(7, bytes.size() - at)));
        if (fd >= 0)
            ::close(fd);
    });
    const std::optional<Journal> journal = readJournalFile(pipe);
    writer.join();
    QVERIFY(journal);
    QCOMPARE(journal->steps.size(), sampleSteps().size());
    QVERIFY(journal->finished);
}

void TestJournal::marks()
{
    TempTree tree;
    sampleJournal(tree.path());
    const QByteArray path = tree.path() + "/j";
    QVERIFY(appendJournalMark(path, JournalMark::Settled));
    QVERIFY(readJournalFile(path)->settled);
    QVERIFY(!readJournalFile(path)->undone);
    QVERIFY(appendJournalMark(path, JournalMark::Undone));
    QVERIFY(readJournalFile(path)->undone);
    QVERIFY(!appendJournalMark(tree.path() + "/missing", JournalMark::Undone));
}

// A finished run leaves a status record that tells what reading the journal would; anything that
// changes the journal afterwards takes it away or makes it not count.
void TestJournal::statusRecord()
{
    TempTree tree;
    sampleJournal(tree.path());
    const QByteArray path = tree.path() + "/j";
    const std::optional<JournalStatus> status = readJournalStatus(path);
    QVERIFY(status);
    QCOMPARE(status->runId, readJournalFile(path)->runId);
    QCOMPARE(status->kind, JournalKind::Copy);
    QCOMPARE(status->files, 2); // the steps recorded as done
    QCOMPARE(status->folder, QByteArray("/"));
    QVERIFY(!status->undone);

    QVERIFY(appendJournalMark(path, JournalMark::Settled));
    QVERIFY(!readJournalStatus(path));
    QVERIFY(writeJournalStatus(path, *status));
    QVERIFY(readJournalStatus(path));
    { // states written after the run
        const JournalStates states(path, *readJournalFile(path));
    }
    QVERIFY(!readJournalStatus(path));

    // Changed by something else than this program's own calls.
    QVERIFY(writeJournalStatus(path, *status));
    QFile journal(QFile::decodeName(path));
    QVERIFY(journal.open(QIODevice::Append));
    journal.write("x");
    journal.close();
    QVERIFY(!readJournalStatus(path));

    // Another run's status is not taken for this journal's.
    JournalStatus other = *status;
    ++other.runId;
    QVERIFY(!writeJournalStatus(path, other));
    JournalWriter writer;
    QVERIFY(writer.open(path, nullptr) && writer.start(JournalKind::Rename, 1));
    QVERIFY(!readJournalStatus(path));
}

// The record counts by what the journal holds, not by where it lies: a data folder copied (or
// restored from a backup) keeps it; a state changed in place, which leaves the length as it was, does
// not. A journal read in full gets its record again.
void TestJournal::statusRecordFollowsTheJournal()
{
    TempTree tree, copy;
    sampleJournal(tree.path());
    const std::optional<JournalStatus> status = readJournalStatus(tree.path() + "/j");
    QVERIFY(status);
    for (const char *name : {"/j", "/j.status"})
        QVERIFY(QFile::copy(QFile::decodeName(tree.path() + name), QFile::decodeName(copy.path() + name)));
    const QByteArray path = copy.path() + "/j";
    const std::optional<JournalStatus> copied = readJournalStatus(path);
    QVERIFY(copied);
    QCOMPARE(copied->runId, status->runId);
    QCOMPARE(copied->files, 2);

    { // the unknown step 3 recorded as done behind the record's back
        QFile journal(QFile::decodeName(path));
        QVERIFY(journal.open(QIODevice::ReadWrite));
        QVERIFY(journal.seek(readJournalFile(path)->statesOffset + 3));
        QCOMPARE(journal.write("\x01", 1), 1);
    }
    QVERIFY(!readJournalStatus(path));
    QCOMPARE(undoableRun(path)->files, 3);
    const std::optional<JournalStatus> again = readJournalStatus(path);
    QVERIFY(again);
    QCOMPARE(again->runId, status->runId);
    QCOMPARE(again->files, 3);
}

// A long read tells how far it is, up to the file's length, and stops when cancelled.
void TestJournal::readingTellsAndStops()
{
    TempTree tree;
    const QByteArray bytes = sampleJournal(tree.path());
    const QByteArray path = tree.path() + "/j";
    qint64 lastRead = 0, lastLength = 0;
    JournalReadControl control;
    control.progress = [&](qint64 read, qint64 length) {
        QVERIFY(read >= lastRead);
        lastRead = read;
        lastLength = length;
    };
    QVERIFY(readJournalFile(path, control));
    QCOMPARE(lastRead, bytes.size());
    QCOMPARE(lastLength, bytes.size());

    const CancelFlag cancel{true};
    QVERIFY(!readJournalFile(path, {{}, &cancel}));
}

void TestJournal::damagedStatusRecord()
{
    JournalStatus status{0x1122334455667788ull, 1700000000000, JournalKind::Rename, "/照片/春游", 812, false};
    const JournalFileMark mark{3, status.runId, QByteArray(32, 'h')};
    const QByteArray bytes = journalStatusBytes(status, mark);
    JournalFileMark read;
    const std::optional<JournalStatus> back = parseJournalStatus(bytes, &read);
    QVERIFY(back && read == mark);
    QCOMPARE(back->folder, status.folder);
    QCOMPARE(back->files, 812);
    for (qsizetype size = 0; size < bytes.size(); ++size)
        QVERIFY(!parseJournalStatus(bytes.first(size), nullptr));
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        QByteArray damaged = bytes;
        damaged[at] = char(damaged[at] ^ 0x40);
        QVERIFY(!parseJournalStatus(damaged, nullptr));
    }
    QVERIFY(!parseJournalStatus(bytes + "x", nullptr));
}

void TestJournal::truncatedAtEveryByte()
{
    TempTree tree;
    const QByteArray bytes = sampleJournal(tree.path());
    qsizetype lastCount = 0;
    for (qsizetype size = 0; size < bytes.size(); ++size) {
        const std::optional<Journal> journal = parseJournal(bytes.first(size));
        checkLeadingPart(journal);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("cut at %1").arg(size)));
        const qsizetype count = journal ? journal->steps.size() : 0;
        QVERIFY(count >= lastCount); // a longer piece never tells less
        lastCount = count;
        QVERIFY(!journal || !journal->finished);
    }
}

void TestJournal::flippedBytes()
{
    TempTree tree;
    const QByteArray bytes = sampleJournal(tree.path());
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        for (char mask : {char(0x01), char(0x80), char(0xff)}) {
            QByteArray damaged = bytes;
            damaged[at] = char(damaged[at] ^ mask);
            checkLeadingPart(parseJournal(damaged));
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("byte %1 flipped").arg(at)));
        }
    }
}

void TestJournal::lyingLengths_data()
{
    QTest::addColumn<quint32>("length");
    QTest::newRow("zero") << 0u;
    QTest::newRow("one-past") << 0u; // replaced below by the real length + 1
    QTest::newRow("huge") << 0xfffffff0u;
    QTest::newRow("all-ones") << 0xffffffffu;
}

// The first step record claims a length it does not have: the reader stops there and never reads
// beyond the end (the sanitizer build checks the latter).
void TestJournal::lyingLengths()
{
    QFETCH(quint32, length);
    TempTree tree;
    QByteArray bytes = sampleJournal(tree.path());
    const qsizetype headerAt = 8;
    const quint32 headerLength = quint32(uchar(bytes[headerAt]));
    const qsizetype firstRecord = headerAt + 8 + headerLength + 6; // six state bytes
    if (QByteArray(QTest::currentDataTag()) == "one-past")
        length = quint32(bytes.size() - firstRecord - 8 + 1);
    const QByteArray tail = bytes.first(firstRecord);
    QByteArray lying = tail;
    for (int shift = 0; shift < 32; shift += 8)
        lying.append(char((length >> shift) & 0xff));
    lying.append(bytes.mid(firstRecord + 4));
    const std::optional<Journal> journal = parseJournal(lying);
    QVERIFY(journal);
    QCOMPARE(journal->steps.size(), 0);
}

void TestJournal::folderFromEnvironment()
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/data/home");
    QCOMPARE(journalFolder(), QByteArray("/data/home/zorvane/"));
    qputenv("XDG_DATA_HOME", "relative"); // not absolute: ignored, as the XDG rules say
    QVERIFY(journalFolder().endsWith("/.local/share/zorvane/"));
    qputenv("XDG_DATA_HOME", saved);
}

void TestJournal::secondWriterIsRefused()
{
    TempTree tree;
    const QByteArray path = tree.path() + "/zorvane/last-run.journal";
    JournalWriter first, second;
    QString error;
    QVERIFY(first.open(path, &error));
    QVERIFY(!second.open(path, &error));
    QVERIFY(!error.isEmpty());
}

void TestJournal::unwritableFolder()
{
    TempTree tree;
    writeFile(tree.path(), "file");
    JournalWriter writer;
    QString error;
    QVERIFY(!writer.open(tree.path() + "/file/zorvane/last-run.journal", &error)); // a file in the way
    QVERIFY(!error.isEmpty());
    QVERIFY(!writer.isOpen());
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
