#pragma once

#include "naming/correspondence.h"
#include "workbook/workbook.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace zorvane {

// The correspondence-table dialog: a workbook, one of its sheets, the sheet's old-name and new-name
// columns, and how names compare. It holds the workbook open and the chosen sheet read until it is
// destroyed; the lookup runs on that sheet after the dialog closed with OK.
class TfrmLinkExcel : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLinkExcel(QWidget *parent = nullptr);
    ~TfrmLinkExcel() override;

    // The sheet read when it was picked, and the two chosen columns (indexes into it); valid after OK.
    const workbook::Sheet &sheet() const { return m_sheet; }
    int oldNameColumn() const;
    int newNameColumn() const;
    LookupOptions options() const;

    QPushButton *bbtnGetFile;
    QComboBox *cbSheet;
    QComboBox *cbOldName;
    QComboBox *cbNewName;
    QCheckBox *ckbIgnoreCase;
    QCheckBox *ckbTrimBlanks;
    QCheckBox *ckbKeyWithExtension;
    QCheckBox *ckbWellNames;
    QPushButton *bbtnOk;
    QPushButton *BitBtn3;
    QStatusBar *StatusBar1;
    QProgressBar *pbRead; // in the status bar, for the long reads of a workbook

    // Runs a read of the workbook, which may take long: read is to be called with what it reports
    // its progress to and looks at to stop. Returns false when the read was cancelled. The window
    // that opens the dialog sets one that runs the read off its thread with progress and 取消; by
    // default the read runs right here.
    using ReadRunner = std::function<bool(const QString &what, const std::function<void(const workbook::ReadProgress &)> &read)>;
    void setReadRunner(ReadRunner runner) { m_readRunner = std::move(runner); }

    // Asks for a workbook and opens it; cancelling the file dialog changes nothing.
    void bbtnGetFileClick();
    // Opens the workbook at path and lists its sheets, none picked; a workbook that cannot be read
    // is shown in the error box and leaves no workbook open.
    void openWorkbookFile(const QString &path);
    // Reads the sheet at index and lists its columns, none picked; a sheet that cannot be read or
    // holds no data is shown in the error box and leaves the column lists empty.
    void cbSheetChange(int index);
    void cbOldNameChange();
    void cbNewNameChange();

    void accept() override;

private:
    void buildLayout();
    QWidget *createChoicePanel();
    QWidget *createButtonStrip();
    // Empties both column lists, forgets the sheet read, disables OK.
    void clearColumns();
    // OK: both columns chosen and different.
    void updateOk();
    void loadOptions();
    void saveOptions() const;

    // Runs read through the read runner; false when it was cancelled.
    bool runRead(const QString &what, const std::function<void(const workbook::ReadProgress &)> &read);

    ReadRunner m_readRunner;
    QString m_path;
    std::unique_ptr<workbook::WorkbookReader> m_workbook;
    workbook::Sheet m_sheet;
};

} // namespace zorvane
