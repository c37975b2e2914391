#pragma once

#include <QMainWindow>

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

    FileGridView *advGrid;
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
    QAction *actRename;
    QAction *actSaveto;
    QAction *actClearResult;
    QAction *actAbout;

    void actOpenDirExecute();
    // After every sort by a header click: column 1 reads 1, 2, ... again.
    void advGridClickSort(int ACol);
    void actClearResultExecute();
    void actExitExecute();
    void actAboutExecute();
    void bbtnSaveFilesClick();
    void bbtnClearListClick();

    // Writes the failure list to a file, lines ended by CR LF; shows the error box when the file
    // cannot be written.
    void saveFailureList(const QString &fileName);

private:
    void createActions();
    void createMenus();
    void createToolBar();
    QWidget *createListPanel();
    QWidget *createSidePanel();

    FileTableModel *m_model;
};

} // namespace zorvane
