#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

// How names, which are bytes, are shown to the user. Cells keep their bytes; only what is shown
// changes. Views (the grid, the picker, the folder tree) show names as they are; every text a name is
// written into (the failure list and its file, messages, the command line's output, list files, the
// folder field) holds its exact form, which names exactly one file and reads back to its bytes.
namespace zorvane {

// Where a shown text holds escapes: the start and length of each, in UTF-16 units, in order.
struct EscapeSpan {
    qsizetype start;
    qsizetype length;
    bool operator==(const EscapeSpan &) const = default;
};
using EscapeSpans = QList<EscapeSpan>;

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);

// The name as text: UTF-8 decoded; control characters written as visible escapes ("\n", "\t", "\r",
// others "\xHH"); every byte that is not part of a well-formed UTF-8 sequence written "\xHH".
// With escapes, where the escapes were written.
QString displayText(QByteArrayView bytes, EscapeSpans *escapes = nullptr);

// For bytes that are not valid UTF-8 but decode cleanly as GB18030 (GBK names from archives made
// on Windows): that reading, with control characters escaped as displayText does. Nothing for
// valid UTF-8 or for bytes that are not clean GB18030 either.
std::optional<QString> gbkReading(QByteArrayView bytes, EscapeSpans *escapes = nullptr);

// The exact form of a name: valid UTF-8 as text, with a backslash written "\\", line feed, tab and
// carriage return "\n" "\t" "\r", other control characters "\xHH", C1 controls and the line and
// paragraph separators "\uHHHH"; in a name that is not valid UTF-8 as a whole, every byte from 0x80
// up is written "\xHH" as well. Different bytes never give the same text.
QString exactName(QByteArrayView bytes);
// Appends exactName(bytes) to out in UTF-8; a name with nothing to escape is copied as it is.
void appendExactName(QByteArray &out, QByteArrayView bytes);

// The bytes a text in the exact form stands for; nothing for a malformed escape. Text outside the
// escapes stands for its own UTF-8 bytes, so a mixed form ("\xd5\xd5Ƭ") reads too.
std::optional<QByteArray> nameFromExactForm(QByteArrayView utf8Text);
std::optional<QByteArray> nameFromExactForm(const QString &text);

// The words a tool-tip adds under the exact form of a name shown by its GBK reading.
QString gbkReadingNote();

} // namespace zorvane
