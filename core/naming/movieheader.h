#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace zorvane {

// Reads size bytes at offset into buffer; false when they are not all there.
using ReadAt = std::function<bool(qint64 offset, void *buffer, qint64 size)>;

// The creation time in the movie header ('moov' → 'mvhd') of an ISO base media file (MP4, MOV,
// 3GP) of fileSize bytes, in seconds since 1970 UTC. Nothing when the file does not start like such
// a movie, a box reaches past its parent or the file, the header is cut short, or it holds no time
// (0). Reads only box headers and the movie header, so a large movie costs a few small reads.
std::optional<qint64> movieCreationTime(const ReadAt &read, qint64 fileSize);

} // namespace zorvane
