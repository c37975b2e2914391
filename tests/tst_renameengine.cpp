// The rename and copy engine on real files: outcomes, cells, failure lines and what lies on disk.
#include "apply/fileops.h"
#include "apply/renameengine.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Runs ApplyNewNames on real files in a temporary folder and checks each row's outcome, the
// updated cells, the failure lines and the resulting tree. Fixture writes the files and fills a
// FileTable from compact strings, then run applies the names in Rename or Copy mode, with a target
// folder under the root. outcomeLetters, treeContents and the other helpers read the results back.
// statOf reads an entry without following links and gives a zero mode when the entry is missing,
// so mode checks fail plainly. The last test calls copyReplacing directly to check the hash and
// stamp it returns.
struct stat statOf(const QByteArray &path)
{
    // Zero-initialised, so a failed lstat leaves every field at zero, not just the mode.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

// A folder of files and a list over some of them, with new names.
class Fixture
{
public:
    // root holds the folder's path as bytes, the form every path in these tests is built in.
    Fixture() : root(QFile::encodeName(m_dir.path())) {}
    // QTemporaryDir cannot see names that are not valid UTF-8, so the tree goes by their bytes.
    ~Fixture()
    {
        ::nftw(root.constData(), [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); },
               16, FTW_DEPTH | FTW_PHYS);
    }

    // files: "name:content" (a name ending in '/' makes a folder); rows: "old name>new name", the
    // extension of the old name kept.
    void setUp(const QByteArrayList &files, const QByteArrayList &rows)
    {
        // A file entry is split at its first colon, so content may contain colons but a name may
        // not.
        for (const QByteArray &file : files) {
            const qsizetype colon = file.indexOf(':');
            // A trailing '/' makes a folder with mkpath, which also makes its parents:
            // "out/b.txt/" creates both out and out/b.txt.
            if (file.endsWith('/'))
                QDir().mkpath(QFile::decodeName(root + '/' + file));
            else
                writeFile(root, file.left(colon), file.mid(colon + 1));
        }
        // Each row's old path is the root plus the text before '>'. The same file may be listed
        // twice, as copyKeepsModeAndTime does.
        PathList paths;
        for (const QByteArray &row : rows)
            paths.append(root + '/' + row.left(row.indexOf('>')));
        table.fillGrid(paths);
        // Rows are addressed by their position in the given list, and the new name is the text
        // after '>', without extension.
        for (int r = 0; r < rows.size(); ++r)
            table.setCell(ColNewName, r, rows[r].mid(rows[r].indexOf('>') + 1));
    }

    // copyFolder is joined to the root, so "/out" means the out folder inside the temporary
    // folder.
    ApplyResult run(ApplyMode mode, const QByteArray &copyFolder = "/out")
    {
        ApplyResult result;
        ApplyNewNames(table, mode, root + copyFolder, result);
        return result;
    }

    // Declared first, so it is constructed before root reads its path.
    QTemporaryDir m_dir;
    QByteArray root;
    FileTable table;
};

} // namespace

class TestRenameEngine : public QObject
{
    Q_OBJECT

private slots:
    void applyNewNames_data();
    void applyNewNames();
    void readOnlySource_data();
    void readOnlySource();
    void copyKeepsModeAndTime();
    void copyNeverReplacesAListedFile_data();
    void copyNeverReplacesAListedFile();
    void copyDeclinesProtectedTarget_data();
    void copyDeclinesProtectedTarget();
    void copyFailingPartWay_data();
    void copyFailingPartWay();
    void blankRowOfAFreshList();
    void failureLinesNameOneFileEach();
    void secondRunAfterPartialSuccess();
    void hashedCopyHoldsWhatItsHashSays_data();
    void hashedCopyHoldsWhatItsHashSays();
};

