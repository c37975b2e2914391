#include "picturepreview.h"

#include "gather/regularfile.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <cmath>

#include <unistd.h>

namespace zorvane {

namespace {

// Opens a regular file by its bytes (a QString path cannot name a file whose name is not UTF-8);
// a named pipe or a device is never opened.
bool openRegularFile(const QByteArray &path, QFile &file)
{
    RegularFile opened(path);
    if (!opened.isOpen())
        return false;
    const int handle = opened.takeHandle();
    if (file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(handle);
    return false;
}

// The size of the picture as shown, after the turn its orientation asks for.
QSize uprightSize(const QImageReader &reader)
{
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

// Decodes the picture, at the upright target size where the format can do that itself (a JPEG is
// then decoded at a fraction of its size, far faster) and the picture has to shrink; other
// pictures are decoded whole.
QImage decode(QImageReader &reader, QSize upright, QSize uprightTarget)
{
    const bool shrinking = !uprightTarget.isEmpty() && uprightTarget.width() < upright.width();
    if (shrinking && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // The decoder scales before the orientation turns the picture.
        QSize target = uprightTarget;
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            target.transpose();
        reader.setScaledSize(target);
    }
    return reader.read();
}

// The picture's place in the frame.
QRect placeIn(QSize frame, QSize picture)
{
    QRect place(QPoint(0, 0), picture);
    FitRect(QRect(QPoint(0, 0), frame), place, false);
    return place;
}

} // namespace

PicturePreview renderPicturePreview(const QByteArray &path, QSize frame)
{
    QFile file;
    if (!openRegularFile(path, file))
        return {};
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setQuality(0); // the fast decoding path: the preview is a thumbnail

    QSize size = uprightSize(reader);
    QRect place = placeIn(frame, size);
    const QImage picture = decode(reader, size, place.size());
    file.close();
    if (picture.isNull())
        return {};
    if (!size.isValid()) {
        // The header did not tell the size, so the whole picture was decoded.
        size = picture.size();
        place = placeIn(frame, size);
    }

    QImage image(frame, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // No smoothing: the cheapest scaling. Transparent parts blend over the white.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(place, picture);
    painter.end();
    return {size, image};
}

namespace {

// Nearest integer, an exact half to the even one (2.5 -> 2, 13.5 -> 14), whatever the floating-point
// rounding mode is set to.
int roundHalfToEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction < 0.5)
        return int(below);
    if (fraction > 0.5)
        return int(below) + 1;
    return std::fmod(below, 2.0) == 0.0 ? int(below) : int(below) + 1;
}

} // namespace

double FitRect(const QRect &frame, QRect &picture, bool cover)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 0.0; // nothing to scale; a ratio would divide by zero
    const double sx = double(frame.width()) / picture.width();
    const double sy = double(frame.height()) / picture.height();
    const double s = cover ? (sx > sy ? sx : sy) : (sx >= sy ? sy : sx);
    const int width = roundHalfToEven(picture.width() * s);
    const int height = roundHalfToEven(picture.height() * s);
    picture.setRect(roundHalfToEven((frame.width() - width) / 2.0),
                    roundHalfToEven((frame.height() - height) / 2.0), width, height);
    return s;
}

} // namespace zorvane
