// Runs on the file systems of memory cards and other FUSE file systems: exFAT through exfat-fuse
// on a loop device, and bindfs refusing chmod. Mounting needs root, /dev/fuse, a free loop device
// and the tools (exfatprogs, exfat-fuse, bindfs); where the machine does not allow it, the tests
// say so and skip.
#include "apply/check.h"
#include "apply/journal.h"
#include "apply/renameengine.h"
#include "apply/undo.h"
#include "checkharness.h"
#include "gather/namerules.h"
#include "naming/rules/rulestack.h"
#include "testhelpers.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, passed to posix_spawn so the child inherits it.
extern char **environ;

using namespace zorvane;
using namespace zorvane::test;

namespace {

// A FUSE file system mounted on a folder under a temporary tree for the life of the object.
class FuseMount
{
public:
    // Teardown runs in reverse order: the mount goes before the loop device under it. If
    // fusermount3 fails, a lazy umount detaches the mount.
    ~FuseMount()
    {
        if (!m_mounted.isEmpty())
            shell("fusermount3 -u '" + m_mounted + "' || umount -l '" + m_mounted + "'");
        // The loop device is detached only after nothing is mounted from it.
        if (!m_loop.isEmpty())
            shell("losetup -d " + m_loop);
    }

    // An empty exFAT volume through exfat-fuse; the reason when it cannot be had.
    bool mountExfat(const QByteArray &root, QByteArray *reason)
    {
        // Root and a usable /dev/fuse are checked first, so a machine without them gets a clear
        // skip reason instead of a failed command.
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
            return fail("mounting a loop device needs root and /dev/fuse", reason);
        const QByteArray image = root + "/card.img", mountPoint = root + "/card";
        ::mkdir(mountPoint.constData(), 0755);
        QByteArray output;
        // A 32 MiB file is formatted as exFAT. If that fails, the tool's output is added to the
        // reason.
        if (shell("truncate -s 32M '" + image + "' && mkfs.exfat '" + image + "'", &output) != 0)
            return fail("mkfs.exfat failed (exfatprogs installed?): " + output, reason);
        if (shell("losetup -f --show '" + image + "'", &output) != 0)
            return fail("no loop device: " + output, reason);
        // losetup --show prints the device it picked. It is stored before mounting, so the
        // destructor detaches it even when the mount then fails.
        m_loop = output;
        if (shell("mount.exfat-fuse '" + m_loop + "' '" + mountPoint + "'", &output) != 0)
            return fail("mount.exfat-fuse failed (exfat-fuse installed?): " + output, reason);
        // m_mounted is set only on success, so the destructor never unmounts a folder that was not
        // mounted.
        m_mounted = mountPoint;
        return true;
    }

    // bindfs of a folder, with every chmod refused.
    bool mountRefusingChmod(const QByteArray &root, QByteArray *reason)
    {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0)
            return fail("a FUSE mount needs root and /dev/fuse here", reason);
        const QByteArray under = root + "/under", mountPoint = root + "/over";
        ::mkdir(under.constData(), 0755);
        ::mkdir(mountPoint.constData(), 0755);
        QByteArray output;
        // With --chmod-deny, chmod on the mount fails, while files can still be created and
        // written.
        if (shell("bindfs --chmod-deny '" + under + "' '" + mountPoint + "'", &output) != 0)
            return fail("bindfs failed (bindfs installed?): " + output, reason);
        m_mounted = mountPoint;
        return true;
    }

    const QByteArray &path() const { return m_mounted; }

private:
    // Stores the reason and returns false, so each step can fail with a single return statement.
    static bool fail(const QByteArray &why, QByteArray *reason)
    {
        *reason = why;
        return false;
    }

    // The loop device path from losetup; empty when none was attached.
    QByteArray m_loop;
    // The mount point; empty until a mount succeeds.
    QByteArray m_mounted;
};

