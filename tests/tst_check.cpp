// The check before a run: what each row would meet, foreseen on real files and compared with what a
// run then does to the same files.
#include "apply/check.h"
#include "apply/renameengine.h"
#include "checkharness.h"
#include "gather/foldersnapshot.h"
#include "list/nameindex.h"
#include "testhelpers.h"

#include <QProcess>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <linux/magic.h>
#include <memory>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// These are the texts the check writes into the ColResult column, one per verdict. Every expected
// list below is built from them, so the tests compare exact text.
const QByteArray ok = "可执行";
const QByteArray same = "保持不变";
const QByteArray targetExists = "目标已存在";
const QByteArray duplicate = "目标重复";
const QByteArray order = "顺序冲突";
const QByteArray illegal = "名称非法";
const QByteArray tooLong = "名称过长";
const QByteArray missing = "源文件不存在";
const QByteArray notWritable = "目录不可写";
const QByteArray replaces = "将替换已有文件";

// Creates each entry under root: "path" a file holding its path, "path==other" a hard link to the
// entry other, "path->text" a symbolic link holding text, "path/" a folder.
void makeEntries(const QByteArray &root, const QByteArrayList &entries)
{
    for (const QByteArray &entry : entries) {
        // An entry is a link only when the marker has a name before it. A marker at position 0, or
        // an absent one at -1, fails the > 0 test.
        const qsizetype hard = entry.indexOf("=="), soft = entry.indexOf("->");
        if (hard > 0) {
            // The hard link's source is resolved under root, so in a list the linked entry must
            // come after the entry it points to.
            QVERIFY(::link((root + '/' + entry.mid(hard + 2)).constData(), (root + '/' + entry.left(hard)).constData()) == 0);
        } else if (soft > 0) {
            // The link text is stored as written, not joined to root. "self->." therefore points
            // at the folder that holds the link.
            QVERIFY(::symlink(entry.mid(soft + 2).constData(), (root + '/' + entry.left(soft)).constData()) == 0);
        } else if (entry.endsWith('/')) {
            makeFolder(root + '/' + entry);
        } else {
            // A plain file's content is its own path text, so no two files have the same content.
            writeFile(root, entry, entry);
        }
    }
}

// Rows "old file name>new name" of files in folder.
FileTable tableOf(const QByteArray &folder, const QByteArrayList &rows)
{
    // Old names are appended straight onto folder, so callers pass a folder that ends in '/'.
    PathList paths;
    for (const QByteArray &row : rows)
        paths.append(folder + row.left(row.indexOf('>')));
    FileTable table;
    table.fillGrid(paths);
    // New names are set by index, so row i holds rows[i] only if fillGrid keeps the paths in the
    // given order, duplicates included.
    for (int i = 0; i < rows.size(); ++i)
        table.setCell(ColNewName, i, rows[i].mid(rows[i].indexOf('>') + 1));
    return table;
}

// fileN.jpg>fileM for N running from first, one row per step, M = N + shift.
QByteArrayList shiftRows(int first, int last, int shift)
{
    // shiftRows(1, 3, 3) gives file1.jpg>file4, file2.jpg>file5, file3.jpg>file6. shiftRows(3, 1,
    // 3) gives the same rows bottom first.
    QByteArrayList rows;
    const int step = first <= last ? 1 : -1;
    // The loop stops at last + step, so both ends are included in either direction, and first ==
    // last gives one row.
    for (int n = first; n != last + step; n += step)
        rows.append("file" + QByteArray::number(n) + ".jpg>file" + QByteArray::number(n + shift));
    return rows;
}

// fileNames(1, 3) gives file1.jpg, file2.jpg and file3.jpg. It gives an empty list when first >
// last.
QByteArrayList fileNames(int first, int last)
{
    QByteArrayList names;
    for (int n = first; n <= last; ++n)
        names.append("file" + QByteArray::number(n) + ".jpg");
    return names;
}

QByteArrayList repeated(const QByteArray &text, int count)
{
    QByteArrayList texts;
    for (int i = 0; i < count; ++i)
        texts.append(text);
    return texts;
}

// The run's outcome as one letter: S "成功", U "保持不变", F a failure.
QByteArray engineLetters(const FileTable &table)
{
    QByteArray letters;
    for (int row = 0; row < table.rowCount(); ++row) {
        const RowOutcome outcome = table.outcome(row);
        // Every outcome other than Success and Unchanged becomes F, so the tests do not tell kinds
        // of failure apart.
        letters += outcome == RowOutcome::Success ? 'S' : outcome == RowOutcome::Unchanged ? 'U' : 'F';
    }
    return letters;
}

// Every name under root, with the kind of entry, sorted.
QByteArrayList treeOf(const QByteArray &root)
{
    // Each name carries its d_type number and folders are walked inside, so a file that moved or
    // turned into a link changes the list. The tests use this to show that the check left the tree
    // as it was.
    QByteArrayList names;
    DIR *dir = ::opendir(root.constData());
    // readdir is called only on an open folder, so an unreadable folder yields no names.
    while (const dirent *entry = dir ? ::readdir(dir) : nullptr) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        names.append(name + ':' + QByteArray::number(entry->d_type));
        // Only entries reported as DT_DIR are walked into. A file system that reports DT_UNKNOWN
        // keeps its folders closed here.
        if (entry->d_type == DT_DIR)
            for (const QByteArray &inner : treeOf(root + '/' + name))
                names.append(name + '/' + inner);
    }
    if (dir)
        ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a program for up to 20 seconds and returns true only on a normal exit with code 0. Output,
