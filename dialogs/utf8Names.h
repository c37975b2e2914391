#pragma once

#include <QByteArray>
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zorvane {

// The dialog of "名称转为UTF-8": whether the folders are converted too, and the original ZIP archive
// the files came from, if the user has it. It only gathers these; the conversion runs after OK.
class TfrmUtf8 : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmUtf8(QWidget *parent = nullptr);

    // The archive's path as typed or chosen; empty when none was given.
    QByteArray zipPath() const;
    // "包括目录": the folders below the loaded folder are converted too.
    bool includeFolders() const;

    QCheckBox *ckbFolders;
    QLineEdit *ledtZip;
    QToolButton *sbtZip;
    QPushButton *bbtnOk;
    QPushButton *bbtnCancel;

    void sbtZipClick();

private:
    void buildLayout();
};

} // namespace zorvane
