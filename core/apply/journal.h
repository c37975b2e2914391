#pragma once

#include "fileops.h"
#include "list/cancel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The journal of the last rename or copy run: what the run was about to do, written to disk before
// it did it, so that the run can be undone even after the program was killed.
//
// File layout: an 8-byte magic, the header record, one state byte per planned step (changed in
// place while the run goes on, through a shared mapping that outlives a killed process), then the
// records. Each record is its length, a CRC-32 of its payload, and the payload; a reader stops at
// the first record that is cut short or does not match its checksum. Every path is absolute.
namespace zorvane {

enum class JournalKind : quint8 { Rename = 1, Copy = 2 };

// Where a rename step stands in its row's moves: a cycle's file steps aside into a temporary name
// and later on from there to its target.
enum class StepRole : quint8 { Direct = 0, IntoTemporary = 1, FromTemporary = 2 };

// One file operation of a run.
struct JournalStep {
    QByteArray source;
    QByteArray target;
    // A name only this run creates. Rename: where the file passes through when a change of letter
    // case needs a detour. Copy: where the copy is written before it is published.
    QByteArray temporary;
    // Copy: the file that stood at the target when the step was planned.
    std::optional<FileStamp> replaced;
    // Rename: the file the step moves, and how many names it had before the run, so that undo
    // moves that file only and knows a second name the run made from one it found.
    std::optional<FileStamp> moved = std::nullopt;
    quint32 links = 0;
    StepRole role = StepRole::Direct;
};

// What a copy step wrote: the published file and a hash of every byte written.
struct CopyRecord {
    FileStamp stamp;
    QByteArray hash;
    HashKind hashKind = copyHashKind;
};

// One file an undo put back: the step, and whether it came out of the step's case-change detour
// rather than from the step's target.
struct UndoneStep {
    int step = 0;
    bool fromDetour = false;
};

// A step's state: Unknown until the run made or failed it; Undone once an undo put it back.
// A rename in two halves (see RenameHalf) records the first before the second is made: Linked and
// Held by the run, UndoLinked and UndoHeld by an undo renaming the file back; Undoing marks the step
// an undo is putting back. After a kill they tell which half was made without asking the file
// system for identities it may not keep (FUSE, network file systems).
enum class StepState : quint8 {
    Unknown = 0,
    Done = 1,
    Failed = 2,
    Undone = 3,
    Undoing = 4,
    Linked = 5,
    Held = 6,
    UndoLinked = 7,
    UndoHeld = 8,
};
constexpr quint8 lastStepState = quint8(StepState::UndoHeld);

// The longest folder all of a run's paths lie in, as the paths come: without its final '/' unless
// it is the root; empty before the first path.
class SharedFolder
{
public:
    void add(const QByteArray &path);
    QByteArray folder() const;

private:
    QByteArray m_shared; // ends with '/'
};

// A journal as read back.
struct Journal {
    JournalKind kind = JournalKind::Rename;
    quint64 runId = 0;               // told apart from every other run's journal
    qint64 startedMs = 0;            // when the run started, ms since the epoch
    QList<JournalStep> steps;
    std::vector<StepState> states;   // one per step
    qint64 statesOffset = 0;         // where the state bytes lie in the file
    quint32 capacity = 0;            // the steps the header made room for: the number of state bytes
    QHash<int, CopyRecord> copies;   // copy runs: the copy each step made
    bool finished = false;           // the run reached its end
    bool settled = false;            // a run cut short was tidied up at a later start
    bool undone = false;
    QList<UndoneStep> undoneSteps;   // what the undo put back, in its order
};

// Reads a journal's bytes up to the last complete record; nothing when even the header is unreadable.
std::optional<Journal> parseJournal(QByteArrayView bytes);

// How a read of a long journal reports and stops: progress gets the bytes read so far and the file's
// length, after every few megabytes; once cancel is set the read stops and gives nothing.
struct JournalReadControl {
    std::function<void(qint64 bytesRead, qint64 length)> progress;
    const CancelFlag *cancel = nullptr;
};

// Reads the journal file at path; nothing when it cannot be read or holds no journal.
std::optional<Journal> readJournalFile(const QByteArray &path, const JournalReadControl &control = {});

// $XDG_DATA_HOME/zorvane/ (by default ~/.local/share/zorvane/).
QByteArray journalFolder();
// The journal of the last run in the journal folder.
QByteArray lastJournalPath();

// Writes the journal of one run. Planned steps are kept until flush(), which writes them and waits
// until they are on the disk; a step's state is recorded at once and needs no flush.
class JournalWriter
{
public:
    JournalWriter() = default;
    ~JournalWriter();
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    // Takes the journal file at path for this process (creating its folder); the last run's journal
    // stays as it is until start(). Gives the reason when the file cannot be written.
    bool open(const QByteArray &path, QString *error);
    bool isOpen() const { return m_fd >= 0; }
    // The last open() failed because another process (a window or a batch run) holds the journal:
    // another Zorvane is running or undoing a run right now.
    bool heldElsewhere() const { return m_heldElsewhere; }

