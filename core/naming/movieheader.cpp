#include "movieheader.h"


#include <cstring>

namespace zorvane {

namespace {

// Seconds from 1904-01-01, the epoch of movie headers, to 1970-01-01.
constexpr qint64 movieEpochOffset = 2082844800;
// Past 9999-12-31 no date can be shown; larger values are damage.
constexpr qint64 latestUnixSeconds = 253402300799;
// A bound on boxes looked at, so a file of millions of tiny boxes ends quickly.
constexpr int maxBoxes = 4096;

quint64 bigEndian(const unsigned char *bytes, int count)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

struct Box {
    char type[4];
    qint64 payload; // where the box's content starts
    qint64 end;     // one past its last byte
};

// The box whose header starts at `at`, when it lies wholly before limit.
std::optional<Box> boxAt(const ReadAt &read, qint64 at, qint64 limit)
{
    unsigned char header[16];
    if (limit - at < 8 || !read(at, header, 8))
        return std::nullopt;
    quint64 size = bigEndian(header, 4);
    qint64 headerSize = 8;
    if (size == 1) { // the size follows the type in 64 bits
        if (limit - at < 16 || !read(at + 8, header + 8, 8))
            return std::nullopt;
        size = bigEndian(header + 8, 8);
        headerSize = 16;
    } else if (size == 0) { // the box runs to the end of its parent
        size = quint64(limit - at);
    }
    if (size < quint64(headerSize) || size > quint64(limit - at))
        return std::nullopt;
    Box box;
    std::memcpy(box.type, header + 4, 4);
    box.payload = at + headerSize;
    box.end = at + qint64(size);
    return box;
}

bool hasType(const Box &box, const char *type)
{
    return std::memcmp(box.type, type, 4) == 0;
}

// The first child of type within [from, limit), looking at no more than maxBoxes boxes.
std::optional<Box> findBox(const ReadAt &read, qint64 from, qint64 limit, const char *type)
{
    qint64 at = from;
    for (int count = 0; count < maxBoxes && at < limit; ++count) {
        const std::optional<Box> box = boxAt(read, at, limit);
        if (!box)
            return std::nullopt;
        if (hasType(*box, type))
            return box;
        at = box->end;
    }
    return std::nullopt;
}

// Whether the first box is one a movie starts with: a file type box, or for older QuickTime files
// the movie, its media data or padding.
bool startsLikeMovie(const Box &first)
{
    for (const char *type : {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"}) {
        if (hasType(first, type))
            return true;
    }
    return false;
}

std::optional<qint64> creationTimeOf(const ReadAt &read, const Box &mvhd)
{
    unsigned char fields[12]; // version, flags, creation time (32 or 64 bits)
    if (mvhd.end - mvhd.payload < 8 || !read(mvhd.payload, fields, 8))
        return std::nullopt;
    quint64 created = 0;
    if (fields[0] == 1) {
        if (mvhd.end - mvhd.payload < 12 || !read(mvhd.payload + 8, fields + 8, 4))
            return std::nullopt;
        created = bigEndian(fields + 4, 8);
    } else {
        created = bigEndian(fields + 4, 4);
    }
    if (created == 0 || created > quint64(latestUnixSeconds + movieEpochOffset))
        return std::nullopt;
    return qint64(created) - movieEpochOffset;
}

} // namespace

std::optional<qint64> movieCreationTime(const ReadAt &read, qint64 fileSize)
{
    const std::optional<Box> first = boxAt(read, 0, fileSize);
    if (!first || !startsLikeMovie(*first))
        return std::nullopt;
    const std::optional<Box> moov = findBox(read, 0, fileSize, "moov");
    if (!moov)
        return std::nullopt;
    const std::optional<Box> mvhd = findBox(read, moov->payload, moov->end, "mvhd");
    if (!mvhd)
        return std::nullopt;
    return creationTimeOf(read, *mvhd);
}

} // namespace zorvane