// when asked for, is the trimmed standard output; a timeout or crash leaves it untouched.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return false;
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    return process.exitCode() == 0;
}

// A small file system that ignores letter case, mounted for one test: FAT through a loop device, or
// exFAT through its FUSE driver where the kernel has no FAT.
class CaseInsensitiveMount
{
public:
    // Tries each way in turn and records why it stopped in m_failure. m_kind is set only after a
    // mount succeeds, and that is what mounted() reports.
    CaseInsensitiveMount()
        : m_image(m_tree.path() + "/card.img")
        , m_mountPoint(m_tree.path() + "/card")
    {
        ::mkdir(m_mountPoint.constData(), 0755);
        const QString image = QFile::decodeName(m_image), point = QFile::decodeName(m_mountPoint);
        if (!run("truncate", {"-s", "16M", image})) {
            m_failure = "cannot make an image file";
            return;
        }
        // mount -o loop sets up its own loop device. Only the exFAT path keeps m_loopDevice, which
        // the destructor must detach.
        if (run("mkfs.vfat", {image}) && run("mount", {"-o", "loop", image, point})) {
            m_kind = "vfat";
            return;
        }
        QByteArray device;
        // losetup -f --show takes a free loop device and prints its path, which run captures as
        // output.
        if (!run("mkfs.exfat", {image}) || !run("losetup", {"-f", "--show", image}, &device)) {
            m_failure = "no vfat mount and no loop device for exFAT";
            return;
        }
        m_loopDevice = QFile::decodeName(device);
        if (run("mount.exfat-fuse", {m_loopDevice, point}))
            m_kind = "exfat-fuse";
        else
            m_failure = "neither vfat nor exfat-fuse can be mounted";
    }
    // The destructor unmounts before detaching the loop device. Both happen before m_tree,
    // declared first and destroyed last, removes the image.
    ~CaseInsensitiveMount()
    {
        if (!m_kind.isEmpty())
            run("umount", {QFile::decodeName(m_mountPoint)});
        if (!m_loopDevice.isEmpty())
            run("losetup", {"-d", m_loopDevice});
    }
    // Copying is deleted so that only one object unmounts and detaches.
    CaseInsensitiveMount(const CaseInsensitiveMount &) = delete;
    CaseInsensitiveMount &operator=(const CaseInsensitiveMount &) = delete;

    bool mounted() const { return !m_kind.isEmpty(); }
    const QByteArray &failure() const { return m_failure; }
    const QByteArray &kind() const { return m_kind; }
    const QByteArray &path() const { return m_mountPoint; }

private:
    TempTree m_tree; // removed after the file system is unmounted
    QByteArray m_image;
    QByteArray m_mountPoint;
    QString m_loopDevice;
    QByteArray m_kind;
    QByteArray m_failure;
};

} // namespace

// Each data-driven test pairs a _data method, which lists files, rows and expected texts, with a
// method that builds fresh files, runs checkNewNames and then ApplyNewNames.
class TestCheck : public QObject
{
    Q_OBJECT

private slots:
    void folderReadingIsTold();
    void renameCheck_data();
    void renameCheck();
    void orderedRenameCheck_data();
    void orderedRenameCheck();
    void copyCheck_data();
    void copyCheck();
    void writeProtection();
    void caseInsensitiveFolder();
    void nameIndex();
    void foldedNames_data();
    void foldedNames();
    void summary();
    void stickyFolder();
    void randomScenarios_data();
    void randomScenarios();

private:
    void checkThenRename(const QByteArrayList &files, const QByteArrayList &rows, const QByteArrayList &expected,
                         const QByteArray &engine, bool ordered);
};

// files: created in the folder; rows: "old>new"; expected: the check's texts; engine: what a rename
// run then does, one letter a row (S, U, F), '-' where the check deliberately says more than the run.
// Reading a folder is told before and after, so that long work can show it as a stage of its own.
void TestCheck::folderReadingIsTold()
{
    TempTree tree;
    writeFiles(tree.path(), {"a.jpg:A", "b.jpg:B"});
    FileTable table = listWithNewNames(tree.path(), {"a.jpg>c", "b.jpg>d"});
    QByteArrayList told;
    // The callback gets the folder, with its slash, when reading starts and an empty name when it
    // ends. Two files in one folder give one pair, not one per file.
    FolderSnapshots snapshots([&](const QByteArray &folder) { told.append(folder); });
    const CheckCounts counts = checkNewNames(table, ApplyMode::Rename, {}, false, {}, nullptr, &snapshots);
    QCOMPARE(counts.runnable, 2);
    QCOMPARE(told, (QByteArrayList{tree.path() + '/', QByteArray()}));
}

