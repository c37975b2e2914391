// True names from the original ZIP archive: files unpacked under damaged or unmarked names find
// their names by their place, size and CRC-32; damaged archives give a clear error, never a crash.
#include "gather/folderscan.h"
#include "naming/utf8names.h"
#include "naming/zipnames.h"
#include "ziptestutil.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zorvane;
using namespace zorvane::test;

namespace {

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

// Writes root/relative (folders made on the way), names as bytes.
void writeBytes(const QByteArray &root, const QByteArray &relative, const QByteArray &content)
{
    QByteArray path = root;
    const QList<QByteArray> parts = relative.split('/');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += '/' + parts[i];
        ::mkdir(path.constData(), 0755);
    }
    path += '/' + parts.last();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

// The content of the file at path, named by its bytes (QFile cannot open a name that is not UTF-8).
QByteArray readBytes(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return {};
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// A temporary folder removed with everything in it, names that are not UTF-8 included.
class ScratchFolder
{
public:
    ScratchFolder() { m_dir.setAutoRemove(false); }
    ~ScratchFolder()
    {
        ::nftw(path().constData(), [](const char *p, const struct stat *, int, FTW *) { return ::remove(p); },
               16, FTW_DEPTH | FTW_PHYS);
    }
    QByteArray path() const { return QFile::encodeName(m_dir.path()); }

private:
    QTemporaryDir m_dir;
};

// The archive of the tests: three files, two of them two GBK folders deep.
struct Member {
    QString path;
    QByteArray content;
};

const QList<Member> &members()
{
    static const QList<Member> list = {
        {QStringLiteral("样品表.xlsx"), "sheet"},
        {QStringLiteral("春游/北京/照片1.jpg"), "photo one"},
        {QStringLiteral("测试.txt"), "test"},
    };
    return list;
}

QList<ZipMember> zipMembers(bool utf8Names)
{
    QList<ZipMember> list;
    for (const Member &m : members())
        list.append({utf8Names ? m.path.toUtf8() : gbk(m.path), m.content});
    return list;
}

// The names Debian's unzip leaves for the archive without marks (measured with unzip 6.0-28).
QList<QByteArray> unzipDamagedPaths()
{
    return {"\xd0\xa8\xe3\xc0\xa6\xdd.xlsx", "\xa6\xa6\xcb+/\xa6\xa6\xa5\xae/ii\xe3\xbc" "1.jpg", "\xa6\xd4-\xc8.txt"};
}

// The new names the conversion gives the folder's files, by their content.
QHash<QByteArray, QByteArray> newNamesByContent(const QByteArray &folder, const QByteArray &zipPath)
{
    FileTable table;
    table.fillGrid(scanFolder(folder + '/', QStringLiteral("*.*"), true));
    const ZipNames zip = zipNamesFor(table, zipPath);
    convertNamesToUtf8(table, &zip);
    QHash<QByteArray, QByteArray> names;
    for (int row = 0; row < table.rowCount(); ++row)
        names.insert(readBytes(table.path(row)), table.cell(ColNewName, row));
    return names;
}

void writeArchive(const QByteArray &path, const QByteArray &archive)
{
    QFile file(QFile::decodeName(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(archive), archive.size());
}

} // namespace

class TestZipNames : public QObject
{
    Q_OBJECT

private slots:
    void trueNames_data();
    void trueNames();
    void changedFileKeepsItsName();
    void unmarkedNameReadsAsGbk();
    void foldersTakeTrueNames();
    void damagedArchive_data();
    void damagedArchive();
    void everyTruncation();
};

void TestZipNames::trueNames_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QList<QByteArray>>("unpacked"); // empty: unpack with unzip
    QTest::addColumn<int>("converted");

    const QByteArray unmarked = zipArchive(zipMembers(false), ZipNameMark::None);
    // Debian's unzip itself where it is there, else the names it leaves.
    if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        QTest::newRow("no-flag/unzip") << unmarked << QList<QByteArray>() << 3;
    QTest::newRow("no-flag/unzip-names") << unmarked << unzipDamagedPaths() << 3;
    QTest::newRow("no-flag/raw-gbk") << unmarked
                                     << QList<QByteArray>{gbk(members()[0].path), gbk(members()[1].path),
                                                          gbk(members()[2].path)}
                                     << 3;
    // An extractor that wrote '?' for every character it could not show.
    QTest::newRow("utf8-flag/question-marks") << zipArchive(zipMembers(true), ZipNameMark::Utf8Flag)
                                              << QList<QByteArray>{"???.xlsx", "??" "/??" "/???1.jpg", "??.txt"} << 3;
    QTest::newRow("utf8-flag/already-utf8") << zipArchive(zipMembers(true), ZipNameMark::Utf8Flag)
                                            << QList<QByteArray>{members()[0].path.toUtf8(), members()[1].path.toUtf8(),
                                                                 members()[2].path.toUtf8()}
                                            << 0;
    // Names the user gave after unpacking: UTF-8 without a mark of damage, so they stay.
    QTest::newRow("no-flag/renamed-by-user") << unmarked
                                             << QList<QByteArray>{"报告.xlsx", "春游/北京/相片1.jpg", "试验.txt"} << 0;
    // Stored names in a code page that reads as nothing here (as a zip made on another Windows
    // leaves them, and an extractor that ignores the field unpacks them); the Unicode path field
    // beside them holds the true names, and libarchive takes them from there.
    QList<ZipMember> opaque;
    QList<QByteArray> unicodePaths, unpackedRaw;
    for (int i = 0; i < members().size(); ++i) {
        const QString base = QFileInfo(members()[i].path).completeBaseName();
        QByteArray stored; // the ASCII kept, every other character one byte 0xFF
        for (const QChar c : base)
            stored += c.unicode() < 0x80 ? char(c.unicode()) : '\xff';
        unpackedRaw.append(stored + ".bin");
        opaque.append({unpackedRaw.last(), members()[i].content});
        unicodePaths.append(base.toUtf8() + ".bin");
    }
    QTest::newRow("unicode-path-field") << zipArchive(opaque, ZipNameMark::UnicodePathField, unicodePaths)
                                        << unpackedRaw << 3;
}

void TestZipNames::trueNames()
{
    QFETCH(QByteArray, archive);
    QFETCH(QList<QByteArray>, unpacked);
    QFETCH(int, converted);
    const ScratchFolder scratch;
    const QByteArray zipPath = scratch.path() + "/archive.zip";
    writeArchive(zipPath, archive);
    const QByteArray folder = scratch.path() + "/out";
    ::mkdir(folder.constData(), 0755);
    if (unpacked.isEmpty()) {
        QProcess unzip;
        unzip.setWorkingDirectory(QFile::decodeName(folder));
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), QFile::decodeName(zipPath)});
        QVERIFY(unzip.waitForFinished());
    } else {
        for (int i = 0; i < unpacked.size(); ++i)
            writeBytes(folder, unpacked[i], members()[i].content);
    }

    const QHash<QByteArray, QByteArray> names = newNamesByContent(folder, zipPath);
    QCOMPARE(names.size(), members().size());
    int count = 0;
    for (const Member &m : members()) {
        const QByteArray want = converted ? QFileInfo(m.path).completeBaseName().toUtf8() : QByteArray();
        QCOMPARE(names.value(m.content), want);
        count += !names.value(m.content).isEmpty();
    }
    QCOMPARE(count, converted);
}