// call is spliced in after the dot, so it must be a member call that passes the macro's local
// variable by name, as &reason. do/while(false) makes the macro one statement, so it can sit in an
// if without braces.
#define MOUNT_OR_SKIP(mount, call)                                                                 \
    do {                                                                                           \
        QByteArray reason;                                                                         \
        if (!(mount).call)                                                                         \
            QSKIP(qPrintable("cannot mount a test file system on this machine: " + reason));     \
    } while (false)

} // namespace

class TestOtherFileSystems : public QObject
{
    Q_OBJECT

private slots:
    void caseOnlyRenameOnExfat_data();
    void caseOnlyRenameOnExfat();
    void orderedCaseSwapOnExfat();
    void caseOnlyRenameByRules_data();
    void caseOnlyRenameByRules();
    void copyTargetsDifferingInCaseOnly();
    void copyOntoListedFileDifferingInCase();
    void killedCopiesLeaveNoStrays();
    void copyKeepsModeWhereChmodIsRefused();
    void upCaseTableAsExfatCompares();
    void checkOnExfat_data();
    void checkOnExfat();
    void emptyFuseFolderKeepsLetterCase();
    void randomScenariosOnExfat();
};

void TestOtherFileSystems::caseOnlyRenameOnExfat_data()
{
    QTest::addColumn<bool>("ordered");
    QTest::newRow("plain") << false;
    QTest::newRow("ordered") << true;
}

// A rename that changes only letter case must succeed in both plain and ordered runs, even though
// on the card both spellings name the same file. The expected tree shows the extension is kept:
// A.JPG with new name a becomes a.JPG.
void TestOtherFileSystems::caseOnlyRenameOnExfat()
{
    QFETCH(bool, ordered);
    TempTree tree;
    FuseMount card;
    MOUNT_OR_SKIP(card, mountExfat(tree.path(), &reason));
    writeFiles(card.path(), {"A.JPG:photo", "b.jpg:B"});
    FileTable table = listWithNewNames(card.path(), {"A.JPG>a", "b.jpg>B"});

    const ApplyResult result = journalledRun(table, ApplyMode::Rename, {}, ordered);

    QCOMPARE(outcomeLetters(table), QByteArray("SS"));
    QCOMPARE(treeContents(card.path()), (QByteArrayList{"B.jpg:B", "a.JPG:photo"}));
    UndoResult undo;
    QCOMPARE(undoJournal(lastJournalPath(), undo), UndoStatus::Undone);
    QCOMPARE(treeContents(card.path()), (QByteArrayList{"A.JPG:photo", "b.jpg:B"}));
    // Undo must put back every rename that succeeded.
    QCOMPARE(undo.restored, result.successCount);
}

void TestOtherFileSystems::caseOnlyRenameByRules_data()
{
    QTest::addColumn<bool>("exfat");
    QTest::newRow("tmpfs") << false;
    QTest::newRow("exfat") << true;
}

// The rename rules change only letter case, of a stem and of an extension: the files take their new
// names on a case-insensitive card as on tmpfs, and undo puts back exactly the names they had.
void TestOtherFileSystems::caseOnlyRenameByRules()
{
    QFETCH(bool, exfat);
    TempTree tree;
    FuseMount card;
    // The tmpfs folder is created for both rows but used only in the tmpfs row.
    QTemporaryDir shm(QStringLiteral("/dev/shm/zorvane-rules-XXXXXX"));
    // The if/else needs no braces because MOUNT_OR_SKIP is a single statement.
    if (exfat)
        MOUNT_OR_SKIP(card, mountExfat(tree.path(), &reason));
    else if (!shm.isValid())
        QSKIP("no tmpfs at /dev/shm");
    const QByteArray root = exfat ? card.path() : QFile::encodeName(shm.path());
    writeFiles(root, {"abc.txt:a", "photo.JPG:p"});
    FileTable table = listWithNewNames(root, {"abc.txt>", "photo.JPG>"});
    rules::CaseRule upper;
    upper.to = rules::CaseRule::To::Upper;
    rules::CaseRule lowerExtension;
    lowerExtension.part = rules::Part::Extension;
    // upper raises the whole name. lowerExtension keeps CaseRule's default direction, which the
    // expected names show lowers the extension: abc.txt becomes ABC.txt and photo.JPG becomes
    // PHOTO.jpg.
    const rules::CompiledStack stack = rules::compileStack({{upper, lowerExtension}, false});
    rules::takePlan(table, rules::planRules(table, stack));

    const ApplyResult result = journalledRun(table, ApplyMode::Rename, {}, false);

    QCOMPARE(outcomeLetters(table), QByteArray("SS"));
    QCOMPARE(treeContents(root), (QByteArrayList{"ABC.txt:a", "PHOTO.jpg:p"}));
    // The list's path follows the rename, which is why restoreNamesInList is needed after undo.
    QCOMPARE(table.path(1), root + "/PHOTO.jpg");
    UndoResult undo;
    QCOMPARE(undoJournal(lastJournalPath(), undo), UndoStatus::Undone);
    QCOMPARE(undo.restored, result.successCount);
    QCOMPARE(treeContents(root), (QByteArrayList{"abc.txt:a", "photo.JPG:p"}));
    restoreNamesInList(table, undo.renamedBack);
    QCOMPARE(table.path(0), root + "/abc.txt");
    QCOMPARE(table.path(1), root + "/photo.JPG");
}

