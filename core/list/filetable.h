#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace zorvane {

// Columns of the file list. Column 0 carries the row indicator and no text.
enum Column : int {
    ColIndicator = 0,
    ColNumber = 1,
    ColOldName = 2,
    ColNewName = 3,
    ColExtension = 4,
    ColFolder = 5,
    ColResult = 6,
    ColumnCount = 7,
};

// The title the header row shows above a column (UTF-8); empty above column 0.
const char *columnTitle(int column);

// The outcome of one row of a rename or copy run, or what a check foresees for it; None is an empty
// result cell.
enum class RowOutcome : quint8 {
    None,
    Success,
    Unchanged,
    FailedDuplicate,
    FailedReadOnly,
    // Foreseen by a check: the row would be carried out, or what would stop it.
    Runnable,
    TargetExists,
    DuplicateTarget,
    OrderConflict,
    IllegalName,
    NameTooLong,
    SourceMissing,
    FolderNotWritable,
    ReplacesFile, // would be carried out, replacing a file that stands at the target
    // A run stopped by the user before it reached the row.
    NotRun,
    // Left by the UTF-8 repair of names: no certain reading, or a name an extraction damaged.
    NotGbk,
    NameDamaged,
    // Rows of one stem that would get new names of different stems, with companions moving along.
    CompanionNamesDiffer,
    // The same where the rows were named after dates taken that differ: different shots.
    CompanionDatesDiffer,
    // Left by the rename rules: the rules leave no name, the name is not UTF-8 text, or it holds
    // Chinese characters of more than one reading that a transliteration read one way.
    RuleResultEmpty,
    NameNotUtf8,
    Polyphone,
};

// The text a result cell shows for an outcome (UTF-8).
const QByteArray &resultText(RowOutcome outcome);
// The outcome whose text this is; nothing for a text no outcome shows. A text that adds
// companionsText() after the outcome's gives the outcome, and the number to companions.
std::optional<RowOutcome> outcomeFromText(QByteArrayView text, int *companions = nullptr);
// What a result cell adds after the outcome for the companion files a row carries: "(+N 个伴随文件)".
QByteArray companionsText(int companions);

// Where a row's new name came from, told in the new-name cell's tool-tip. Writing the new name any
// other way (typing, numbering, a lookup) makes it None again.
enum class NameSource : quint8 {
    None,
    ExifOriginal,     // Exif DateTimeOriginal
    ExifDigitized,    // Exif DateTimeDigitized
    XmpInFile,        // the file's own XMP
    XmpSidecar,       // a sidecar .xmp beside the file
    MovieHeader,      // the creation time of an MP4/MOV movie header
    ModificationTime, // the file's modification time
    NoDate,           // a date was looked for and none found
};

// The tool-tip text of a source (UTF-8); empty for None.
QString nameSourceText(NameSource source);

// An extension cell as the grid and exports show it: the extension, and where a row changes it, an
// arrow and the new one (".JPG → .jpg", ".txt → (无)" for one removed). After a rename the new
// extension is the file's own and shows alone.
QByteArray extensionShownText(const QByteArray &extension, const std::optional<QByteArray> &newExtension);

// Full file paths, a folder ending with '/' followed by a file name, as bytes.
using PathList = QList<QByteArray>;

// The parts of a path as the list shows them.
struct PathParts {
    QByteArray folder;    // up to and including the last '/'
    QByteArray oldName;   // the file name without its extension
    QByteArray extension; // from the file name's last '.', or empty
};

// Splits a path at its last '/' and its file name at the last '.'.
PathParts splitPath(const QByteArray &path);

// The extension of a path: from its last '.' to the end when no '/' follows that '.', else empty.
QByteArray extensionOf(const QByteArray &path);

// A folder on the list's paths that a rename run renames after its files: the folder as the folder
// cells spell it (ending with '/') and its new name (one name, no '/').
struct FolderRename {
    QByteArray folder;
    QByteArray newName;
    friend bool operator==(const FolderRename &, const FolderRename &) = default;
};

// The store of the file list: data rows of seven cells, addressed by (column, row).
// Data rows are counted from 0; the header row belongs to the view. Texts are bytes exactly as the
// file system holds them. Folders and extensions repeat across rows and are kept once each, so a
// row costs a small fixed record plus its old and new name.
class FileTable
{
public:
    // The design state: one empty, unnumbered data row.
    FileTable();

    int rowCount() const { return int(m_rows.size()); }

    // The text of a cell; column 1 is the row's number once the list is numbered, column 6 the
    // outcome's text.
    QByteArray cell(int column, int row) const;
    // The text of a cell without a copy, valid until the table changes. Column 1's number is made
    // on request and has no stored text: this gives an empty view for it; read it with cell().
    QByteArrayView cellView(int column, int row) const;
    // Writes a text cell (columns 2 to 5); the derived columns 0, 1 and 6 are not written this way.
    void setCell(int column, int row, const QByteArray &text);

