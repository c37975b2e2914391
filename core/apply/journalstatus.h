#pragma once

#include "journal.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// What a start and the undo action need to know of the last run, in a small record beside its
// journal, so that neither reads a journal of a million steps: the run, where its files are, how many
// files it changed that are not put back, and whether it was undone. Only a run that ended (finished,
// tidied up after it was cut short, undone) has one. The record is removed before anything changes
// the journal, and counts only while the journal is still the one it was written for (same run,
// file, length and modification time); without one the journal itself is read.
namespace zorvane {

struct JournalStatus {
    quint64 runId = 0;
    qint64 startedMs = 0;
    JournalKind kind = JournalKind::Rename;
    QByteArray folder; // as RunSummary::folder
    int files = 0;     // as changedSteps()
    bool undone = false;
};

// Writes the record of the journal at journalPath as that file stands now.
bool writeJournalStatus(const QByteArray &journalPath, const JournalStatus &status);
void removeJournalStatus(const QByteArray &journalPath);
// The record of the journal at journalPath, when there is one that fits it.
std::optional<JournalStatus> readJournalStatus(const QByteArrayView journalPath);

// A record's bytes as written, and read back (nothing when damaged); journal tells the journal file
// the record was written for.
struct JournalFileMark {
    quint64 device = 0, inode = 0, size = 0;
    qint64 modifiedNs = 0;
    quint64 runId = 0;
    friend bool operator==(const JournalFileMark &, const JournalFileMark &) = default;
};
QByteArray journalStatusBytes(const JournalStatus &status, const JournalFileMark &journal);
std::optional<JournalStatus> parseJournalStatus(QByteArrayView bytes, JournalFileMark *journal);

} // namespace zorvane