// On a case-insensitive card, a.jpg -> B and b.jpg -> A is a swap.
void TestOtherFileSystems::orderedCaseSwapOnExfat()
{
    TempTree tree;
    FuseMount card;
    MOUNT_OR_SKIP(card, mountExfat(tree.path(), &reason));
    writeFiles(card.path(), {"a.jpg:A", "b.jpg:B"});
    FileTable table = listWithNewNames(card.path(), {"a.jpg>B", "b.jpg>A"});

    // The run is ordered. The plain swap row of checkOnExfat shows that the same swap without
    // ordering fails.
    journalledRun(table, ApplyMode::Rename, {}, true);

    QCOMPARE(outcomeLetters(table), QByteArray("SS"));
    // The contents are swapped: A.jpg now holds B and B.jpg holds A.
    QCOMPARE(treeContents(card.path()), (QByteArrayList{"A.jpg:B", "B.jpg:A"}));
}

void TestOtherFileSystems::copyTargetsDifferingInCaseOnly()
{
    TempTree tree;
    FuseMount card;
    MOUNT_OR_SKIP(card, mountExfat(tree.path(), &reason));
    writeFiles(tree.path(), {"x.jpg:X", "y.jpg:Y"});
    FileTable table = listWithNewNames(tree.path(), {"x.jpg>P", "y.jpg>p"});

    // Copied from the local tree onto the card, P and p are one name there. The first copy
    // succeeds and the second fails with one failure line, leaving only P.jpg.
    const ApplyResult result = journalledRun(table, ApplyMode::Copy, card.path(), false);

    QCOMPARE(outcomeLetters(table), QByteArray("SF"));
    QCOMPARE(treeContents(card.path()), QByteArrayList{"P.jpg:X"});
    QCOMPARE(result.failureLines.size(), 1);
}

// A copy into the card's own folder onto another spelling of a listed file.
void TestOtherFileSystems::copyOntoListedFileDifferingInCase()
{
    TempTree tree;
    FuseMount card;
    MOUNT_OR_SKIP(card, mountExfat(tree.path(), &reason));
    writeFiles(card.path(), {"a.jpg:A", "b.jpg:B"});
    FileTable table = listWithNewNames(card.path(), {"a.jpg>B", "b.jpg>c"});

    journalledRun(table, ApplyMode::Copy, card.path(), false);

    // a.jpg to B would land on b.jpg under another case, so it fails; b.jpg copies to c.jpg, and
    // no existing file's content changes.
    QCOMPARE(outcomeLetters(table), QByteArray("FS"));
    QCOMPARE(treeContents(card.path()), (QByteArrayList{"a.jpg:A", "b.jpg:B", "c.jpg:B"}));
}