// A file whose content changed after it was unpacked is no longer the entry: its name is read as
// if there were no archive (the damaged name is refused), and a file of another size likewise.
void TestZipNames::changedFileKeepsItsName()
{
    const ScratchFolder scratch;
    const QByteArray zipPath = scratch.path() + "/archive.zip";
    writeArchive(zipPath, zipArchive(zipMembers(false), ZipNameMark::None));
    const QList<QByteArray> damaged = unzipDamagedPaths();
    writeBytes(scratch.path(), "out/" + damaged[0], "sheeT");          // same size, other CRC-32
    writeBytes(scratch.path(), "out/" + damaged[2], "test, edited");  // other size
    FileTable table;
    table.fillGrid(scanFolder(scratch.path() + "/out/", QStringLiteral("*.*"), true));
    const ZipNames zip = zipNamesFor(table, zipPath);
    const Utf8Counts counts = convertNamesToUtf8(table, &zip);
    QCOMPARE(counts.converted, 0);
    QCOMPARE(counts.damaged, 2);
}

// An entry without the UTF-8 flag whose GBK bytes are valid UTF-8 as well (一直: D2 BB D6 B1, which
// UTF-8 reads as two unrelated letters) takes its GBK reading, as Windows wrote it.
void TestZipNames::unmarkedNameReadsAsGbk()
{
    const ScratchFolder scratch;
    const QByteArray zipPath = scratch.path() + "/archive.zip";
    const QByteArray stored = gbk(QStringLiteral("一直.txt"));
    QCOMPARE(stored, QByteArray("\xd2\xbb\xd6\xb1.txt"));
    writeArchive(zipPath, zipArchive({{stored, "always"}}, ZipNameMark::None));
    writeBytes(scratch.path(), "out/" + stored, "always");
    QCOMPARE(newNamesByContent(scratch.path() + "/out", zipPath).value("always"), QStringLiteral("一直").toUtf8());
}

