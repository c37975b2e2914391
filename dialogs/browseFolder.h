#pragma once

#include <QByteArray>
#include <QDialog>
#include <optional>

class QDialogButtonBox;
class QLabel;
class QTreeView;

namespace zorvane {

class FolderTreeModel;

// The folder browser: a tree of the whole file system, read byte-exactly so that a folder whose
// name is not UTF-8 can be chosen. Starts with nothing chosen and the home folder's tree open.
class FolderChooser : public QDialog
{
    Q_OBJECT

public:
    FolderChooser(QWidget *parent, const QString &title);

    // The chosen folder, ending with '/'; empty while none is chosen.
    QByteArray chosenFolder() const;

    QLabel *lbTitle;
    QTreeView *tvFolders;
    QDialogButtonBox *buttons;
    FolderTreeModel *model;

private:
    void openHomeFolder();
    void updateOk();
};

// Asks for a folder, the title shown above the tree. Gives the chosen folder's bytes ending with
// '/', or nothing when the user cancels.
std::optional<QByteArray> BrowseFolder(QWidget *parent, const QString &title);

} // namespace zorvane