// Without anonymous files a copy killed half way leaves its temporary file; the journal named it
// first, so the tidy-up and undo remove it, and every copy.
void TestOtherFileSystems::killedCopiesLeaveNoStrays()
{
    TempTree tree;
    FuseMount card;
    MOUNT_OR_SKIP(card, mountExfat(tree.path(), &reason));
    // 200 files of 64 KiB, each ending in its own name, so the copies take long enough to be
    // killed part way and every file can be told apart.
    const int count = 200;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "f" + QByteArray::number(i).rightJustified(5, '0') + ".jpg";
        writeFile(card.path(), name, QByteArray(64 * 1024, char('a' + i % 26)) + name);
    }
    ::mkdir((card.path() + "/out").constData(), 0755);
    ::unlink(lastJournalPath().constData()); // an earlier test's run on a card that is gone by now
    const QByteArrayList before = treeContents(card.path());
    const QByteArray countText = QByteArray::number(count);
    // Runs KILLEE with copy, the card folder and the count. The const casts are needed because
    // posix_spawn takes char *const[], and the list ends with nullptr.
    char *const args[] = {const_cast<char *>(KILLEE), const_cast<char *>("copy"),
                          const_cast<char *>(card.path().constData()), const_cast<char *>(countText.constData()),
                          nullptr};
    // Six rounds. Each kills the child at a random moment between 20 ms and 400 ms, waits for it,
    // settles its journal and undoes, and the card must then match its starting contents.
    for (int kill = 0; kill < 6; ++kill) {
        pid_t pid;
        QCOMPARE(::posix_spawn(&pid, KILLEE, nullptr, nullptr, args, environ), 0);
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(20000, 400000)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        settleUnfinishedRun(lastJournalPath());
        UndoResult undo;
        undoJournal(lastJournalPath(), undo);
        // Any undo failure line fails the round, and its first line is shown.
        QVERIFY2(undo.failureLines.isEmpty(), qPrintable(undo.failureLines.value(0)));
        QCOMPARE(treeContents(card.path()), before);
    }
}

