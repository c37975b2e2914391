/*
 * Builds the folder chooser: a title label, a header-less single-selection tree over a
 * FolderTreeModel rooted at "/", and OK and Cancel buttons. The OK button is enabled only while
 * chosenFolder() gives a non-empty path, and every selection change rechecks this through
 * updateOk. openHomeFolder opens the tree down to the home folder and scrolls there without
 * selecting anything, so the dialog starts with OK disabled. BrowseFolder runs the chooser modally
 * and returns the path only when the dialog is accepted with a folder selected.
 */
#include "browseFolder.h"

#include "gather/foldertreemodel.h"
#include "look.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace zorvane {

FolderChooser::FolderChooser(QWidget *parent, const QString &title)
    : QDialog(parent)
    , model(new FolderTreeModel("/", this))
{
    setWindowTitle(QStringLiteral("浏览文件夹"));
    auto *layout = new QVBoxLayout(this);
    lbTitle = new QLabel(title, this);
    lbTitle->setWordWrap(true);
    layout->addWidget(lbTitle);

    tvFolders = new QTreeView(this);
    tvFolders->setModel(model);
    tvFolders->setHeaderHidden(true);
    tvFolders->setUniformRowHeights(true);
    tvFolders->setSelectionMode(QAbstractItemView::SingleSelection);
    tvFolders->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tvFolders->header()->setStretchLastSection(false);
    layout->addWidget(tvFolders, 1);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tvFolders->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FolderChooser::updateOk);

    resize(scaledPixels(320), scaledPixels(400));
    openHomeFolder();
    updateOk();
}

// Shows the home folder's place in the tree with its sub-folders, without choosing it: the user
// confirms a folder only by picking it.
void FolderChooser::openHomeFolder()
{
    // QFile::encodeName turns the home path into local 8-bit bytes, the form in which the model
    // looks up paths.
    const QModelIndex home = model->indexForPath(QFile::encodeName(QDir::homePath()));
    // Expands home itself and then each ancestor up to the root, so the home folder's sub-folders
    // show and every level above it is open.
    for (QModelIndex at = home; at.isValid(); at = at.parent())
        tvFolders->expand(at);
    tvFolders->scrollTo(home, QAbstractItemView::PositionAtTop);
}

QByteArray FolderChooser::chosenFolder() const
{
    const QModelIndexList chosen = tvFolders->selectionModel()->selectedRows();
    // Single selection leaves at most one selected row, so the first row is the chosen one.
    return chosen.isEmpty() ? QByteArray() : model->pathOf(chosen.constFirst());
}

void FolderChooser::updateOk()
{
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!chosenFolder().isEmpty());
}

std::optional<QByteArray> BrowseFolder(QWidget *parent, const QString &title)
{
    FolderChooser chooser(parent, title);
    // Repeats the OK button's rule, so an accept with nothing chosen still returns nothing.
    if (chooser.exec() != QDialog::Accepted || chooser.chosenFolder().isEmpty())
        return std::nullopt;
    return chooser.chosenFolder();
}

} // namespace zorvane