void TestCheck::renameCheck_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<QByteArray>("engine");

    const QByteArrayList ab = {"a.jpg", "b.jpg"};
    QTest::newRow("fine") << ab << QByteArrayList{"a.jpg>c"} << QByteArrayList{ok} << QByteArray("S");
    QTest::newRow("unchanged") << ab << QByteArrayList{"a.jpg>", "b.jpg>b"} << QByteArrayList{same, same}
                               << QByteArray("UU");
    // Without ordered mode a swap cannot run, because each target is the other row's file, which
    // still exists. Both rows get order, and both fail in the run.
    QTest::newRow("swap") << ab << QByteArrayList{"a.jpg>b", "b.jpg>a"} << QByteArrayList{order, order}
                          << QByteArray("FF");
    QTest::newRow("3-cycle") << QByteArrayList{"a.jpg", "b.jpg", "c.jpg"}
                             << QByteArrayList{"a.jpg>b", "b.jpg>c", "c.jpg>a"} << repeated(order, 3)
                             << QByteArray("FFF");
    // a.jpg>b comes first while b.jpg still exists, so row 0 has an order conflict while b.jpg>c
    // runs. The next case, with the rows reversed, lets both succeed.
    QTest::newRow("chain/wrong order") << ab << QByteArrayList{"a.jpg>b", "b.jpg>c"}
                                       << QByteArrayList{order, ok} << QByteArray("FS");
    QTest::newRow("chain/right order") << ab << QByteArrayList{"b.jpg>c", "a.jpg>b"} << QByteArrayList{ok, ok}
                                       << QByteArray("SS");
    // file4..13 become file1..10. Each target is free or was freed by an earlier row: file4 to
    // file1 is free, and file7 to file4 follows row 0.
    QTest::newRow("shift up") << fileNames(4, 13) << shiftRows(4, 13, -3) << repeated(ok, 10)
                              << QByteArray(10, 'S');
    // From the top, file1..7 aim at file4..10 while those files still exist, giving seven order
    // conflicts. file8..10 go to the free file11..13.
    QTest::newRow("shift down/top first") << fileNames(1, 10) << shiftRows(1, 10, 3)
                                          << repeated(order, 7) + repeated(ok, 3) << QByteArray("FFFFFFFSSS");
    // Bottom first, file10 goes to file13 and frees file10 for file7, and so on down the list.
    QTest::newRow("shift down/bottom first") << fileNames(1, 10) << shiftRows(10, 1, 3) << repeated(ok, 10)
                                             << QByteArray(10, 'S');
    // The check marks both rows. The run's result for the first row is not compared, while the
    // second must fail.
    QTest::newRow("duplicates") << ab << QByteArrayList{"a.jpg>x", "b.jpg>x"}
                                << QByteArrayList{duplicate, duplicate} << QByteArray("-F");
    // c is a duplicate target even though row 2 moves c.jpg away. In the run, rows 0 and 1 meet
    // c.jpg before row 2 has moved it.
    QTest::newRow("duplicates/target moved away") << QByteArrayList{"a.jpg", "b.jpg", "c.jpg"}
                                                  << QByteArrayList{"a.jpg>c", "b.jpg>c", "c.jpg>d"}
                                                  << QByteArrayList{duplicate, duplicate, ok} << QByteArray("FFS");
    // When the shared target already exists and is not listed, targetExists is reported instead of
    // duplicate.
    QTest::newRow("duplicates/target exists") << QByteArrayList{"a.jpg", "b.jpg", "x.jpg"}
                                              << QByteArrayList{"a.jpg>x", "b.jpg>x"}
                                              << QByteArrayList{targetExists, targetExists} << QByteArray("FF");
    QTest::newRow("existing target") << ab << QByteArrayList{"a.jpg>b"} << QByteArrayList{targetExists}
                                     << QByteArray("F");
    // An empty new name keeps b.jpg where it is, so it blocks a.jpg.
    QTest::newRow("target listed, staying") << ab << QByteArrayList{"a.jpg>b", "b.jpg>"}
                                            << QByteArrayList{targetExists, same} << QByteArray("FU");
    QTest::newRow("case-only change") << QByteArrayList{"A.jpg"} << QByteArrayList{"A.jpg>a"}
                                      << QByteArrayList{ok} << QByteArray("S");
    QTest::newRow("case differs from another file") << QByteArrayList{"A.jpg", "a.jpg"}
                                                    << QByteArrayList{"A.jpg>a"} << QByteArrayList{targetExists}
                                                    << QByteArray("F");
    // noext has no extension, so its new names stay exactly . and .. once the extension is kept.
    // The 9-byte literal keeps the NUL byte inside the name.
    QTest::newRow("illegal names") << QByteArrayList{"noext", "a.jpg"}
                                   << QByteArrayList{"noext>.", "noext>..", "a.jpg>x/y", QByteArray("a.jpg>x\0y", 9)}
                                   << repeated(illegal, 4) << QByteArray("FFFF");
    // Names made only of white space are illegal to the check. The run's outcome for them is not
    // compared.
    QTest::newRow("blank names") << QByteArrayList{"a.jpg", "b.jpg"} << QByteArrayList{"a.jpg>   ", "b.jpg>\t"}
                                 << QByteArrayList{illegal, illegal} << QByteArray("--");
    // The extension is kept. 252 n's plus .jpg make 256 bytes, one over the 255-byte limit, while
    // 251 plus .jpg fit exactly.
    QTest::newRow("256-byte name") << ab
                                   << QByteArrayList{"a.jpg>" + QByteArray(252, 'n'), "b.jpg>" + QByteArray(251, 'n')}
                                   << QByteArrayList{tooLong, ok} << QByteArray("FS");
    // Only the source is absent in row 0. a.jpg may still take the name gone.
    QTest::newRow("source missing") << ab << QByteArrayList{"gone.jpg>x", "a.jpg>gone"}
                                    << QByteArrayList{missing, ok} << QByteArray("FS");
    // After row 0 has renamed a.jpg, row 1 finds no source, and the check foresees this.
    QTest::newRow("one file listed twice") << ab << QByteArrayList{"a.jpg>c", "a.jpg>d"}
                                           << QByteArrayList{ok, missing} << QByteArray("SF");
    // Names that are not UTF-8 are handled as bytes. x.jpg takes the stem row 0 gives up, and row
    // 2 takes x, which row 1 gives up.
    QTest::newRow("names not UTF-8") << QByteArrayList{"\xb4\xba\xd3\xce.jpg", "x.jpg", "\xb1\xb1.jpg"}
                                     << QByteArrayList{"\xb4\xba\xd3\xce.jpg>y", "x.jpg>\xb4\xba\xd3\xce",
                                                       "\xb1\xb1.jpg>x"}
                                     << QByteArrayList{ok, ok, ok} << QByteArray("SSS");
    // Targets clash only within one folder, so x.jpg in the root and x.jpg in sub can both be
    // made.
    QTest::newRow("one name in two folders") << QByteArrayList{"a.jpg", "sub/b.jpg"}
                                             << QByteArrayList{"a.jpg>x", "sub/b.jpg>x"} << QByteArrayList{ok, ok}
                                             << QByteArray("SS");
    // b.jpg does not exist before the run, but row 0 makes it, so row 1 is runnable.
    QTest::newRow("missing source, made by an earlier row") << QByteArrayList{"a.jpg"}
                                                            << QByteArrayList{"a.jpg>b", "b.jpg>c"}
                                                            << QByteArrayList{ok, ok} << QByteArray("SS");
    // A symbolic link that points nowhere is still a name to rename, and as a target it counts as
    // existing.
    QTest::newRow("dangling link renamed") << QByteArrayList{"d.jpg->nowhere"} << QByteArrayList{"d.jpg>e"}
                                           << QByteArrayList{ok} << QByteArray("S");
    QTest::newRow("onto a dangling link") << QByteArrayList{"a.jpg", "d.jpg->nowhere"} << QByteArrayList{"a.jpg>d"}
                                          << QByteArrayList{targetExists} << QByteArray("F");
    // A hard link to the source is a second existing name, so renaming onto it is refused.
    QTest::newRow("onto its own hard link") << QByteArrayList{"a.jpg", "h.jpg==a.jpg"} << QByteArrayList{"a.jpg>h"}
                                            << QByteArrayList{targetExists} << QByteArray("F");
    // The check calls row 0 illegal yet marks row 1 ok, although a.jpg exists before the run. The
    // run agrees on row 1; row 0 is not compared.
    QTest::newRow("blank name onto a chain") << QByteArrayList{"a.jpg", "b.jpg"}
                                             << QByteArrayList{"a.jpg>  ", "b.jpg>a"} << QByteArrayList{illegal, ok}
                                             << QByteArray("-S");
}

