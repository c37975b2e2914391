#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace zorvane {

// Asks for a folder with Qt's folder chooser, the title above it. Gives the chosen folder ending
// with '/', or nothing when the user cancels.
std::optional<QString> BrowseFolder(QWidget *parent, const QString &title);

} // namespace zorvane
