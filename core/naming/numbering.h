#pragma once

#include "list/filetable.h"

#include <QString>
#include <optional>
#include <vector>

namespace zorvane {

// A start number as the user typed it: its value and the width the names are padded to.
struct StartNumber {
    qint32 value = 0;
    int width = 0; // the trimmed text's length, signs, "$"/"0x" and leading zeros included
};

// Reads a start number. Its text, without blanks and control characters at either end, must be in
// full either decimal (an optional sign, digits, a value within 32 bits) or hexadecimal ("$", "x",
// "X", "0x" or "0X", then at most 8 significant digits; 80000000 and above read as negative).
// Anything else gives nothing.
std::optional<StartNumber> parseStartNumber(const QString &text);

// Writes prefix + number into the new-name column of the rows first..last (0-based, either order:
// the numbering always runs downwards from the smaller row). The prefix is trimmed like the start
// number. The number starts at start.value and grows by step per row; its decimal text gets "0"s in
// front, before any minus sign, up to start.width characters. It runs in 64 bits, so a run past
// 2147483647 keeps counting up. Rows outside the table are skipped; no other cell changes. With
// groups (a group number per row, as stemGroups gives them), the rows of one group take one number,
// the number of the group's first row in the range (a listed whole-name sidecar keeps its file's
// extension after it: groupTail).
void numberRows(FileTable &table, const QString &prefix, StartNumber start, int step, int first,
                int last, const std::vector<int> *groups = nullptr);

} // namespace zorvane