void TestCheck::renameCheck()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, rows);
    QFETCH(QByteArrayList, expected);
    QFETCH(QByteArray, engine);
    checkThenRename(files, rows, expected, engine, false);
}

// Ordered mode: chains, swaps and cycles pass; a target whose file cannot move away does not.
void TestCheck::orderedRenameCheck_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<QByteArray>("engine");

    const QByteArrayList abc = {"a.jpg", "b.jpg", "c.jpg"};
    QTest::newRow("swap") << abc << QByteArrayList{"a.jpg>b", "b.jpg>a"} << QByteArrayList{ok, ok} << QByteArray("SS");
    QTest::newRow("3-cycle") << abc << QByteArrayList{"a.jpg>b", "b.jpg>c", "c.jpg>a"} << repeated(ok, 3)
                             << QByteArray("SSS");
    // In ordered mode the chain written in the wrong order passes, unlike the same rows in
    // renameCheck.
    QTest::newRow("chain/wrong order") << abc << QByteArrayList{"a.jpg>b", "b.jpg>d"} << QByteArrayList{ok, ok}
                                       << QByteArray("SS");
    QTest::newRow("shift down/top first") << fileNames(1, 10) << shiftRows(1, 10, 3) << repeated(ok, 10)
                                          << QByteArray(10, 'S');
    // The rows make three swaps: file1 with file6, file2 with file5 and file3 with file4.
    QTest::newRow("reversed numbering") << fileNames(1, 6)
                                        << QByteArrayList{"file1.jpg>file6", "file2.jpg>file5", "file3.jpg>file4",
                                                          "file4.jpg>file3", "file5.jpg>file2", "file6.jpg>file1"}
                                        << repeated(ok, 6) << QByteArray(6, 'S');
    QTest::newRow("target listed, staying") << abc << QByteArrayList{"a.jpg>b", "b.jpg>"}
                                            << QByteArrayList{targetExists, same} << QByteArray("FU");
    // b.jpg cannot leave because its new name is too long, so a.jpg's target stays taken.
    QTest::newRow("chain onto a file that cannot move") << abc
                                                        << QByteArrayList{"a.jpg>b", "b.jpg>" + QByteArray(252, 'n')}
                                                        << QByteArrayList{targetExists, tooLong} << QByteArray("FF");
    // c.jpg is not listed and stays, so b.jpg cannot take its name, and a.jpg's target b.jpg stays
    // as well.
    QTest::newRow("chain onto a staying file") << abc << QByteArrayList{"a.jpg>b", "b.jpg>c"}
                                               << QByteArrayList{targetExists, targetExists} << QByteArray("FF");
    // Only a.jpg exists. Row 0 can run, and row 1 is missing in both check and run.
    QTest::newRow("swap with a missing file") << QByteArrayList{"a.jpg"} << QByteArrayList{"a.jpg>b", "b.jpg>a"}
                                              << QByteArrayList{ok, missing} << QByteArray("SF");
    QTest::newRow("duplicates") << abc << QByteArrayList{"a.jpg>x", "b.jpg>x"}
                                << QByteArrayList{duplicate, duplicate} << QByteArray("-F");
    // A case-only change sits beside a swap in the same folder, and all three rows succeed.
    QTest::newRow("case-only change in a cycle's folder") << QByteArrayList{"A.jpg", "b.jpg", "c.jpg"}
                                                          << QByteArrayList{"A.jpg>a", "b.jpg>c", "c.jpg>b"}
                                                          << repeated(ok, 3) << QByteArray("SSS");
}