void TestRenameEngine::applyNewNames_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<QByteArray>("outcomes"); // S success, U unchanged, F failed, one per row
    QTest::addColumn<QByteArrayList>("after");

    using L = QByteArrayList;
    // Each target exists while its row runs, so both renames fail and nothing moves: there is no
    // swap through a temporary name.
    QTest::newRow("swap") << false << L{"a.txt:A", "b.txt:B"} << L{"a.txt>b", "b.txt>a"} << QByteArray("FF")
                          << L{"a.txt:A", "b.txt:B"};
    // Rows run in list order in one pass. b.txt still stands when row 0 runs, so only row 1
    // succeeds.
    QTest::newRow("chain/blocked-order") << false << L{"a.txt:A", "b.txt:B"} << L{"a.txt>b", "b.txt>c"}
                                         << QByteArray("FS") << L{"a.txt:A", "c.txt:B"};
    // The same renames in reverse order: b.txt moves to c.txt first, which frees b for a.txt.
    QTest::newRow("chain/free-order") << false << L{"a.txt:A", "b.txt:B"} << L{"b.txt>c", "a.txt>b"}
                                      << QByteArray("SS") << L{"b.txt:A", "c.txt:B"};
    // An existing file blocks a rename even when it is not in the list.
    QTest::newRow("onto-unlisted-file") << false << L{"a.txt:A", "b.txt:B"} << L{"a.txt>b"} << QByteArray("F")
                                        << L{"a.txt:A", "b.txt:B"};
    // A folder with the target name blocks the rename too.
    QTest::newRow("onto-folder") << false << L{"a.txt:A", "b.txt/"} << L{"a.txt>b"} << QByteArray("F")
                                 << L{"a.txt:A", "b.txt/"};
    // A name that differs only in case is a real rename and succeeds.
    QTest::newRow("case-only") << false << L{"photo.jpg:P"} << L{"photo.jpg>Photo"} << QByteArray("S")
                               << L{"Photo.jpg:P"};
    // Blanks are a name, not an empty one: the file becomes "  .txt".
    QTest::newRow("blanks") << false << L{"a.txt:A"} << L{"a.txt>  "} << QByteArray("S") << L{"  .txt:A"};
    // An empty new name, like a new name equal to the old one, leaves the row Unchanged and counts
    // as no success.
    QTest::newRow("empty") << false << L{"a.txt:A"} << L{"a.txt>"} << QByteArray("U") << L{"a.txt:A"};
    QTest::newRow("same-name") << false << L{"a.txt:A"} << L{"a.txt>a"} << QByteArray("U") << L{"a.txt:A"};
    // A failed row does not stop the rows after it.
    QTest::newRow("missing-source") << false << L{"a.txt:A"} << L{"gone.txt>x", "a.txt>b"} << QByteArray("FS")
                                    << L{"b.txt:A"};
    // A '/' in the new name fails, whether it would reach a subfolder or the parent.
    QTest::newRow("slash") << false << L{"a.txt:A", "sub/"} << L{"a.txt>sub/a", "a.txt>../a"}
                           << QByteArray("FF") << L{"a.txt:A", "sub/"};
    // "." and ".." are refused as names.
    QTest::newRow("dot-names") << false << L{"x:X", "y:Y"} << L{"x>.", "y>.."} << QByteArray("FF")
                               << L{"x:X", "y:Y"};
    // Non-ASCII bytes in both names are carried over unchanged, extension included.
    QTest::newRow("gbk-bytes") << false << L{"\xb2\xe2\xca\xd4.jpg:G"} << L{"\xb2\xe2\xca\xd4.jpg>\xd0\xc2"}
                               << QByteArray("S") << L{"\xd0\xc2.jpg:G"};

    // Copy places the file under out/ with its new name and extension, and leaves the source in
    // place.
    QTest::newRow("copy/into-empty-folder") << true << L{"a.txt:A", "out/"} << L{"a.txt>b"} << QByteArray("S")
                                            << L{"a.txt:A", "out/", "out/b.txt:A"};
    // An unlisted file in the target folder is replaced.
    QTest::newRow("copy/over-existing") << true << L{"a.txt:A", "out/b.txt:OLD"} << L{"a.txt>b"}
                                        << QByteArray("S") << L{"a.txt:A", "out/", "out/b.txt:A"};
    // Two rows share one target. The first replaces the old file; the second fails rather than
    // overwrite what this run just wrote.
    QTest::newRow("copy/duplicate-targets") << true << L{"a.txt:A", "b.txt:B", "out/x.txt:OLD"}
                                            << L{"a.txt>x", "b.txt>x"} << QByteArray("SF")
                                            << L{"a.txt:A", "b.txt:B", "out/", "out/x.txt:A"};
    // In Copy mode the old name into another folder is a real copy and counts as a success.
    QTest::newRow("copy/old-name-elsewhere") << true << L{"a.txt:A", "out/"} << L{"a.txt>a"} << QByteArray("S")
                                             << L{"a.txt:A", "out/", "out/a.txt:A"};
    QTest::newRow("copy/empty") << true << L{"a.txt:A", "out/"} << L{"a.txt>"} << QByteArray("U")
                                << L{"a.txt:A", "out/"};
    QTest::newRow("copy/missing-source") << true << L{"out/"} << L{"gone.txt>x"} << QByteArray("F") << L{"out/"};
    QTest::newRow("copy/slash") << true << L{"a.txt:A", "out/"} << L{"a.txt>../a2"} << QByteArray("F")
                                << L{"a.txt:A", "out/"};
    // A folder at the target path is not replaced.
    QTest::newRow("copy/onto-folder") << true << L{"a.txt:A", "out/b.txt/"} << L{"a.txt>b"} << QByteArray("F")
                                      << L{"a.txt:A", "out/", "out/b.txt/"};
    // A missing target folder is not created; the row fails.
    QTest::newRow("copy/missing-target-folder") << true << L{"a.txt:A"} << L{"a.txt>b"} << QByteArray("F")
                                                << L{"a.txt:A"};
}

