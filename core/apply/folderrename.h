#pragma once

#include "journal.h"
#include "list/filetable.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Folders renamed after the files of a rename run (FileTable::folderRenames): a folder's rename
// changes every path under it, so it waits until every file in it is done, and the deepest go first.
// Each is recorded in the run's journal before it is made; undo, going backwards, puts the folders
// back before the files in them.
namespace zorvane {

// Folder paths as the folder cells spell them, each ending with '/': (before, after).
using FolderMoves = QList<QPair<QByteArray, QByteArray>>;

class FolderPass
{
public:
    // renames: deepest first.
    explicit FolderPass(const QList<FolderRename> &renames);

    // The journal steps the pass may take: one per folder.
    int steps() const { return int(m_renames.size()); }

    // Renames the folders, level by level, never replacing an entry: a folder whose new name is
    // taken, or that cannot be renamed, stays and gets a failure line. A folder's journal step holds
    // its absolute paths and its identity as it is just before the rename. Throws std::runtime_error
    // when the journal cannot be written, before the next level of folders.
    void run(JournalWriter *journal);

    // The folders renamed, in their order.
    const FolderMoves &renamed() const { return m_renamed; }
    // "<folder>--><new folder> 原因:<reason>" for each folder that failed.
    const QStringList &failureLines() const { return m_failureLines; }

private:
    void renameLevel(qsizetype from, qsizetype to, JournalWriter *journal);

    QList<FolderRename> m_renames;
    FolderMoves m_renamed;
    QStringList m_failureLines;
};

// The list follows renamed folders: every folder cell at or under a renamed folder reads the new
// folder in its place. Moves in the order made.
void followFolderMoves(FileTable &table, const FolderMoves &moves);

// The list follows an undo (pairs (path during the run, path restored) as the journal names them,
// see UndoResult::renamedBack): pairs that name a folder the folder cells lie in move those cells
// back; pairs of files are passed over.
void followFolderUndo(FileTable &table, const QList<QPair<QByteArray, QByteArray>> &renamedBack);

// What the status line adds after a rename run with folders: ", 转换 N 个目录" and ", M 个目录失败".
QString folderRunSummary(const FolderPass &pass);

} // namespace zorvane