void TestCheck::orderedRenameCheck()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, rows);
    QFETCH(QByteArrayList, expected);
    QFETCH(QByteArray, engine);
    checkThenRename(files, rows, expected, engine, true);
}

void TestCheck::checkThenRename(const QByteArrayList &files, const QByteArrayList &rows,
                                const QByteArrayList &expected, const QByteArray &engine, bool ordered)
{
    TempTree tree;
    makeEntries(tree.path(), files);
    const QByteArray folder = tree.path() + '/';
    FileTable table = tableOf(folder, rows);
    // The tree is read before the check and compared after it, so any change the check makes on
    // disk fails the test.
    const QByteArrayList before = treeOf(tree.path());

    checkNewNames(table, ApplyMode::Rename, {}, ordered);

    QCOMPARE(columnOf(table, ColResult), expected);
    QCOMPARE(treeOf(tree.path()), before);
    ApplyResult result;
    // ordered goes to the run as well, so check and run use the same mode.
    ApplyNewNames(table, ApplyMode::Rename, {}, result, {}, {nullptr, ordered});
    const QByteArray letters = engineLetters(table);
    // Rows marked '-' are skipped. A failure message shows the row together with the run's letters
    // for every row.
    for (int row = 0; row < rows.size(); ++row) {
        if (engine[row] != '-')
            QVERIFY2(letters[row] == engine[row], qPrintable(rows[row] + ": the run gives " + letters));
    }
}

// As renameCheck, copying into the folder "out" or, with into ".", into the list's own folder.
void TestCheck::copyCheck_data()
{
    QTest::addColumn<QByteArrayList>("files");
    QTest::addColumn<QByteArrayList>("rows");
    QTest::addColumn<QByteArray>("into");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<QByteArray>("engine");

    // out/.keep gives each case the folder out.
    const QByteArrayList ab = {"a.jpg", "b.jpg", "out/.keep"};
    QTest::newRow("fine") << ab << QByteArrayList{"a.jpg>c"} << QByteArray("out") << QByteArrayList{ok}
                          << QByteArray("S");
    // Keeping the same name is an ordinary copy when the target is another folder.
    QTest::newRow("same name elsewhere") << ab << QByteArrayList{"a.jpg>a"} << QByteArray("out")
                                         << QByteArrayList{ok} << QByteArray("S");
    QTest::newRow("same name, own folder") << ab << QByteArrayList{"a.jpg>a"} << QByteArray(".")
                                           << QByteArrayList{same} << QByteArray("U");
    // An unlisted file in the target folder is replaced, and the check says so.
    QTest::newRow("replaces a file not listed") << ab + QByteArrayList{"out/c.jpg"} << QByteArrayList{"a.jpg>c"}
                                                << QByteArray("out") << QByteArrayList{replaces} << QByteArray("S");
    // out/h.jpg shares a.jpg's inode, and a.jpg stays listed, so b.jpg may not copy onto it.
    QTest::newRow("onto a hard link of a listed file") << ab + QByteArrayList{"out/h.jpg==a.jpg"}
                                                       << QByteArrayList{"b.jpg>h", "a.jpg>"} << QByteArray("out")
                                                       << QByteArrayList{targetExists, same} << QByteArray("FU");
    // Copying a.jpg onto its own hard link is ok.
    QTest::newRow("onto a hard link of its own file") << ab + QByteArrayList{"out/h.jpg==a.jpg"}
                                                      << QByteArrayList{"a.jpg>h"} << QByteArray("out")
                                                      << QByteArrayList{ok} << QByteArray("S");
    // self is a link to the root, so into self means the files' own folder. a.jpg and b.jpg
    // collide as listed files there, while c is free.
    QTest::newRow("into another spelling of its folder") << ab + QByteArrayList{"self->."}
                                                         << QByteArrayList{"a.jpg>b", "b.jpg>a", "a.jpg>c"}
                                                         << QByteArray("self")
                                                         << QByteArrayList{targetExists, targetExists, ok}
                                                         << QByteArray("FFS");
    QTest::newRow("onto itself by another spelling") << ab + QByteArrayList{"self->."} << QByteArrayList{"a.jpg>a"}
                                                     << QByteArray("self") << QByteArrayList{ok} << QByteArray("S");
    QTest::newRow("onto a dangling link") << ab + QByteArrayList{"out/d.jpg->nowhere"} << QByteArrayList{"a.jpg>d"}
                                          << QByteArray("out") << QByteArrayList{replaces} << QByteArray("S");
    // A link to listed b.jpg counts as a file to replace, not as a listed file.
    QTest::newRow("onto a link to a listed file") << ab + QByteArrayList{"out/l.jpg->../b.jpg"}
                                                  << QByteArrayList{"a.jpg>l"} << QByteArray("out")
                                                  << QByteArrayList{replaces} << QByteArray("S");
    // A dangling link as source counts as missing.
    QTest::newRow("from a dangling link") << ab + QByteArrayList{"d.jpg->nowhere"} << QByteArrayList{"d.jpg>x"}
                                          << QByteArray("out") << QByteArrayList{missing} << QByteArray("F");
    QTest::newRow("duplicates") << ab << QByteArrayList{"a.jpg>x", "b.jpg>x"} << QByteArray("out")
                                << QByteArrayList{duplicate, duplicate} << QByteArray("-F");
    // The target b.jpg is listed, so the check refuses it even though b.jpg's own row copies it
    // elsewhere. The run's outcome for this row is not compared.
    QTest::newRow("onto a listed file") << ab << QByteArrayList{"a.jpg>b", "b.jpg>c"} << QByteArray(".")
                                        << QByteArrayList{targetExists, ok} << QByteArray("-S");
    QTest::newRow("onto a listed file that stays") << ab << QByteArrayList{"a.jpg>b", "b.jpg>"}
                                                   << QByteArray(".") << QByteArrayList{targetExists, same}
                                                   << QByteArray("-U");
    QTest::newRow("swap in own folder") << ab << QByteArrayList{"a.jpg>b", "b.jpg>a"} << QByteArray(".")
                                        << QByteArrayList{targetExists, targetExists} << QByteArray("--");
    // The folder c.jpg, made by its inner file, blocks the target.
    QTest::newRow("onto a folder") << ab + QByteArrayList{"out/c.jpg/inner"} << QByteArrayList{"a.jpg>c"}
                                   << QByteArray("out") << QByteArrayList{targetExists} << QByteArray("F");
    QTest::newRow("source missing") << ab << QByteArrayList{"gone.jpg>x"} << QByteArray("out")
                                    << QByteArrayList{missing} << QByteArray("F");
    QTest::newRow("source is a folder") << ab + QByteArrayList{"sub.jpg/inner"} << QByteArrayList{"sub.jpg>x"}
                                        << QByteArray("out") << QByteArrayList{missing} << QByteArray("F");
    // c.jpg is absent at row 0. Row 1 copies a.jpg to c.jpg, so row 2 finds its source.
    QTest::newRow("source made by an earlier copy") << ab << QByteArrayList{"c.jpg>d", "a.jpg>c", "c.jpg>e"}
                                                    << QByteArray(".") << QByteArrayList{missing, ok, ok}
                                                    << QByteArray("FSS");
    QTest::newRow("illegal and long names") << ab
                                            << QByteArrayList{"a.jpg>x/y", "b.jpg>" + QByteArray(252, 'n')}
                                            << QByteArray("out") << QByteArrayList{illegal, tooLong}
                                            << QByteArray("FF");
}

