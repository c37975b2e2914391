#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

namespace zorvane {

// What a preview frame shows for a picture file.
struct PicturePreview {
    // The picture's width and height in pixels, upright; 0 x 0 when the file cannot be decoded.
    QSize pictureSize;
    // A white image of exactly the frame's size with the whole picture scaled into the place
    // FitRect gives it; null when the file cannot be decoded.
    QImage image;
};

// Decodes the file at path (bytes as the file system holds them) and draws it for a frame of the
// given size. The format is told by the content, never by the name; a photo turned by its EXIF
// orientation is shown upright. Only regular files are read, and the file is closed again before
// the call returns.
PicturePreview renderPicturePreview(const QByteArray &path, QSize frame);

// Places picture, a (0, 0, width, height) rectangle, in a frame of frame's width and height, in the
// frame's own coordinates: scaled by the smaller of the two axis ratios so that it fits (with cover,
// by the larger, so that it covers the frame and sticks out on one axis), then centred. Sizes and
// offsets are rounded to the nearest integer, exact halves to the even one. A picture smaller than
// the frame is enlarged. Returns the scale; an empty picture is left as it is and gives 0.
double FitRect(const QRect &frame, QRect &picture, bool cover);

} // namespace zorvane