void TestOtherFileSystems::copyKeepsModeWhereChmodIsRefused()
{
    TempTree tree;
    FuseMount over;
    MOUNT_OR_SKIP(over, mountRefusingChmod(tree.path(), &reason));
    writeFiles(tree.path(), {"a.jpg:A"});
    ::chmod((tree.path() + "/a.jpg").constData(), 0640);
    FileTable table = listWithNewNames(tree.path(), {"a.jpg>b"});

    journalledRun(table, ApplyMode::Copy, over.path(), false);

    QCOMPARE(outcomeLetters(table), QByteArray("S"));
    struct stat st;
    QCOMPARE(::stat((over.path() + "/b.jpg").constData(), &st), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits; the
    // copy must still end up as 0640.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

// The names the card takes for one file are those the up-case table folds alike, letters where
// Unicode's case mapping differs included.
void TestOtherFileSystems::upCaseTableAsExfatCompares()
{
    TempTree tree;
    FuseMount card;
    MOUNT_OR_SKIP(card, mountExfat(tree.path(), &reason));
    // The card's name rule, looked up without probing, must be the up-case table.
    QCOMPARE(nameRulesOf(card.path() + '/', {}, RuleProbe::LookUpOnly).caseRule, CaseRule::UpCaseTable);
    for (const char *pair : {"ä Ä", "я Я", "ß ẞ", "k \u212A", "s ſ", "σ ς", "ǆ ǅ", "ǆ Ǆ", "ı I", "i İ", "ﬁ FI",
                             "ω Ω", "ω \u2126", "µ Μ", "ａ Ａ", "ᾀ ᾈ", "ꭰ Ꭰ", "ⓐ Ⓐ", "ⅰ Ⅰ", "ⴀ Ⴀ", "ɐ Ɐ"}) {
        const QByteArrayList names = QByteArray(pair).split(' ');
        // For each pair, the first spelling is written, the test checks whether the second now
        // names the same file, and the file is removed so pairs do not affect one another.
        writeFile(card.path(), names[0], names[0]);
        const bool oneName = exists(card.path() + '/' + names[1]);
        QCOMPARE(::unlink((card.path() + '/' + names[0]).constData()), 0);
        // foldedName must agree with the card both ways: the two folded names are equal exactly
        // when one file answers to both spellings.
        QVERIFY2((foldedName(names[0], CaseRule::UpCaseTable) == foldedName(names[1], CaseRule::UpCaseTable)) == oneName,
                 pair);
    }
}

// files: made on the card ("out/" inside it, "+name" in a folder off the card); rows: "old>new" of
// files on the card ("+name" off it); into: "" renames, "ordered" ordered renames, else the copies'
// folder on the card ("." the card's top).
void TestOtherFileSystems::checkOnExfat_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<QByteArray>("into");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<QByteArray>("engine");

    // The check's expected result texts, named by what the rows use them for; engine holds one
    // outcome letter per row after the real run.
    const QByteArray ok = "可执行", exists = "目标已存在", duplicate = "目标重复", illegal = "名称非法";
    const QByteArray replaces = "将替换已有文件";
    QTest::newRow("copy onto a listed file, other case of a non-ASCII letter")
            << QByteArrayList{"ä.t", "я.t", "+x.t"} << QByteArrayList{"+x.t>Ä", "+x.t>Я", "ä.t>", "я.t>"}
            << QByteArray(".") << QByteArrayList{exists, exists, "保持不变", "保持不变"} << QByteArray("FFUU");
    QTest::newRow("copies differing in a non-ASCII letter's case") << QByteArrayList{"+x.t", "+y.t", "out/"}
            << QByteArrayList{"+x.t>Ä", "+y.t>ä"} << QByteArray("out") << QByteArrayList{duplicate, duplicate}
            << QByteArray("SF");
    QTest::newRow("copy replacing a file not listed") << QByteArrayList{"+x.t", "out/ä.t"}
            << QByteArrayList{"+x.t>Ä"} << QByteArray("out") << QByteArrayList{replaces} << QByteArray("S");
    // ß and ẞ are two names on the card, so both copies pass, while ä and Ä in the row above
    // collide.
    QTest::newRow("sharp s and capital sharp s are two names") << QByteArrayList{"+x.t", "+y.t", "out/"}
            << QByteArrayList{"+x.t>ß", "+y.t>ẞ"} << QByteArray("out") << QByteArrayList{ok, ok} << QByteArray("SS");
    // a*b and q:r contain characters that exFAT refuses, and the third name is the raw bytes
    // \xb4\xba; only d.t to e passes and is run.
    QTest::newRow("names exFAT refuses") << QByteArrayList{"a.t", "b.t", "c.t", "d.t"}
            << QByteArrayList{"a.t>a*b", "b.t>q:r", "c.t>\xb4\xba", "d.t>e"} << QByteArray()
            << QByteArrayList{illegal, illegal, illegal, ok} << QByteArray("FFFS");
    QTest::newRow("swap by letter case, ordered") << QByteArrayList{"ä.t", "b.t"}
            << QByteArrayList{"ä.t>B", "b.t>Ä"} << QByteArray("ordered") << QByteArrayList{ok, ok}
            << QByteArray("SS");
    QTest::newRow("copy onto its own name in another case") << QByteArrayList{"ä.t"} << QByteArrayList{"ä.t>Ä"}
            << QByteArray(".") << QByteArrayList{exists} << QByteArray("F");
    // Without ordering, the same swap is flagged for both rows, and the run fails both.
    QTest::newRow("swap by letter case, plain") << QByteArrayList{"ä.t", "b.t"}
            << QByteArrayList{"ä.t>B", "b.t>Ä"} << QByteArray() << QByteArrayList{"顺序冲突", "顺序冲突"}
            << QByteArray("FF");
}

void TestOtherFileSystems::checkOnExfat()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, rows);
    QFETCH(QByteArray, into);
    QFETCH(QByteArrayList, expected);
    QFETCH(QByteArray, engine);
    TempTree tree;
    FuseMount card;
    MOUNT_OR_SKIP(card, mountExfat(tree.path(), &reason));
    // off is a folder in the local tree, outside the card; entries marked with + are created
    // there.
    const QByteArray off = tree.path() + "/off";
    for (const QByteArray &file : files) {
        // Each file's content is its own spec string, so the final loop can match contents back to
        // the original names.
        if (file.endsWith('/'))
            makeFolder(card.path() + '/' + file);
        else if (file.startsWith('+'))
            writeFile(off, file.mid(1), file);
        else
            writeFile(card.path(), file, file);
    }
    PathList paths;
    for (const QByteArray &row : rows) {
        const QByteArray old = row.left(row.indexOf('>'));
        paths.append(old.startsWith('+') ? off + '/' + old.mid(1) : card.path() + '/' + old);
    }
    FileTable table;
    table.fillGrid(paths);
    for (int row = 0; row < rows.size(); ++row)
        table.setCell(ColNewName, row, rows[row].mid(rows[row].indexOf('>') + 1));
    // An into of "" gives a plain rename and "ordered" an ordered rename; "." copies to the card's
    // top folder, and out copies to card/out.
    const bool copy = !into.isEmpty() && into != "ordered";
    const ApplyMode mode = copy ? ApplyMode::Copy : ApplyMode::Rename;
    const QByteArray target = !copy ? QByteArray() : into == "." ? card.path() : card.path() + '/' + into;
    const QByteArrayList before = treeContents(card.path());

    // checkNewNames only predicts outcomes: the tree must be unchanged after it, and the real run
    // must then produce the engine letters.
    checkNewNames(table, mode, target, into == "ordered");

    QCOMPARE(columnOf(table, ColResult), expected);
    QCOMPARE(treeContents(card.path()), before);
    journalledRun(table, mode, target, into == "ordered");
    QCOMPARE(outcomeLetters(table), engine);
    // No listed file's content is lost: each is still on the card, under some name.
    QByteArrayList contents;
    // Entries have the form name:content, and the part after the last colon is the content. For a
    // file made on the card, that content is its original name.
    for (const QByteArray &entry : treeContents(card.path()))
        contents.append(entry.mid(entry.lastIndexOf(':') + 1));
    for (const QByteArray &row : rows) {
        const QByteArray old = row.left(row.indexOf('>'));
        if (!old.startsWith('+'))
            QVERIFY2(contents.contains(old), old);
    }
}