void TestCheck::copyCheck()
{
    QFETCH(QByteArrayList, files);
    QFETCH(QByteArrayList, rows);
    QFETCH(QByteArray, into);
    QFETCH(QByteArrayList, expected);
    QFETCH(QByteArray, engine);
    TempTree tree;
    makeEntries(tree.path(), files);
    const QByteArray folder = tree.path() + '/';
    // "." means the files' own folder with its trailing slash. Other values are appended to the
    // folder, e.g. …/out.
    const QByteArray target = into == "." ? folder : folder + into;
    FileTable table = tableOf(folder, rows);
    const QByteArrayList before = treeOf(tree.path());

    checkNewNames(table, ApplyMode::Copy, target);

    QCOMPARE(columnOf(table, ColResult), expected);
    QCOMPARE(treeOf(tree.path()), before);
    ApplyResult result;
    ApplyNewNames(table, ApplyMode::Copy, target, result);
    const QByteArray letters = engineLetters(table);
    for (int row = 0; row < rows.size(); ++row) {
        if (engine[row] != '-')
            QVERIFY2(letters[row] == engine[row], qPrintable(rows[row] + ": the run gives " + letters));
    }
}

// A copy does not replace a file the user cannot write; a rename cannot happen in a folder the user
// cannot write.
void TestCheck::writeProtection()
{
    TempTree tree;
    writeFile(tree.path(), "a.jpg");
    writeFile(tree.path(), "out/b.jpg");
    writeFile(tree.path(), "locked/c.jpg");
    // When holds() is false the protection does not stop writes here, and the test is skipped.
    const WriteProtection protectedTarget(tree.path() + "/out/b.jpg");
    const WriteProtection protectedFolder(tree.path() + "/locked");
    if (!protectedTarget.holds() || !protectedFolder.holds())
        QSKIP("write protection does not hold here (root without the immutable flag)");

    // Row 0 would replace the protected out/b.jpg and gets targetExists. d is free.
    FileTable copies = tableOf(tree.path() + '/', {"a.jpg>b", "a.jpg>d"});
    checkNewNames(copies, ApplyMode::Copy, tree.path() + "/out");
    QCOMPARE(columnOf(copies, ColResult), QByteArrayList({targetExists, ok}));

    // In the locked folder a rename is notWritable, while a row that keeps its name is still same.
    FileTable renames = tableOf(tree.path() + "/locked/", {"c.jpg>d", "c.jpg>"});
    checkNewNames(renames, ApplyMode::Rename, {});
    QCOMPARE(columnOf(renames, ColResult), QByteArrayList({notWritable, same}));
    ApplyResult result;
    ApplyNewNames(renames, ApplyMode::Rename, {}, result);
    QCOMPARE(renames.outcome(0), RowOutcome::FailedDuplicate);
}