    RowOutcome outcome(int row) const { return m_rows[size_t(row)].outcome; }
    NameSource nameSource(int row) const { return m_rows[size_t(row)].nameSource; }
    // Call after writing the new name, which resets the source.
    void setNameSource(int row, NameSource source) { m_rows[size_t(row)].nameSource = source; }
    // A renamed row: its new name becomes its old one, and an outcome is written.
    void setRenamed(int row, RowOutcome outcome)
    {
        setOutcome(row, outcome);
        Row &r = m_rows[size_t(row)];
        r.oldName = r.newName;
        if (r.newExtension != unchangedExtension)
            r.extension = r.newExtension;
    }
    // Writing an outcome clears the row's companion count.
    void setOutcome(int row, RowOutcome outcome)
    {
        Row &r = m_rows[size_t(row)];
        r.outcome = outcome;
        r.companions = 0;
    }
    // The companion files the row's outcome covers; the result cell names them after the outcome.
    int companions(int row) const { return m_rows[size_t(row)].companions; }
    void setCompanions(int row, int companions);
    // Why a run failed the row, where it knows more than the one failure text "失败,文件重复" says
    // ("目录不可写", a system error); empty for every other row, also once its outcome is another.
    // Kept for failed rows only, so a run of a million rows carries none of them.
    QString failureReason(int row) const;
    void setFailureReason(int row, const QString &reason) { m_failureReasons.insert(row, reason); }
    void clearFailureReasons() { m_failureReasons.clear(); }

    // The extension a rename gives the file when it is not its own: another one (with its dot), or
    // none ("", the extension removed); nothing when the extension stays.
    std::optional<QByteArray> newExtension(int row) const;
    void setNewExtension(int row, const std::optional<QByteArray> &extension);
    // The extension the file has after a rename: the new one where the row has one, else its own.
    QByteArrayView targetExtension(int row) const
    {
        const Row &r = m_rows[size_t(row)];
        return m_extensions.text(r.newExtension != unchangedExtension ? r.newExtension : r.extension);
    }
    // The extension cell as the grid and exports show it (extensionShownText).
    QByteArray extensionShown(int row) const;

    // Folder + old name + extension: the file's full path.
    QByteArray path(int row) const;

    // Replaces every row by the given paths: old name, extension and folder filled, new names and
    // results empty, rows numbered 1..N; no loaded folders and no folder renames.
    void fillGrid(const PathList &paths);
    // Column 1 reads 1, 2, ... from the top.
    void renumber() { m_numbered = true; }
    bool isNumbered() const { return m_numbered; }
    // Empties column 6 of every row, and the failure reasons.
    void clearResults();
    // Reorders whole rows: row i becomes the row that was at order[i].
    void reorder(const std::vector<int> &order);
    // A copy with its rows in that order: as a copy followed by reorder(), without room for the
    // rows twice over.
    FileTable reordered(const std::vector<int> &order) const;

    // The folders the list was loaded from, as the folder cells spell them (each ending with '/'):
    // a folder at or above one of them is never renamed. Empty for a list of unknown origin.
    const QList<QByteArray> &loadedFolders() const { return m_loadedFolders; }
    void setLoadedFolders(const QList<QByteArray> &folders) { m_loadedFolders = folders; }
    // Folders the next rename run renames after its files, deepest first; it takes them.
    const QList<FolderRename> &folderRenames() const { return m_folderRenames; }
    void setFolderRenames(const QList<FolderRename> &renames) { m_folderRenames = renames; }
    // The folder cells of the rows, each once.
    QSet<QByteArray> distinctFolders() const;
    // Every folder cell that is `from` or lies under it reads `to` in its place (both end with '/').
    void replaceFolder(const QByteArray &from, const QByteArray &to);

private:
    // The stored text of a cell, or null for columns 0 and 1.
    const QByteArray *storedText(int column, int row) const;

    struct Row {
        QByteArray oldName;
        QByteArray newName;
        quint32 folder = 0;
        quint32 extension = 0;
        RowOutcome outcome = RowOutcome::None;
        NameSource nameSource = NameSource::None;
        quint16 companions = 0; // fits in the record's padding
        quint32 newExtension = unchangedExtension;
    };
    static constexpr quint32 unchangedExtension = 0xffffffff;

    // Keeps each distinct text once and hands out its index.
    class TextPool
    {
    public:
        TextPool();
        quint32 intern(const QByteArray &text);
        const QByteArray &text(quint32 index) const { return m_texts[index]; }
        void clear();

    private:
        QList<QByteArray> m_texts;
        QHash<QByteArray, quint32> m_index;
        quint32 m_last = 0; // consecutive rows mostly share a folder
    };

    std::vector<Row> m_rows;
    TextPool m_folders;
    TextPool m_extensions;
    // Result texts with a companion count, each kept once: (outcome << 16 | count) -> text.
    QHash<quint32, QByteArray> m_resultTexts;
    bool m_numbered = false;
    QList<QByteArray> m_loadedFolders;
    QList<FolderRename> m_folderRenames;
    QHash<int, QString> m_failureReasons; // by row
};

} // namespace zorvane