void TestRenameEngine::applyNewNames()
{
    QFETCH(bool, copy);
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, rows);
    QFETCH(QByteArray, outcomes);
    QFETCH(QByteArrayList, after);

    Fixture f;
    f.setUp(files, rows);
    // A copy of the table taken before the run, since the run rewrites cells that the expectations
    // are built from.
    const FileTable before = f.table;
    const ApplyResult result = f.run(copy ? ApplyMode::Copy : ApplyMode::Rename);

    QCOMPARE(outcomeLetters(f.table), outcomes);
    QCOMPARE(treeContents(f.root), after);
    // successCount equals the number of S rows.
    QCOMPARE(result.successCount, int(outcomes.count('S')));
    QStringList expectedLines;
    for (int row = 0; row < rows.size(); ++row) {
        const QByteArray newName = before.cell(ColNewName, row);
        // In Rename mode the line's folder is the row's folder cell, which must therefore end in
        // '/'. In Copy mode it is the out folder.
        const QByteArray folder = copy ? f.root + "/out/" : before.cell(ColFolder, row);
        // Every failure uses the same text whatever its cause; rows that succeed or stay unchanged
        // add no line.
        if (outcomes[row] == 'F')
            expectedLines.append(QString::fromUtf8(before.path(row) + "-->" + folder + newName
                                                   + before.cell(ColExtension, row) + " 原因:失败,文件重复"));
        // Only a successful rename updates the old-name cell. A copy keeps the source name, and
        // every row keeps its new name.
        const bool renamed = !copy && outcomes[row] == 'S';
        QCOMPARE(f.table.cell(ColOldName, row), renamed ? newName : before.cell(ColOldName, row));
        QCOMPARE(f.table.cell(ColNewName, row), newName);
    }
    // A reason the run knows follows the failure text in brackets ("源文件不存在"); the lines match
    // without it.
    QStringList lines = result.failureLines;
    static const QRegularExpression reason(QStringLiteral(" \\([^()]*\\)$"));
    for (QString &line : lines)
        line.remove(reason);
    QCOMPARE(lines, expectedLines);
}

void TestRenameEngine::readOnlySource_data()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("rename") << false;
    QTest::newRow("copy") << true;
}

void TestRenameEngine::readOnlySource()
{
    QFETCH(bool, copy);
    Fixture f;
    // out/ is made so that the Copy row has its target folder.
    f.setUp({"a.txt:A", "out/"}, {"a.txt>b"});
    ::chmod((f.root + "/a.txt").constData(), 0444);

    const ApplyResult result = f.run(copy ? ApplyMode::Copy : ApplyMode::Rename);

    // A read-only source stops neither the rename nor the copy.
    QCOMPARE(result.successCount, 1);
    const QByteArray renamedOrSource = f.root + (copy ? "/a.txt" : "/b.txt");
    QCOMPARE(statOf(renamedOrSource).st_mode & 07777, mode_t(0644)); // owner-write added, nothing else
    if (copy)
        QCOMPARE(statOf(f.root + "/out/b.txt").st_mode & 07777, mode_t(0644));
}