    // Replaces the last journal by the start of a run of at most capacity steps.
    bool start(JournalKind kind, int capacity);
    // Appends a step; its index is the number of steps planned before it.
    void plan(const JournalStep &step);
    int plannedSteps() const { return m_planned; }
    // Writes the planned steps and waits until they are on the disk. Fails also when the journal
    // file was removed or replaced meanwhile: a run must not go on with a journal nobody can read.
    bool flush();
    // False when the journal file was removed or replaced since start() (the next flush() then fails
    // and tells so). Touches nothing a flush() on another thread changes.
    bool stillAtPath() const;
    void setState(int step, StepState state);
    // For renameNoReplace: records the first half of a step's rename in two halves (Linked, Held)
    // before the second is made.
    RenameHalves halvesOf(int step);
    // Copy runs: the copy a step made. Written at once; not waited for.
    bool recordCopy(int step, const CopyRecord &copy);
    // Rename runs: the file a step moves, looked at as the step runs, where the plan saw another or
    // none (an earlier step of the run puts it under the step's source). Written at once, before the
    // step; not waited for. Safe beside a flush() on another thread.
    bool recordMoved(int step, const FileStamp &moved, quint32 links);
    // The run reached its end. Also writes the journal's status record (see journalstatus.h).
    bool finish();

    const QString &errorText() const { return m_error; }
    // The identity of the run started last.
    quint64 runId() const { return m_runId; }

private:
    bool fail(const char *what);
    void close();
    void writeStatus() const;

    QByteArray m_path;
    int m_fd = -1;
    uchar *m_map = nullptr;
    size_t m_mapSize = 0;
    size_t m_statesOffset = 0;
    int m_capacity = 0;
    int m_planned = 0;
    quint64 m_runId = 0;
    QByteArray m_pending;
    std::mutex m_writing; // records written at once, beside a flush() on another thread
    QString m_error;
    bool m_heldElsewhere = false;
    // For the status record: what the run is and where, as far as its steps are on the disk.
    JournalKind m_kind = JournalKind::Rename;
    qint64 m_startedMs = 0;
    SharedFolder m_plannedFolder, m_flushedFolder;
    std::vector<int> m_fromTemporary;            // steps that do not count as a file changed
};

// Marks of a journal written after its run: a run cut short was tidied up, or the run was undone.
enum class JournalMark : quint8 { Settled, Undone };
bool appendJournalMark(const QByteArray &path, JournalMark mark);
// The undo mark with what the undo put back, so that any window can follow it in its list.
bool appendUndoneMark(const QByteArray &path, const QList<UndoneStep> &undone);

// Records steps' states in the journal file after its run: steps a tidy-up finished, steps an undo
// put back (so that an undo cut short goes on where it stopped).
class JournalStates
{
public:
    JournalStates(const QByteArray &path, const Journal &journal);
    ~JournalStates();
    JournalStates(const JournalStates &) = delete;
    JournalStates &operator=(const JournalStates &) = delete;

    void set(int step, StepState state);

private:
    int m_fd;
    qint64 m_offset;
    qsizetype m_count;
    // The states through a shared mapping, as the run writes them: no system call per step. Where
    // the file cannot be mapped, each state is written on its own.
    uchar *m_map = nullptr;
    size_t m_mapSize = 0;
    uchar *m_states = nullptr;
};

} // namespace zorvane
