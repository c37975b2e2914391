/*
 * Derives a scale of at least 1 from the application font's pixel size against the 12-pixel
 * design, and builds the window and grid fonts at scaled sizes.
 */
#include "look.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zorvane {

namespace {

const int designFontPixels = 12;

} // namespace

double fontScale()
{
    const int pixels = QFontInfo(QGuiApplication::font()).pixelSize();
    return std::max(1.0, double(pixels) / designFontPixels);
}

int scaledPixels(int designPixels)
{
    // With a 16-pixel application font the scale is 4/3, so 11 design pixels become lround(14.67)
    // = 15.
    return int(std::lround(designPixels * fontScale()));
}

QFont windowFont()
{
    QFont font(QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(scaledPixels(designFontPixels));
    return font;
}

QFont gridFont()
{
    QFont font(QStringList{QStringLiteral("Sans Serif"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(scaledPixels(11));
    return font;
}

} // namespace zorvane
