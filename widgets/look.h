#pragma once

#include <QFont>

namespace zorvane {

// The window was laid out for fonts of 12 pixels. A desktop whose font is larger (a user who chose
// 14 or 16 pt) makes every font and every size laid out for the font larger by as much; a smaller
// desktop font keeps the design sizes.

// How much larger than 12 pixels the application's font is, at least 1. Before the window font is
// set, the application's font is the desktop's.
double fontScale();
// Pixels at design, grown by fontScale().
int scaledPixels(int designPixels);
// The window font: a CJK font at 12 pixels (or the larger desktop size), so Chinese texts draw on any
// desktop.
QFont windowFont();
// The font of the grid's data cells: the desktop's sans-serif at 11 pixels, grown as the window font.
QFont gridFont();

} // namespace zorvane
