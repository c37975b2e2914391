/*
 * Scales a dialog laid out in pixels by the ratio of its font's pixel size to the design size. For
 * each child of a plain container, placedByLayout decides whether its whole geometry is scaled or
 * only its fixed width and height.
 */
#include "fontfit.h"

#include "look.h"

#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLayout>
#include <QWidget>

#include <cmath>

namespace zorvane {

namespace {

// Parts of a compound widget (a spin box's editor...) are placed by that widget itself.
bool isContainer(const QWidget *widget)
{
    const QMetaObject *kind = widget->metaObject();
    // Only dialogs and exact QWidget, QGroupBox and QFrame objects count; children of any other
    // widget are left to that widget.
    return widget->inherits("QDialog") || kind == &QWidget::staticMetaObject
           || kind == &QGroupBox::staticMetaObject || kind == &QFrame::staticMetaObject;
}

bool layoutHolds(const QLayout *layout, const QWidget *widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // The search recurses into nested layouts, so a widget in a box inside the parent's grid
        // still counts as laid out.
        if (item->widget() == widget || (item->layout() && layoutHolds(item->layout(), widget)))
            return true;
    }
    return false;
}

bool placedByLayout(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    return parent && parent->layout() && layoutHolds(parent->layout(), widget);
}

} // namespace

void fitLayoutToFont(QWidget *dialog, int designPixelSize)
{
    const double factor = double(QFontInfo(dialog->font()).pixelSize()) / designPixelSize;
    if (factor <= 1.0)
        return;
    // This rounds up: with a 15-pixel font the factor is 1.25, and a 10-pixel width becomes
    // ceil(12.5) = 13.
    const auto scaled = [factor](int pixels) { return int(std::ceil(pixels * factor)); };
    const auto scaleFixedSize = [&scaled](QWidget *widget) {
        // Only a fixed dimension (minimum equal to maximum) is scaled; otherwise the layout sizes
        // the widget.
        if (widget->minimumWidth() == widget->maximumWidth())
            widget->setFixedWidth(scaled(widget->minimumWidth()));
        if (widget->minimumHeight() == widget->maximumHeight())
            widget->setFixedHeight(scaled(widget->minimumHeight()));
    };
    for (QWidget *child : dialog->findChildren<QWidget *>()) {
        if (child->isWindow() || !isContainer(child->parentWidget()))
            continue;
        if (placedByLayout(child)) {
            scaleFixedSize(child);
        } else {
            const QRect r = child->geometry();
            child->setGeometry(scaled(r.x()), scaled(r.y()), scaled(r.width()), scaled(r.height()));
        }
    }
    // The size is read before the dialog's own fixed size is scaled, since setting a fixed width
    // or height also resizes it.
    const QSize size = dialog->size();
    scaleFixedSize(dialog);
    dialog->resize(scaled(size.width()), scaled(size.height()));
}

void fitToContentsAtDesign(QWidget *widget)
{
    const QSize hint = widget->sizeHint();
    const double scale = fontScale();
    // Dividing by the scale undoes the later growth: at scale 1.25, a 125-pixel hint becomes 100.
    widget->resize(int(std::ceil(hint.width() / scale)), int(std::ceil(hint.height() / scale)));
}

} // namespace zorvane
