#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zorvane {

// The folder dialog: a folder, a file type and whether sub-folders are searched. It only gathers
// these; the scan runs after it closed with OK.
class TfrmDir : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmDir(QWidget *parent = nullptr);

    // The folder to scan, as bytes: the browsed folder, or the text as typed over it.
    QByteArray folder() const;
    QString mask() const;
    bool includeSubFolders() const;

    QLineEdit *ledtDir;
    QToolButton *SpeedButton1;
    QPushButton *bbtnOk;
    QPushButton *BitBtn2;
    QComboBox *fcbFilt;
    QLineEdit *ledtUser;
    QToolButton *sbtAddEx;
    QCheckBox *ckbSubDir;

    void SpeedButton1Click();
    void sbtAddExClick();

private:
    void setFilterText(const QString &filterText);
    void buildLayout();
    void updateOk();

    QString m_filterText;
    bool m_browsed = false;
    QByteArray m_browsedFolder;
};

} // namespace zorvane
