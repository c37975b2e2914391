#include "look.h"

#include <QStringList>

namespace zorvane {

QFont windowFont()
{
    QFont font(QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(12);
    return font;
}

QFont gridFont()
{
    QFont font(QStringList{QStringLiteral("Sans Serif"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(11);
    return font;
}

} // namespace zorvane
