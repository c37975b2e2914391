/*
 * Reads a picture's capture date and camera model through libexiv2, with libheif as a second route
 * to the Exif of HEIF-family files. Each public entry initialises libexiv2 once, fills one
 * EmbeddedDate and catches libexiv2 and standard exceptions, so a damaged file gives whatever was
 * filled before the failure. takeExif and takeXmp share that EmbeddedDate: each sets the model
 * only while it is empty and the date only while none is set, so the order of their calls decides
 * which source wins. readImage runs the file's Exif first, then the libheif Exif item for a HEIF
 * file still without a date, then the file's XMP.
 */
#include "embeddeddate.h"

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <memory>
#include <mutex>

namespace zorvane {

namespace {

// The largest Exif item taken from a HEIF file; Exif holds far less.
constexpr size_t maxHeifExifSize = 16 * 1024 * 1024;

// Every public entry calls this before using libexiv2; call_once makes the setup run a single time
// even when several threads read files at once.
void initExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true); // HEIF, AVIF and CR3 are ISO base media files
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); // damage is an outcome, not a message
    });
}

// Only NUL bytes at the very end are chopped, because trimmed() removes whitespace but not NUL.
// For "X100V \0\0" the loop leaves "X100V " and trimmed() gives "X100V".
QByteArray trimmedModel(const std::string &text)
{
    QByteArray model = QByteArray::fromStdString(text);
    while (!model.isEmpty() && model.back() == '\0')
        model.chop(1);
    return model.trimmed();
}

// The date under dateKey with the sub-seconds under subSecondKey.
std::optional<TakenTime> exifTime(const Exiv2::ExifData &exif, const char *dateKey, const char *subSecondKey)
{
    const auto date = exif.findKey(Exiv2::ExifKey(dateKey));
    if (date == exif.end())
        return std::nullopt;
    // A date that does not parse gives nothing, even when sub-seconds exist, so takeExif moves on
    // to its next tag.
    std::optional<TakenTime> taken = parseExifDateTime(QByteArrayView(date->toString()));
    if (!taken)
        return std::nullopt;
    // Sub-seconds are optional; without the tag the nanoseconds stay as parseExifDateTime left
    // them.
    const auto subSeconds = exif.findKey(Exiv2::ExifKey(subSecondKey));
    if (subSeconds != exif.end())
        taken->nanoseconds = parseSubSeconds(QByteArrayView(subSeconds->toString()));
    return taken;
}

// The model is filled only while still empty and the date only while unset, so an earlier source
// is never overwritten. The tags are tried in order and the first that parses wins, along with its
// source.
void takeExif(const Exiv2::ExifData &exif, EmbeddedDate &date)
{
    if (date.model.isEmpty()) {
        const auto model = exif.findKey(Exiv2::ExifKey("Exif.Image.Model"));
        if (model != exif.end())
            date.model = trimmedModel(model->toString());
    }
    if (date.taken)
        return;
    struct Tag {
        const char *date;
        const char *subSeconds;
        NameSource source;
    };
    // The IFD0 DateTimeOriginal shares the Photo group's SubSecTimeOriginal, because that group
    // holds the sub-second tags.
    static const Tag tags[] = {
        {"Exif.Photo.DateTimeOriginal", "Exif.Photo.SubSecTimeOriginal", NameSource::ExifOriginal},
        {"Exif.Image.DateTimeOriginal", "Exif.Photo.SubSecTimeOriginal", NameSource::ExifOriginal},
        {"Exif.Photo.DateTimeDigitized", "Exif.Photo.SubSecTimeDigitized", NameSource::ExifDigitized},
    };
    for (const Tag &tag : tags) {
        if (std::optional<TakenTime> taken = exifTime(exif, tag.date, tag.subSeconds)) {
            date.taken = taken;
            date.source = tag.source;
            return;
        }
    }
}

// The caller passes source, so the same routine marks a date as coming from XMP inside the file or
// from a sidecar.
void takeXmp(const Exiv2::XmpData &xmp, NameSource source, EmbeddedDate &date)
{
    if (date.model.isEmpty()) {
        const auto model = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Model"));
        if (model != xmp.end())
            date.model = trimmedModel(model->toString());
    }
    if (date.taken)
        return;
    // A key that is present but does not parse falls through to the next key, not out of the loop.
    for (const char *key : {"Xmp.exif.DateTimeOriginal", "Xmp.xmp.CreateDate"}) {
        const auto found = xmp.findKey(Exiv2::XmpKey(key));
        if (found == xmp.end())
            continue;
        if (std::optional<TakenTime> taken = parseXmpDateTime(QByteArrayView(found->toString()))) {
            date.taken = taken;
            date.source = source;
            return;
        }
    }
}