// With the archive the folders take their true names too: those Debian's unzip garbled become
// 春游 and 北京 again, deepest first.
void TestZipNames::foldersTakeTrueNames()
{
    const ScratchFolder scratch;
    const QByteArray zipPath = scratch.path() + "/archive.zip";
    writeArchive(zipPath, zipArchive(zipMembers(false), ZipNameMark::None));
    const QList<QByteArray> damaged = unzipDamagedPaths();
    for (int i = 0; i < damaged.size(); ++i)
        writeBytes(scratch.path(), "out/" + damaged[i], members()[i].content);
    const QByteArray folder = scratch.path() + "/out/";
    FileTable table;
    table.fillGrid(scanFolder(folder, QStringLiteral("*.*"), true));
    table.setLoadedFolders({folder});
    const ZipNames zip = zipNamesFor(table, zipPath);
    convertNamesToUtf8(table, &zip);
    const Utf8FolderCounts counts = convertFoldersToUtf8(table, &zip);
    QCOMPARE(counts.converted, 2);
    QCOMPARE(table.folderRenames(),
             (QList<FolderRename>{{folder + "\xa6\xa6\xcb+/\xa6\xa6\xa5\xae/", QStringLiteral("北京").toUtf8()},
                                  {folder + "\xa6\xa6\xcb+/", QStringLiteral("春游").toUtf8()}}));
}

void TestZipNames::damagedArchive_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray good = zipArchive(zipMembers(false), ZipNameMark::None);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not-a-zip") << QByteArray("plain text, no archive at all");
    QTest::newRow("no-central-directory") << good.left(good.indexOf("PK\x01\x02"));
    QByteArray badOffset = good;
    badOffset[badOffset.size() - 6] = '\x7f'; // the central directory's offset past the end
    QTest::newRow("directory-offset-past-end") << badOffset;
}

void TestZipNames::damagedArchive()
{
    QFETCH(QByteArray, content);
    const ScratchFolder scratch;
    const QByteArray zipPath = scratch.path() + "/damaged.zip";
    writeArchive(zipPath, content);
    try {
        ZipNames zip(zipPath, {5, 9, 4});
        QFAIL("a damaged archive was read");
    } catch (const ZipNamesError &error) {
        QVERIFY(error.message.contains(QStringLiteral("不是ZIP文件, 或已损坏")));
    }
    try {
        ZipNames zip(scratch.path() + "/missing.zip", {});
        QFAIL("a missing archive was read");
    } catch (const ZipNamesError &error) {
        QVERIFY(error.message.startsWith(QStringLiteral("无法打开ZIP文件")));
    }
}

// Every cut of the archive and a flipped byte at every place: an error or fewer entries, never a
// crash or a read out of bounds (this test runs under the sanitizers too).
void TestZipNames::everyTruncation()
{
    const ScratchFolder scratch;
    const QByteArray zipPath = scratch.path() + "/cut.zip";
    const QByteArray good = zipArchive(zipMembers(false), ZipNameMark::UnicodePathField,
                                       {"a.xlsx", "b/c/d.jpg", "e.txt"});
    const auto readBack = [&](const QByteArray &content) {
        writeArchive(zipPath, content);
        try {
            const ZipNames zip(zipPath, {5, 9, 4});
            QVERIFY(zip.entryCount() <= 3);
        } catch (const ZipNamesError &) {
        }
    };
    for (qsizetype length = 0; length < good.size(); ++length)
        readBack(good.left(length));
    for (qsizetype at = 0; at < good.size(); ++at) {
        QByteArray flipped = good;
        flipped[at] = char(flipped[at] ^ 0xA5);
        readBack(flipped);
    }
}

QTEST_GUILESS_MAIN(TestZipNames)
#include "tst_zipnames.moc"