void TestRenameEngine::copyKeepsModeAndTime()
{
    Fixture f;
    // The same source is listed twice: one copy replaces an old file in out/, the other makes a
    // new one.
    f.setUp({"a.txt:A", "out/b.txt:OLD"}, {"a.txt>b", "a.txt>c"});
    const QByteArray source = f.root + "/a.txt";
    ::chmod(source.constData(), 0750);
    // utimensat takes the access time first and the modification time second. The two nanosecond
    // parts differ, so copying the wrong one would show.
    const struct timespec times[2] = {{978307200, 123456789}, {978307200, 987654321}};
    ::utimensat(AT_FDCWD, source.constData(), times, 0);

    QCOMPARE(f.run(ApplyMode::Copy).successCount, 2);

    // Mode and modification time, down to the nanosecond, must match on both the new target and
    // the replaced one.
    for (const char *copy : {"/out/b.txt", "/out/c.txt"}) {
        const struct stat st = statOf(f.root + copy);
        QCOMPARE(st.st_mode & 07777, mode_t(0750));
        QCOMPARE(st.st_mtim.tv_sec, times[1].tv_sec);
        QCOMPARE(st.st_mtim.tv_nsec, times[1].tv_nsec);
    }
}

void TestRenameEngine::copyNeverReplacesAListedFile_data()
{
    QTest::addColumn<QByteArray>("folder"); // the copy's target folder, under the list's folder
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<QByteArray>("outcomes");
    QTest::addColumn<QByteArrayList>("after");

    using L = QByteArrayList;
    // Folder "/" copies into the list's own folder. a.txt>b would replace the listed b.txt, so it
    // fails while b.txt>c succeeds, and b.txt keeps B.
    QTest::newRow("chain/listed-order") << QByteArray("/") << L{"a.txt>b", "b.txt>c"} << QByteArray("FS")
                                        << L{"a.txt:A", "b.txt:B", "c.txt:B", "x.txt:X"};
    // Even after b.txt's own row has copied it, a later row may not replace a listed file.
    QTest::newRow("chain/reverse-order") << QByteArray("/") << L{"b.txt>c", "a.txt>b"} << QByteArray("SF")
                                         << L{"a.txt:A", "b.txt:B", "c.txt:B", "x.txt:X"};
    // "/./" names the same folder, and the listed-file rule still recognises it.
    QTest::newRow("other-spelling") << QByteArray("/./") << L{"a.txt>b", "b.txt>c"} << QByteArray("FS")
                                    << L{"a.txt:A", "b.txt:B", "c.txt:B", "x.txt:X"};
    // An unlisted file in the list's folder may be replaced.
    QTest::newRow("unlisted-file") << QByteArray("/") << L{"a.txt>x"} << QByteArray("S")
                                   << L{"a.txt:A", "b.txt:B", "x.txt:A"};
    // Copying a file onto itself succeeds and leaves it as it was.
    QTest::newRow("onto-itself") << QByteArray("/./") << L{"a.txt>a"} << QByteArray("S")
                                 << L{"a.txt:A", "b.txt:B", "x.txt:X"};
}

// A copy into the list's own folder must not destroy a listed file before its own row copies it.
void TestRenameEngine::copyNeverReplacesAListedFile()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArrayList, rows);
    QFETCH(QByteArray, outcomes);
    QFETCH(QByteArrayList, after);
    Fixture f;
    f.setUp({"a.txt:A", "b.txt:B", "x.txt:X"}, rows);

    f.run(ApplyMode::Copy, folder);

    QCOMPARE(outcomeLetters(f.table), outcomes);
    QCOMPARE(treeContents(f.root), after);
}

void TestRenameEngine::copyDeclinesProtectedTarget_data()
{
    QTest::addColumn<QByteArray>("target"); // the new name; its file stands in out/ before the run
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("outcomes");
    QTest::addColumn<QByteArray>("content");

    // A read-only target fails and keeps OLD, a writable one is replaced, and a leading dot in the
    // name changes nothing.
    QTest::newRow("read-only") << QByteArray("t") << 0444 << QByteArray("F") << QByteArray("OLD");
    QTest::newRow("writable") << QByteArray("t") << 0644 << QByteArray("S") << QByteArray("A");
    QTest::newRow("hidden") << QByteArray(".t") << 0644 << QByteArray("S") << QByteArray("A");
}

