#pragma once

class QWidget;

namespace zorvane {

// Grows a dialog laid out in pixels for the window font (12 pixels) in step with a larger font in
// effect, so that no caption is cut or covered: every hand-placed child's geometry, every fixed
// width or height and the dialog's own size are scaled by how much larger the font is. The pixel
// sizes stay the minimum; at the design size nothing changes.
void fitLayoutToFont(QWidget *dialog, int designPixelSize = 12);

// Gives a hand-placed widget the size its contents need, in the pixels of the design (its size hint
// at the font in effect, shrunk by fontScale()), so that fitLayoutToFont grows it back in step with
// the rest.
void fitToContentsAtDesign(QWidget *widget);

} // namespace zorvane
