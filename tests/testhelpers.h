#pragma once

#include "list/filetable.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <functional>

class QFileDialog;
class QWidget;

namespace zorvane {
class FolderChooser;
}

namespace zorvane::test {

// Creates a folder and the folders above it, as bytes (names that are not UTF-8 included).
void makeFolder(const QByteArray &path);

// Creates a file (and its folders) under root with the given content; the path is relative to root,
// as bytes, so names that are not valid UTF-8 can be made.
void writeFile(const QByteArray &root, const QByteArray &relativePath, const QByteArray &content = {});

// The content of a file, or a null array when it cannot be read.
QByteArray readFile(const QByteArray &path);

// The text in GB18030 bytes: a name as a Chinese Windows system writes it.
QByteArray gbk(const QString &text);

// True when the path names an existing entry (a dangling link included).
bool exists(const QByteArray &path);

// Runs action on the next modal dialog once it is shown; the dialog is whatever
// QApplication::activeModalWidget() is then.
void onNextModal(std::function<void(QWidget *)> action);

// Paths folder + name + ".jpg", one per old name.
PathList pathsOf(const QByteArrayList &oldNames, const QByteArray &folder = "/photos/");

// The texts of a column from the top row down.
QByteArrayList columnOf(const FileTable &table, int column);

// Confirms path in a file dialog: a folder in a folder chooser, a file name in the others.
void acceptFileDialog(QFileDialog *dialog, const QString &path);

// Picks folder (an absolute path, as bytes) in an open folder chooser by a click on it and confirms.
void chooseInFolderChooser(FolderChooser *chooser, const QByteArray &folder);

// Confirms folder in the next folder chooser, checking its title "选择照片存放位置".
void chooseInNextFolderChooser(const QByteArray &folder);

} // namespace zorvane::test

namespace zorvane::test {

// A temporary folder removed with everything in it, names that are not UTF-8 included (which
// QTemporaryDir cannot remove).
class TempTree
{
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    // The folder's path, without a trailing '/'.
    const QByteArray &path() const { return m_path; }

private:
    QByteArray m_path;
};

} // namespace zorvane::test

namespace zorvane::test {

// Every entry under root as "relative/path:content", folders as "relative/path/", sorted; names
// as bytes.
QByteArrayList treeContents(const QByteArray &root);

// The rows' outcomes as one letter each: '-' none, 'S' success, 'U' unchanged, 'F' failed (duplicate),
// 'R' failed (read-only), 'N' not run (the run was cancelled first).
QByteArray outcomeLetters(const FileTable &table);

// A list over root/<old name> for each "old name>new name" row, the new name without extension
// (the extension is the old name's).
FileTable listWithNewNames(const QByteArray &root, const QByteArrayList &rows);

// Creates root/<name> with its content for each "name:content".
void writeFiles(const QByteArray &root, const QByteArrayList &files);

} // namespace zorvane::test

namespace zorvane::test {

// True when something opened the entry at path while action ran (inotify sees every opening, also
// of a named pipe, without disturbing it).
bool openedDuring(const QByteArray &path, const std::function<void()> &action);

} // namespace zorvane::test

namespace zorvane::test {

// Takes away write permission from a file or folder, from root too (the immutable flag), and gives
// it back when destroyed.
class WriteProtection
{
public:
    explicit WriteProtection(const QByteArray &path);
    ~WriteProtection();
    WriteProtection(const WriteProtection &) = delete;
    WriteProtection &operator=(const WriteProtection &) = delete;

    // False where the file system keeps root from being refused (no immutable flag there).
    bool holds() const;

private:
    bool setImmutable(bool on);

    QByteArray m_path;
    unsigned m_mode = 0;
    bool m_immutable = false;
};

} // namespace zorvane::test

namespace zorvane {
struct ApplyResult;
enum class ApplyMode;
} // namespace zorvane

namespace zorvane::test {

// Runs command through the shell; its exit status as pclose gives it, and its output (standard
// output and error, trimmed) in output.
int shell(const QByteArray &command, QByteArray *output = nullptr);

// A run of the engine with a journal at the usual place, as the window makes one.
ApplyResult journalledRun(FileTable &table, ApplyMode mode, const QByteArray &copyFolder, bool ordered);

} // namespace zorvane::test