// Run as an ordinary user: for root every file is writable.
void TestRenameEngine::copyDeclinesProtectedTarget()
{
    QFETCH(QByteArray, target);
    QFETCH(int, mode);
    QFETCH(QByteArray, outcomes);
    QFETCH(QByteArray, content);
    Fixture f;
    // The target "out/<target>.txt" exists before the run, with content OLD.
    f.setUp({"a.txt:A", "out/" + target + ".txt:OLD"}, {"a.txt>" + target});
    const QByteArray existing = f.root + "/out/" + target + ".txt";
    ::chmod(existing.constData(), mode_t(mode));
    // Permission bits do not stop root from writing. So as root the files go to the uid in nobody,
    // and the copy runs as that user.
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    if (root) {
        for (const QByteArray &path : {f.root, f.root + "/out", f.root + "/a.txt", existing})
            QCOMPARE(::chown(path.constData(), nobody, nobody), 0);
        // The group goes first: once the effective user is no longer 0, the process may no longer
        // change its group.
        QCOMPARE(::setegid(nobody), 0);
        QCOMPARE(::seteuid(nobody), 0);
    }
    const ApplyResult result = f.run(ApplyMode::Copy);
    if (root) {
        // The user returns to 0 first, which then allows the group to be restored.
        QCOMPARE(::seteuid(0), 0);
        QCOMPARE(::setegid(0), 0);
    }

    QCOMPARE(outcomeLetters(f.table), outcomes);
    QCOMPARE(readFile(existing), content);
    // There is one failure line per failed row.
    QCOMPARE(result.failureLines.size(), int(outcomes.count('F')));
}

void TestRenameEngine::copyFailingPartWay_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::newRow("new-target") << QByteArrayList{"out/"};
    QTest::newRow("earlier-target") << QByteArrayList{"out/b.jpg:OLD"};
}

// A copy stopped by the file size limit must leave no partial file and the earlier target as it was.
void TestRenameEngine::copyFailingPartWay()
{
    QFETCH(QByteArrayList, files);
    Fixture f;
    // No rows yet; the grid is filled below, once the source exists.
    f.setUp(files, {});
    // A 1 MiB source, well past the 64 KiB limit set below, so the copy stops part way.
    writeFile(f.root, "a.jpg", QByteArray(1 << 20, 'x'));
    f.table.fillGrid({f.root + "/a.jpg"});
    f.table.setCell(ColNewName, 0, "b");
    // The tree before the run, including any old b.jpg, is what must remain.
    const QByteArrayList before = treeContents(f.root);

    struct rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the test
    // process.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    // Only the run happens under the small limit; the limit and the handler are restored right
    // after.
    const ApplyResult result = f.run(ApplyMode::Copy);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    // A copy cut short reports the same failed outcome as any other failed copy.
    QCOMPARE(f.table.outcome(0), RowOutcome::FailedDuplicate);
    QCOMPARE(result.failureLines.size(), 1);
    QCOMPARE(treeContents(f.root), before);
}

void TestRenameEngine::blankRowOfAFreshList()
{
    // A default FileTable already has a blank row 0. It must stay Unchanged in both modes and give
    // no line, and the missing copy folder causes no failure.
    for (ApplyMode mode : {ApplyMode::Rename, ApplyMode::Copy}) {
        FileTable table;
        ApplyResult result;
        ApplyNewNames(table, mode, "/nonexistent", result);
        QCOMPARE(table.outcome(0), RowOutcome::Unchanged);
        QCOMPARE(result.successCount, 0);
        QVERIFY(result.failureLines.isEmpty());
    }
}

