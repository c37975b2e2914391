#pragma once

#include <QByteArray>
#include <QString>

// Small rules for texts that every stage shares: typed input trimmed, escapes read, lines written.
namespace zorvane {

// The text without leading and trailing characters of code 0 to 32 (blanks and control characters).
QString trimControls(const QString &text);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int hexDigitValue(char c);

// A text's lines, each ended by CR LF, in UTF-8; an empty text gives nothing.
QByteArray toCrLfLines(const QString &text);

} // namespace zorvane
