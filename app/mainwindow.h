#pragma once

#include "apply/renameengine.h"
#include "apply/undo.h"
#include "gather/openpaths.h"
#include "naming/datenaming.h"
#include "longwork.h"
#include "naming/rules/rulestack.h"
#include "workbook/workbookwriter.h"

#include <QMainWindow>

#include <optional>

class QAction;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace zorvane {

class FileGridView;
class FileTableModel;

// The main window: the file list, its commands, the failure list, the preview frame, the progress
// bar and the status line. Each command hands its work to core.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget *parent = nullptr);

    FileTableModel *model() const { return m_model; }
    // Long work of the commands, on a worker thread with its progress and "取消".
    LongWork *work() const { return m_work; }

    FileGridView *advGrid = nullptr;
    QPlainTextEdit *memFile;
    QPushButton *bbtnSaveFiles;
    QPushButton *bbtnClearList;
    QFrame *Panel4;
    QLabel *ImgView;
    QPlainTextEdit *Memo1;
    QProgressBar *pb;
    QLabel *sbInfo;

    QAction *actOpenDir;
    QAction *actOpenFile;
    QAction *actSaveToExcel;
    QAction *actExit;
    QAction *actExcel;
    QAction *actBH;
    QAction *actDateName;
    QAction *actUtf8;
    QAction *actRules;
    QAction *actCheck;
    QAction *actCheckSaveto;
    QAction *actRename;
    QAction *actSaveto;
    QAction *actClearResult;
    QAction *actUndo;
    QAction *actOrdered; // checked: renames run in an order in which chains and swaps succeed
    QAction *actCompanions; // checked: checks and runs move each file's companion files along (remembered)
    QAction *actAbout;

    void actOpenDirExecute();
    void actSaveToExcelExecute();
    // The correspondence table: new names looked up by old name in a sheet the dialog chose.
    void actExcelExecute();
    void actOpenFileExecute();
    void actBHExecute();
    // New names from the dates the photos and videos were taken, read on a worker thread.
    void actDateNameExecute();
    // New names from names left in GBK bytes by archives made on Windows (or from the archive itself).
    void actUtf8Execute();
    // New names from the stack of rename rules, previewed in the grid while the dialog is open.
    void actRulesExecute();
    // Shows in the result column what "换名" would meet in each row, changing nothing on the disk.
    void actCheckExecute();
    // The same for "改名另存" into a folder the user picks.
    void actCheckSavetoExecute();
    void actRenameExecute();
    void actSavetoExecute();
    // After every sort by a header click: column 1 reads 1, 2, ... again.
    void advGridClickSort(int ACol);
    void actClearResultExecute();
    // Asks before it undoes the last run, naming it; asks again when the journal changed meanwhile.
    void actUndoExecute();
    // At start: a run that did not finish (the program was killed) is tidied up and offered for undo.
    // True when the user chose to undo it.
    bool offerUndoOfUnfinishedRun();
    // An undo made elsewhere (another window, the batch mode): the list follows it when it holds
    // the rows of this window's own run, and is marked out of date when it names files of that run.
    void followJournal();
    void actExitExecute();
    void actAboutExecute();
    void bbtnSaveFilesClick();
    void bbtnClearListClick();

    // Shows the picture file at path in the preview frame, scaled to fit; a file that cannot be
    // decoded leaves the frame's caption showing. Does not look at the extension.
    void viewPic(const QByteArray &path);
    // The grid's current row moved: the preview follows the new row's file, or hides when it is
    // not a picture (the last picture stays in the hidden frame until the next one replaces it).
    void advGridRowChanging(int oldRow, int newRow);

    // Writes the whole list to a workbook of the format at path under the busy convention; a
    // failure is shown in the standard error box. The list and the status line stay as they are.
    void saveListToWorkbook(const QByteArray &path, workbook::WorkbookFormat format);
    // Loads folders (every file in them) and files given from outside, in the order given, replacing
    // the list; paths that name nothing are reported in the error box once the window shows.
    void loadPaths(const QList<QByteArray> &paths);

    // The window's size and position and the grid's column widths from the last run, where there was one.
    void restoreSettings();

    // Writes the failure list to a file, lines ended by CR LF; shows the error box when the file
    // cannot be written.
    void saveFailureList(const QString &fileName);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void saveSettings() const;
    void createActions();
    void createMenus();
    void createToolBar();
    QWidget *createListPanel();
    QWidget *createSidePanel();
    // Runs the new names over the list under the busy convention, in rename mode or copying into
    // targetFolder; an error that cuts the run short is shown in the standard error box.
    // A run goes without a journal only when the user agrees to it.
    void applyNewNames(ApplyMode mode, const QByteArray &targetFolder);
    void runApplyNewNames(ApplyMode mode, const QByteArray &targetFolder, JournalWriter *journal);
    bool confirmRunWithoutJournal(const QString &reason);
    void updateUndoAction();
    // Undoes the run asked about; false when the journal holds another run by now.
    bool undoAsked(const RunSummary &run);
    void showCheck(ApplyMode mode, const QByteArray &targetFolder);
    // New names from the dates read (one per row) on the worker, and the rows sorted by them when the
    // options say so; a cancelled naming leaves the list as it was.
    void nameByDateInBackground(const std::vector<DateReading> &readings, const DateNamingOptions &options);
    // The target folder of a copy, asked with the folder browser; nothing when the user cancels.
    std::optional<QByteArray> askCopyFolder();

    // A new list made on the worker (the paths gathered, then a table filled, knowing the folders it
    // was loaded from) replaces the list in one step; a cancelled load leaves the list as it was. Returns whether it loaded.
    bool loadInBackground(const std::function<GatheredPaths(LongWork::Control &)> &gather);
    // change runs on the worker over a copy of the list, which then replaces the list, cells of the
    // columns first..last announced as changed. A cancelled change is dropped unless keepCancelled;
    // a change that throws is kept as far as it went. Returns whether it ran to its end.
    bool changeInBackground(const QString &what, int first, int last,
                            const std::function<void(FileTable &, LongWork::Control &)> &change,
                            bool keepCancelled = false, bool cancellable = true);

    FileTableModel *m_model;
    LongWork *m_work = nullptr;
    quint64 m_ownRunId = 0;      // the journal of this window's last run
    quint64 m_followedUndo = 0;  // the run whose undo the list has followed
    std::optional<FileStamp> m_journalSeen;
    rules::RuleStack m_ruleStack; // the rules dialog's last stack, offered again
};

} // namespace zorvane
