#pragma once

#include <QByteArray>
#include <QImage>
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

} // namespace zorvane
