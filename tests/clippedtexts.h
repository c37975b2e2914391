#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace zorvane::test {

// The captions of a window's labels and buttons that its layout cuts: narrower than their text (a
// label that wraps: lower than its lines), reaching out of their parent, or covering the field a
// label names. A rich text label is measured by the text it shows, a caption of several lines by
// its widest.
inline QStringList clippedTexts(const QWidget *window)
{
    QStringList clipped;
    const auto check = [&clipped](const QWidget *widget, const QString &caption) {
        if (caption.isEmpty() || !widget->isVisibleTo(widget->window()))
            return;
        const auto *label = qobject_cast<const QLabel *>(widget);
        QString text = caption;
        if (label && Qt::mightBeRichText(caption)) {
            QTextDocument shown;
            shown.setHtml(caption);
            text = shown.toPlainText();
        }
        int widest = 0;
        for (const QString &line : text.split(u'\n'))
            widest = std::max(widest, widget->fontMetrics().horizontalAdvance(line));
        const bool narrow = label && label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                                        : widest > widget->width();
        const bool outside = !widget->parentWidget()->rect().contains(widget->geometry());
        if (narrow || outside)
            clipped.append(text);
    };
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        check(label, label->text());
        if (label->buddy() && label->buddy()->parentWidget() == label->parentWidget()
            && label->geometry().intersects(label->buddy()->geometry()))
            clipped.append(label->text());
    }
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
        check(button, button->text());
    return clipped;
}

// Sets the application's font to the window font at another pixel size for as long as it lives.
class LargerFont
{
public:
    explicit LargerFont(int pixelSize)
        : m_before(QApplication::font())
    {
        QFont font = m_before;
        font.setPixelSize(pixelSize);
        QApplication::setFont(font);
    }
    ~LargerFont() { QApplication::setFont(m_before); }

private:
    QFont m_before;
};

} // namespace zorvane::test