void TestCheck::caseInsensitiveFolder()
{
    // The test is skipped where no mount succeeds. The log names the file system that was used.
    const CaseInsensitiveMount card;
    if (!card.mounted())
        QSKIP("no case-insensitive file system can be mounted here: " + card.failure());
    qInfo("checking on %s", card.kind().constData());
    const QByteArray folder = card.path() + '/';
    for (const char *file : {"A.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg"})
        writeFile(card.path(), file);
    writeFile(card.path(), "out/P.jpg");
    const QByteArray chinese = QByteArray("中").repeated(86); // 258 bytes, 86 UTF-16 units

    // On this file system A to a is a case-only change, and P and p are one name, so rows 1 and 2
    // are duplicates. E clashes with e.jpg. The Chinese name fits, with 90 UTF-16 units against
    // 262 bytes, and 252 n's plus .jpg are too long.
    FileTable renames = tableOf(folder, {"A.jpg>a", "b.jpg>P", "c.jpg>p", "d.jpg>E", "f.jpg>" + chinese,
                                         "g.jpg>" + QByteArray(252, 'n')});
    checkNewNames(renames, ApplyMode::Rename, {});
    QCOMPARE(columnOf(renames, ColResult),
             QByteArrayList({ok, duplicate, duplicate, targetExists, ok, tooLong}));

    // Into a folder that holds P.jpg, which is no row's file: replaced as in any folder.
    FileTable copies = tableOf(folder, {"b.jpg>Q", "c.jpg>q", "d.jpg>p"});
    checkNewNames(copies, ApplyMode::Copy, folder + "out");
    // Q and q clash. d.jpg becomes p.jpg, which is the same name as P.jpg in out, so it is
    // replaced.
    QCOMPARE(columnOf(copies, ColResult), QByteArrayList({duplicate, duplicate, replaces}));
}

// Numbers in the order added, across growth of the table, for any bytes.
void TestCheck::nameIndex()
{
    NameIndex index;
    index.reserve(10);
    // The empty name, names with a NUL byte and non-UTF-8 bytes must all stay apart. a\0b and a\0c
    // differ only after the NUL.
    const QByteArrayList odd = {"", QByteArray("a\0b", 3), QByteArray("a\0c", 3), "\xff\xfe"};
    for (const QByteArray &name : odd)
        index.insert(name);
    // insert returns the name's number. 50000 inserts after reserve(10) make the table grow many
    // times.
    for (int i = 0; i < 50000; ++i)
        QCOMPARE(index.insert("name" + QByteArray::number(i)), i + 4);
    QCOMPARE(index.size(), 50004);
    for (int i = 0; i < odd.size(); ++i) {
        QCOMPARE(index.find(odd[i]), i);
        QCOMPARE(index.name(i), QByteArrayView(odd[i]));
    }
    for (int i = 0; i < 50000; i += 997) {
        QCOMPARE(index.find("name" + QByteArray::number(i)), i + 4);
        // Inserting a known name returns its old number and adds nothing, as the unchanged size
        // shows.
        QCOMPARE(index.insert("name" + QByteArray::number(i)), i + 4);
    }
    QCOMPARE(index.find("name50000"), -1);
    // "a" is a prefix of the NUL names but not equal to them.
    QCOMPARE(index.find("a"), -1);
    QCOMPARE(index.size(), 50004);
}

// Names as each rule compares them: equal keys exactly where the file system takes them for one name.
void TestCheck::foldedNames_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("upCaseTable"); // one name on exFAT
    QTest::addColumn<bool>("unicode");     // one name in a case-folding ext4 folder
    QTest::newRow("ascii") << QByteArray("IMG_0001.JPG") << QByteArray("img_0001.jpg") << true << true;
    QTest::newRow("latin") << QByteArray("Ärger.JPG") << QByteArray("ärger.jpg") << true << true;
    QTest::newRow("cyrillic") << QByteArray("Я.t") << QByteArray("я.t") << true << true;
    QTest::newRow("greek sigma") << QByteArray("ς") << QByteArray("σ") << true << true;
    QTest::newRow("chinese") << QByteArray("春游.JPG") << QByteArray("春游.jpg") << true << true;
    // Full case folding maps one letter to two (ß to ss). Only the Unicode rule does this here.
    QTest::newRow("sharp s") << QByteArray("ß") << QByteArray("ẞ") << false << true;
    QTest::newRow("sharp s/SS") << QByteArray("straße") << QByteArray("STRASSE") << false << true;
    // The Kelvin sign folds to k under the Unicode rule only.
    QTest::newRow("kelvin sign") << QByteArray("\u212A") << QByteArray("k") << false << true;
    QTest::newRow("long s") << QByteArray("ſ") << QByteArray("s") << false << true;
    QTest::newRow("dotless i") << QByteArray("ı") << QByteArray("I") << false << false;
    QTest::newRow("dz titlecase") << QByteArray("ǅ") << QByteArray("ǆ") << false << true;
    QTest::newRow("dz") << QByteArray("Ǆ") << QByteArray("ǆ") << true << true;
    // Precomposed é and e plus a combining acute are one name only under the Unicode rule.
    QTest::newRow("decomposed") << QByteArray("é") << QByteArray("e\u0301") << false << true;
    QTest::newRow("fullwidth") << QByteArray("Ａ") << QByteArray("ａ") << true << true;
    QTest::newRow("different letters") << QByteArray("a") << QByteArray("b") << false << false;
    // Bytes that are not UTF-8 still fold their ASCII part, so .JPG and .jpg match under both
    // rules.
    QTest::newRow("gbk bytes") << QByteArray("\xb4\xba\xd3\xce.JPG") << QByteArray("\xb4\xba\xd3\xce.jpg")
                               << true << true;
}

void TestCheck::foldedNames()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, upCaseTable);
    QFETCH(bool, unicode);
    QCOMPARE(foldedName(first, CaseRule::UpCaseTable) == foldedName(second, CaseRule::UpCaseTable), upCaseTable);
    QCOMPARE(foldedName(first, CaseRule::UnicodeFolding) == foldedName(second, CaseRule::UnicodeFolding), unicode);
    // Exact keys are equal only for identical bytes.
    QCOMPARE(foldedName(first, CaseRule::Exact) == foldedName(second, CaseRule::Exact), first == second);
}

