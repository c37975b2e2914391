/*
 * Builds and shows the standard error box.
 */
#include "errorbox.h"

#include <QMessageBox>

namespace zorvane {

QString applicationTitle()
{
    return QStringLiteral("Zorvane");
}

QString errorBoxText(const QString &message)
{
    // "Failed" gains a period; "Done." and "Stop!" stay as they are, since neither '.' nor '!'
    // sorts after '.'.
    if (!message.isEmpty() && message.back() > u'.')
        return message + u'.';
    return message;
}

void showErrorBox(QWidget *parent, const QString &message)
{
    QMessageBox::critical(parent, applicationTitle(), errorBoxText(message));
}

} // namespace zorvane