// A GBK name and a name holding a line feed: each failure is one line naming its exact bytes.
void TestRenameEngine::failureLinesNameOneFileEach()
{
    Fixture f;
    // Row 0 renames onto the existing b.txt and row 1 onto the existing name holding a line feed,
    // so both fail.
    f.setUp({"\xd5\xd5.txt:A", "b.txt:B", "c.txt:C", "x\ny.txt:D"}, {"\xd5\xd5.txt>b", "c.txt>x\ny"});

    const ApplyResult result = f.run(ApplyMode::Rename);

    const QString root = QString::fromUtf8(f.root);
    // The non-ASCII bytes and the line feed appear as backslash escapes, so each failure stays on
    // one line and names its file exactly.
    QCOMPARE(result.failureLines,
             (QStringList{root + QStringLiteral("/\\xd5\\xd5.txt-->") + root + QStringLiteral("/b.txt 原因:失败,文件重复"),
                          root + QStringLiteral("/c.txt-->") + root + QStringLiteral("/x\\ny.txt 原因:失败,文件重复")}));
}

// Renamed rows read "保持不变" the next time; failed rows are tried again and succeed once free.
void TestRenameEngine::secondRunAfterPartialSuccess()
{
    Fixture f;
    f.setUp({"a.txt:A", "b.txt:B", "c.txt:C"}, {"a.txt>x", "b.txt>c"});
    // A fresh list shows no outcome for either row, written as '-'.
    QCOMPARE(outcomeLetters(f.table), QByteArray("--"));
    f.run(ApplyMode::Rename);
    // x.txt is free, so row 0 renames. c.txt is an unlisted file, so row 1 fails.
    QCOMPARE(outcomeLetters(f.table), QByteArray("SF"));

    QCOMPARE(::unlink((f.root + "/c.txt").constData()), 0); // the way is free now
    // Row 0's old name is now x, equal to its new name, so it is Unchanged; row 1 is tried again.
    const ApplyResult second = f.run(ApplyMode::Rename);

    QCOMPARE(outcomeLetters(f.table), QByteArray("US"));
    QCOMPARE(second.successCount, 1);
    QVERIFY(second.failureLines.isEmpty());
    QCOMPARE(treeContents(f.root), (QByteArrayList{"c.txt:B", "x.txt:A"}));
    // The old-name cells now hold the names found on disk.
    QCOMPARE(columnOf(f.table, ColOldName), (QByteArrayList{"x", "c"}));
}

// A copy made for undo is hashed as it is written, in pieces read back from the copy; the hash must be
// that of the whole copy as undo reads it later, for every size around the pieces' bounds, and also
// where the source may not be written (the copy takes its permission bits from the start).
void TestRenameEngine::hashedCopyHoldsWhatItsHashSays_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("mode");
    QTest::newRow("empty") << qint64(0) << 0644;
    QTest::newRow("one byte") << qint64(1) << 0644;
    QTest::newRow("one piece") << qint64(4 << 20) << 0644;
    QTest::newRow("two pieces and a byte") << qint64((8 << 20) + 1) << 0644;
    QTest::newRow("read-only source") << qint64((4 << 20) + 3) << 0444;
}

void TestRenameEngine::hashedCopyHoldsWhatItsHashSays()
{
    QFETCH(qint64, size);
    QFETCH(int, mode);
    Fixture f;
    // Zero-filled, then overwritten with a pattern that changes with position, so a piece written
    // twice or out of place alters the hash.
    QByteArray content(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        content[i] = char((i * 7919) >> 3);
    writeFile(f.root, "a.bin", content);
    const QByteArray source = f.root + "/a.bin", target = f.root + "/b.bin";
    ::chmod(source.constData(), mode_t(mode));
    FileStamp stamp;
    QByteArray hash;
    // copyReplacing fills stamp and hash for the new target and returns true on success.
    QVERIFY(copyReplacing(source, target, f.root + "/.hidden", &stamp, &hash));
    QCOMPARE(readFile(target), content);
    QCOMPARE(hash.size(), 16);
    // The hash must equal a fresh hash of both target and source, so it covers the whole copy and
    // nothing more.
    QCOMPARE(hash, contentHash(target));
    QCOMPARE(hash, contentHash(source));
    // The returned stamp matches the target as it now stands.
    QCOMPARE(stampOf(target), std::optional<FileStamp>(stamp));
    // The copy keeps the source's permission bits, 0444 included.
    QCOMPARE(statOf(target).st_mode & 07777, mode_t(mode));
}

QTEST_GUILESS_MAIN(TestRenameEngine)
#include "tst_renameengine.moc"