void TestCheck::summary()
{
    TempTree tree;
    writeFile(tree.path(), "a.jpg");
    writeFile(tree.path(), "b.jpg");
    // There is one runnable rename, one row that keeps its name, one missing source and one
    // illegal name. The summary gives 1 and 2, so the unchanged row is in neither count.
    FileTable table = tableOf(tree.path() + '/', {"a.jpg>c", "b.jpg>", "gone.jpg>d", "a.jpg>x/y"});
    const CheckCounts counts = checkNewNames(table, ApplyMode::Rename, {});
    QCOMPARE(checkSummaryText(counts), QStringLiteral("检查: 1 个可执行, 2 个有问题"));
}

// In a sticky folder (as /tmp) only the owner moves or replaces a file: the check tells it as the
// run meets it. Root is exempt, so the check and the run go on as another user in a child process.
void TestCheck::stickyFolder()
{
    if (::geteuid() != 0)
        QSKIP("handing files to another user needs root");
    TempTree tree;
    ::chmod(tree.path().constData(), 0755);
    const QByteArray sticky = tree.path() + "/sticky", out = tree.path() + "/out";
    // 01777 means writable by all, with the sticky bit set.
    for (const QByteArray &folder : {sticky, out}) {
        ::mkdir(folder.constData(), 0755);
        ::chmod(folder.constData(), 01777);
    }
    const uid_t nobody = 65534;
    // Every file is writable by all, so only the sticky rule stands in the way. mine.jpg belongs
    // to the child's user and root.jpg to root.
    for (const QByteArray &file : {sticky + "/root.jpg", sticky + "/mine.jpg", out + "/root.jpg", out + "/mine.jpg"}) {
        writeFile({}, file, "content");
        ::chmod(file.constData(), 0666);
    }
    QCOMPARE(::chown((sticky + "/mine.jpg").constData(), nobody, nobody), 0);
    QCOMPARE(::chown((out + "/mine.jpg").constData(), nobody, nobody), 0);

    // QTest checks in the forked child would not reach the parent, so the child writes one line to
    // the pipe and leaves with _exit.
    int channel[2];
    QCOMPARE(::pipe(channel), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The group is changed first: once the user id has dropped, setgid is no longer allowed.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        FileTable renames = tableOf(sticky + '/', {"root.jpg>x", "mine.jpg>y"});
        FileTable copies = tableOf(sticky + '/', {"y.jpg>root", "y.jpg>mine"});
        checkNewNames(renames, ApplyMode::Rename, {});
        QByteArray report = columnOf(renames, ColResult).join(',');
        ApplyResult result;
        // Renames run before the copies are checked, because the copy source y.jpg exists only
        // after mine.jpg is renamed to y.
        ApplyNewNames(renames, ApplyMode::Rename, {}, result);
        checkNewNames(copies, ApplyMode::Copy, out);
        report += ' ' + engineLetters(renames) + ' ' + columnOf(copies, ColResult).join(',');
        ApplyNewNames(copies, ApplyMode::Copy, out, result);
        report += ' ' + engineLetters(copies);
        const bool written = ::write(channel[1], report.constData(), size_t(report.size())) == report.size();
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[512];
    ssize_t n;
    // Reading stops at end of file, which comes when the child exits, since the parent has closed
    // its own write end.
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // For the renames, root.jpg is notWritable and fails while mine.jpg succeeds. For the copies
    // into out, root.jpg cannot be replaced while mine.jpg is replaced.
    QCOMPARE(report, notWritable + ',' + ok + " FS " + targetExists + ',' + replaces + " FS");
}

// Random scenarios on the temporary folder's file system (ext4 here) and on tmpfs: the check and
// then the run, row by row; every row the check foresaw wrongly fails the test.
void TestCheck::randomScenarios_data()
{
    QTest::addColumn<QByteArray>("where");
    QTest::newRow("temporary folder") << QByteArray();
    QTest::newRow("tmpfs") << QByteArray("/dev/shm");
}

void TestCheck::randomScenarios()
{
    QFETCH(QByteArray, where);
    struct statfs fs;
    // A tmpfs row runs only when statfs confirms tmpfs at that path.
    if (!where.isEmpty() && (::statfs(where.constData(), &fs) != 0 || fs.f_type != TMPFS_MAGIC))
        QSKIP("no tmpfs at " + where);
    QByteArray root;
    std::unique_ptr<TempTree> tree;
    // The default row uses TempTree. The tmpfs folder is made by hand, with the process id in its
    // name so that parallel runs do not collide.
    if (where.isEmpty()) {
        tree = std::make_unique<TempTree>();
        root = tree->path();
    } else {
        root = where + "/zorvane-check-" + QByteArray::number(::getpid());
        ::mkdir(root.constData(), 0700);
    }
    const HarnessResult result = runCheckHarness(root, 400, 20261213);
    if (!where.isEmpty())
        ::rmdir(root.constData());
    qInfo("%d scenarios, %d rows, %d foreseen wrongly", result.scenarios, result.rows, result.mispredictions);
    // examples holds one message per wrongly foreseen row and is shown when the test fails.
    QVERIFY2(result.mispredictions == 0, result.examples.join('\n').constData());
}

QTEST_GUILESS_MAIN(TestCheck)
#include "tst_check.moc"
