#pragma once

#include "fileops.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The journal of the last rename or copy run: what the run was about to do, written to disk before
// it did it, so that the run can be undone even after the program was killed.
//
// File layout: an 8-byte magic, the header record, one state byte per planned step (changed in
// place while the run goes on, through a shared mapping that outlives a killed process), then the
// records. Each record is its length, a CRC-32 of its payload, and the payload; a reader stops at
// the first record that is cut short or does not match its checksum.
namespace zorvane {

enum class JournalKind : quint8 { Rename = 1, Copy = 2 };

// One file operation of a run.
struct JournalStep {
    QByteArray source;
    QByteArray target;
    // A name only this run creates. Rename: where the file passes through when a change of letter
    // case needs a detour. Copy: where the copy is written before it is published.
    QByteArray temporary;
    // Copy: the file that stood at the target when the step was planned.
    std::optional<FileStamp> replaced;
};

enum class StepState : quint8 { Unknown = 0, Done = 1, Failed = 2 };

// A journal as read back.
struct Journal {
    JournalKind kind = JournalKind::Rename;
    QList<JournalStep> steps;
    std::vector<StepState> states;   // one per step
    QHash<int, FileStamp> copies;    // copy runs: the copy each step made
    bool finished = false;           // the run reached its end
    bool settled = false;            // a run cut short was tidied up at a later start
    bool undone = false;
};

// Reads a journal's bytes up to the last complete record; nothing when even the header is unreadable.
std::optional<Journal> parseJournal(QByteArrayView bytes);

// Reads the journal file at path; nothing when it cannot be read or holds no journal.
std::optional<Journal> readJournalFile(const QByteArray &path);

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

    // Replaces the last journal by the start of a run of at most capacity steps.
    bool start(JournalKind kind, int capacity);
    // Appends a step; its index is the number of steps planned before it.
    void plan(const JournalStep &step);
    int plannedSteps() const { return m_planned; }
    bool flush();
    void setState(int step, StepState state);
    // Copy runs: the copy a step made. Written at once; not waited for.
    bool recordCopy(int step, const FileStamp &copy);
    // The run reached its end.
    bool finish();

    const QString &errorText() const { return m_error; }

private:
    bool fail(const char *what);
    void close();

    int m_fd = -1;
    uchar *m_map = nullptr;
    size_t m_mapSize = 0;
    size_t m_statesOffset = 0;
    int m_capacity = 0;
    int m_planned = 0;
    QByteArray m_pending;
    QString m_error;
};

// Marks of a journal written after its run: a run cut short was tidied up, or the run was undone.
enum class JournalMark : quint8 { Settled, Undone };
bool appendJournalMark(const QByteArray &path, JournalMark mark);

} // namespace zorvane
