#pragma once

#include "gather/volumes.h"
#include "list/filetable.h"

#include <QByteArray>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace zorvane {

class PickerFileModel;

// The file picker: files picked by hand from one folder, with the volume, folder and file lists
// following each other, a type filter and a preview of the clicked picture. The folder shown is
// the process's current folder, so the next opening starts where this one ended.
class TfrmLoadPic : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLoadPic(QWidget *parent = nullptr);

    // The folder the lists show, ending with '/'.
    QByteArray folder() const;
    // The paths of the selected files, in the order the file list shows them.
    PathList selectedPaths() const;
    PickerFileModel *fileModel() const { return m_files; }

    // Moves the lists to folder and makes it the process's current folder. A folder that cannot
    // be entered shows the error box, and the lists stay where they were; returns whether it moved.
    bool openFolder(const QByteArray &folder);

    QComboBox *dcbDirver;
    QListWidget *dlbFoldList;
    QListView *flbFileList;
    QCheckBox *ckbSelType;
    QComboBox *fcbFilt;
    QLineEdit *ledtUser;
    QToolButton *sbtAddEx;
    QFrame *Panel3;
    QLabel *ImgView;
    QLabel *lbInfo;
    QCheckBox *ckbViewPic;
    QToolButton *sbtAddAll;
    QPushButton *bbtnOk;
    QPushButton *bbtnCancel;
    QLabel *sbInfo;

    void AllowDoOK();
    void NotAllowDoOK();
    void flbFileListClick();
    void sbtAddAllClick();
    void ckbSelTypeClick();
    void fcbFiltChange();
    void dlbFoldListChange();
    void sbtAddExClick();
    // Draws the picture file into ImgView and writes its size into lbInfo; a file that cannot be
    // decoded reads 宽:0 高:0 and leaves the frame's caption showing.
    void viewPic(const QByteArray &path);

private:
    QWidget *createFolderColumn();
    QGroupBox *createFileColumn();
    QWidget *createPreviewColumn();
    void fillVolumes();
    void fillFolderList();
    void showVolumeOf(const QByteArray &folder);
    // The error box for a folder that cannot be entered or read, errno telling why.
    void showFolderError(const QByteArray &folder);
    void dcbDirverPick(int index);
    void dlbFoldListOpen(QListWidgetItem *item);
    void fcbFiltPick(int index);
    void setFilterText(const QString &filterText);
    // The file list follows a mask; whether it was read again.
    bool setFileMask(const QString &mask);
    void fileSelectionChanged();
    // The path of the item with the focus mark when it is selected, else empty.
    QByteArray clickedPath() const;

    PickerFileModel *m_files;
    QList<Volume> m_volumes;
    QString m_filterText;
    bool m_quietSelection = false; // a selection the program makes is no click
    bool m_clickPending = false;
};

} // namespace zorvane
