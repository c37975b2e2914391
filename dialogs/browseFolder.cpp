#include "browseFolder.h"

#include "global.h"

#include <QFileDialog>

namespace zorvane {

std::optional<QString> BrowseFolder(QWidget *parent, const QString &title)
{
    QFileDialog chooser(parent, title);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return std::nullopt;
    return AddSlash(chooser.selectedFiles().constFirst());
}

} // namespace zorvane
