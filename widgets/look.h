#pragma once

#include <QFont>

namespace zorvane {

// The window font: a CJK font at 12 pixels, so Chinese texts draw on any desktop.
QFont windowFont();
// The font of the grid's data cells: the desktop's sans-serif at 11 pixels.
QFont gridFont();

} // namespace zorvane