// A FUSE file system without any name to ask (bindfs over ext4, empty) is not taken to ignore
// letter case: copies to P and p are two files.
void TestOtherFileSystems::emptyFuseFolderKeepsLetterCase()
{
    TempTree tree;
    FuseMount over;
    MOUNT_OR_SKIP(over, mountRefusingChmod(tree.path(), &reason));
    writeFiles(tree.path(), {"x.jpg:X", "y.jpg:Y"});
    FileTable table = listWithNewNames(tree.path(), {"x.jpg>P", "y.jpg>p"});

    // Both rows pass the check, and both copies succeed on the bindfs mount.
    checkNewNames(table, ApplyMode::Copy, over.path());
    QCOMPARE(columnOf(table, ColResult), (QByteArrayList{"可执行", "可执行"}));
    journalledRun(table, ApplyMode::Copy, over.path(), false);
    QCOMPARE(outcomeLetters(table), QByteArray("SS"));
}

// The random scenarios of the check's test, on the card.
void TestOtherFileSystems::randomScenariosOnExfat()
{
    TempTree tree;
    FuseMount card;
    MOUNT_OR_SKIP(card, mountExfat(tree.path(), &reason));
    // 300 scenarios from a fixed seed, so any failure repeats on the next run. mispredictions
    // counts the rows whose predicted outcome differed from the run.
    const HarnessResult result = runCheckHarness(card.path(), 300, 20261213);
    qInfo("%d scenarios, %d rows, %d foreseen wrongly", result.scenarios, result.rows, result.mispredictions);
    QVERIFY2(result.mispredictions == 0, result.examples.join('\n').constData());
    writeFile(card.path(), "alive", "yes"); // the card's driver came through every scenario
    QCOMPARE(readFile(card.path() + "/alive"), QByteArray("yes"));
}

QTEST_GUILESS_MAIN(TestOtherFileSystems)
#include "tst_otherfilesystems.moc"