// The Exif item of a HEIF file's primary image as libheif finds it.
QByteArray heifExifItem(const QByteArray &path)
{
    // The unique_ptr frees the context on every early return below.
    const std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
    if (!context || heif_context_read_from_file(context.get(), path.constData(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> handle(rawHandle,
                                                                                       heif_image_handle_release);
    heif_item_id id = 0;
    // Only the first Exif block is asked for (room for one ID); a file with none returns nothing.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) < 1)
        return {};
    const size_t size = heif_image_handle_get_metadata_size(handle.get(), id);
    // A zero or oversized item is rejected before anything is allocated for it.
    if (size == 0 || size > maxHeifExifSize)
        return {};
    // The buffer is left uninitialised because heif_image_handle_get_metadata writes all size
    // bytes into it.
    QByteArray item(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle.get(), id, item.data()).code != heif_error_Ok)
        return {};
    return item;
}

// The TIFF structure inside a HEIF Exif item: after a 4-byte offset to the TIFF header, and
// possibly an "Exif\0\0" marker that some writers leave in front of it.
QByteArrayView tiffOfHeifExif(const QByteArray &item)
{
    if (item.size() < 4)
        return {};
    // The offset is a big-endian 32-bit number. For offset 0 followed by "Exif\0\0" and then the
    // TIFF bytes, the slice starts at 4, the marker is stripped, and TIFF begins at byte 10.
    const quint32 offset = (quint32(uchar(item[0])) << 24) | (quint32(uchar(item[1])) << 16)
                           | (quint32(uchar(item[2])) << 8) | quint32(uchar(item[3]));
    // Comparing with size minus 4 keeps 4 plus offset inside the item; an offset of exactly size
    // minus 4 gives an empty view.
    if (offset > quint32(item.size() - 4))
        return {};
    QByteArrayView tiff = QByteArrayView(item).sliced(4 + qsizetype(offset));
    if (tiff.startsWith(QByteArrayView("Exif\0\0", 6)))
        tiff = tiff.sliced(6);
    return tiff;
}

void takeHeifExif(const QByteArray &path, EmbeddedDate &date)
{
    const QByteArray item = heifExifItem(path);
    const QByteArrayView tiff = tiffOfHeifExif(item);
    // Eight bytes is the smallest TIFF header: byte order, magic number and first IFD offset.
    if (tiff.size() < 8)
        return;
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(tiff.data()), uint32_t(tiff.size()));
    takeExif(exif, date);
}

bool isHeifFamily(const Exiv2::Image &image)
{
    return image.imageType() == Exiv2::ImageType::bmff;
}

// Takes the dates of an opened image; path, when given, is the file's for the HEIF fallback.
void readImage(const Exiv2::Image::AutoPtr &image, const QByteArray &path, EmbeddedDate &date)
{
    // path is empty on the in-memory route, so that route never uses the libheif fallback.
    const bool heif = !path.isEmpty() && isHeifFamily(*image);
    // For a HEIF file a libexiv2 failure is swallowed so that libheif can still try; any other
    // file's failure goes up to the public entry's catch.
    try {
        image->readMetadata();
    } catch (const Exiv2::AnyError &) {
        if (!heif)
            throw;
    }
    takeExif(image->exifData(), date);
    // The model may still be empty at this point and can be filled from the HEIF Exif too.
    if (!date.taken && heif)
        takeHeifExif(path, date);
    // XMP comes last, so it only fills what the Exif left empty.
    takeXmp(image->xmpData(), NameSource::XmpInFile, date);
}

} // namespace

EmbeddedDate readPictureDate(const QByteArray &path)
{
    initExiv2();
    EmbeddedDate date;
    try {
        // An unreadable or unknown file makes ImageFactory::open throw; the catch below returns
        // the date as filled so far.
        readImage(Exiv2::ImageFactory::open(path.toStdString()), path, date);
    } catch (const Exiv2::AnyError &) {
    } catch (const std::exception &) {
    }
    return date;
}

EmbeddedDate readPictureDateInMemory(QByteArrayView bytes)
{
    initExiv2();
    EmbeddedDate date;
    try {
        readImage(Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.data()), long(bytes.size())),
                  {}, date);
    } catch (const Exiv2::AnyError &) {
    } catch (const std::exception &) {
    }
    return date;
}

EmbeddedDate readHeifExifDate(const QByteArray &path)
{
    initExiv2();
    EmbeddedDate date;
    try {
        // Goes straight to libheif's Exif item and skips libexiv2's own reading of the file.
        takeHeifExif(path, date);
    } catch (const Exiv2::AnyError &) {
    } catch (const std::exception &) {
    }
    return date;
}

EmbeddedDate readSidecarDate(const QByteArray &path)
{
    initExiv2();
    EmbeddedDate date;
    try {
        // Only the sidecar's XMP is read, and any date found is marked as coming from a sidecar.
        const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        takeXmp(image->xmpData(), NameSource::XmpSidecar, date);
    } catch (const Exiv2::AnyError &) {
    } catch (const std::exception &) {
    }
    return date;
}

} // namespace zorvane
