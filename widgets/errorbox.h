#pragma once

#include <QString>

class QWidget;

namespace zorvane {

// The application's title, the caption of its standard error box.
QString applicationTitle();

// An error text as the standard error box shows it: a "." added when its last character sorts
// after ".".
QString errorBoxText(const QString &message);

// Shows the application's standard error box: the message, the error icon, one OK button.
void showErrorBox(QWidget *parent, const QString &message);

} // namespace zorvane
