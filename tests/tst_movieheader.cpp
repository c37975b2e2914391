// The movie header reader on made MP4/MOV files, and on damaged ones: every cut, every header byte
// changed and random changes must give a time or nothing, never a crash, a hang or a read out of
// bounds (this test runs under the sanitizers too).
#include "moviefixture.h"
#include "naming/movieheader.h"

#include <QRandomGenerator>
#include <QTest>

#include <cstring>

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Reads from bytes as from a file, refusing anything outside them.
std::optional<qint64> creationTime(const QByteArray &bytes)
{
    // Checks each read against the array bounds; size is compared to bytes.size() - offset instead
    // of adding offset + size, so a huge size cannot overflow and pass.
    const ReadAt read = [&bytes](qint64 offset, void *buffer, qint64 size) {
        if (offset < 0 || size < 0 || offset > bytes.size() || size > bytes.size() - offset)
            return false;
        std::memcpy(buffer, bytes.constData() + offset, size_t(size));
        return true;
    };
    // Hands the bounded reader and the total length to the parser, which can only read through it.
    return movieCreationTime(read, bytes.size());
}

const qint64 taken = 1717243200; // 2024-06-01 12:00:00 UTC

} // namespace

// Each slot feeds made or damaged bytes to creationTime; the data rows also show which cases give
// a time and which give nothing.
class TestMovieHeader : public QObject
{
    Q_OBJECT

private slots:
    void movies_data();
    void movies();
    void everyCut();
    void everyHeaderByte();
    void randomDamage();
};

void TestMovieHeader::movies_data()
{
    QTest::addColumn<QByteArray>("file");
    // Rows expecting no time use -1, matching value_or(-1) in movies.
    QTest::addColumn<qint64>("expected"); // -1: nothing

    const QByteArray ftyp = box("ftyp", QByteArray("qt  \0\0\0\0qt  ", 12));
    const QByteArray moov = box("moov", movieHeader(movieSeconds(taken)));
    const QByteArray mdat = box("mdat", QByteArray(32, 'x'));
    QTest::newRow("mp4") << mp4File(movieSeconds(taken)) << taken;
    QTest::newRow("64-bit header") << mp4File(movieSeconds(taken), 1) << taken;
    QTest::newRow("moov after mdat") << ftyp + mdat + moov << taken;
    QTest::newRow("old quicktime, no ftyp") << box("wide", {}) + mdat + moov << taken;
    // A size field of 1 means an 8-byte size follows; 16 + 8 = 24 covers the 16 header bytes and
    // the 8 data bytes after them.
    QTest::newRow("64-bit box size") << ftyp + bigEndian(1, 4) + "mdat" + bigEndian(16 + 8, 8) + "12345678" + moov
                                     << taken;
    // A size of 0 means the box runs to the end of the file.
    QTest::newRow("last box runs to the end") << ftyp + moov + bigEndian(0, 4) + "mdat" + "data" << taken;
    // A stored time of zero gives nothing instead of a time.
    QTest::newRow("time zero") << mp4File(0) << qint64(-1);
    QTest::newRow("no movie box") << ftyp + mdat << qint64(-1);
    QTest::newRow("no movie header") << ftyp + box("moov", box("trak", {})) << qint64(-1);
    QTest::newRow("a JPEG") << QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) + QByteArray(64, '\0') << qint64(-1);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    // The declared size of 4096 runs past the end of the data.
    QTest::newRow("box past the end") << ftyp + bigEndian(4096, 4) + "moov" + movieHeader(movieSeconds(taken))
                                      << qint64(-1);
    // A size of 4 is smaller than the 8-byte box header itself.
    QTest::newRow("box smaller than its header") << ftyp + bigEndian(4, 4) + "moov" + movieHeader(movieSeconds(taken))
                                                 << qint64(-1);
    QTest::newRow("header cut inside moov") << ftyp + box("moov", movieHeader(movieSeconds(taken)).left(14))
                                            << qint64(-1);
    // The largest stored value, far beyond the limit the row name gives, must be refused.
    QTest::newRow("beyond year 9999") << mp4File(~quint64(0), 1) << qint64(-1);
}

void TestMovieHeader::movies()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, expected);
    QCOMPARE(creationTime(file).value_or(-1), expected);
}

void TestMovieHeader::everyCut()
{
    // moov is the last box, so every shorter prefix cuts into it or leaves it out entirely.
    const QByteArray file = box("ftyp", "isom") + box("free", QByteArray(8, '\0')) + box("mdat", QByteArray(16, 'x'))
                            + box("moov", movieHeader(movieSeconds(taken), 1));
    for (qsizetype length = 0; length < file.size(); ++length)
        QCOMPARE(creationTime(file.left(length)).value_or(-1), qint64(-1));
    QCOMPARE(creationTime(file).value_or(-1), taken);
}

void TestMovieHeader::everyHeaderByte()
{
    const QByteArray file = mp4File(movieSeconds(taken), 1);
    for (qsizetype at = 0; at < file.size(); ++at) {
        // Each byte takes several edge values in turn; any time that is still returned must lie
        // between the two bounds checked below.
        for (char value : {'\0', '\x01', '\x7f', '\x80', '\xff'}) {
            QByteArray damaged = file;
            damaged[at] = value;
            const std::optional<qint64> time = creationTime(damaged);
            QVERIFY(!time || (*time >= -2082844800 && *time <= 253402300799));
        }
    }
}

void TestMovieHeader::randomDamage()
{
    // A fixed seed makes every run apply the same damage, so a failure can be repeated.
    QRandomGenerator random(20240601);
    const QByteArray file = box("ftyp", "isom") + box("mdat", QByteArray(40, 'x'))
                            + box("moov", box("trak", QByteArray(20, '\0')) + movieHeader(movieSeconds(taken)));
    for (int round = 0; round < 20000; ++round) {
        QByteArray damaged = file;
        // One to six random bytes are changed each round.
        const int changes = 1 + random.bounded(6);
        for (int i = 0; i < changes; ++i)
            damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
        // About one round in four also cuts the file at a random length.
        if (random.bounded(4) == 0)
            damaged.truncate(random.bounded(int(damaged.size())));
        // The result is not checked; the round passes as long as the call returns.
        creationTime(damaged);
    }
}

QTEST_GUILESS_MAIN(TestMovieHeader)
#include "tst_movieheader.moc"
