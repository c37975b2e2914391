#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// How names, which are bytes, are shown to the user. Cells keep their bytes; only what is shown
// changes. Every place that shows a name (grid, failure list, messages, command line) goes through
// these, so one file always reads the same and two different files never read alike.
namespace zorvane {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);

// The name as text: UTF-8 decoded; control characters written as visible escapes ("\n", "\t", "\r",
// others "\xHH"); every byte that is not part of a well-formed UTF-8 sequence written "\xHH".
QString displayText(QByteArrayView bytes);

// For bytes that are not valid UTF-8 but decode cleanly as GB18030 (GBK names from archives made
// on Windows): that reading, with control characters escaped as displayText does. Nothing for
// valid UTF-8 or for bytes that are not clean GB18030 either.
std::optional<QString> gbkReading(QByteArrayView bytes);

// Every byte outside printable ASCII written "\xHH", the rest as is: the exact bytes, for a tool-tip.
QString escapedBytes(QByteArrayView bytes);

// The words a tool-tip adds under the exact bytes of a name shown by its GBK reading.
QString gbkReadingNote();

} // namespace zorvane
