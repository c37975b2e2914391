#pragma once

#include "journal.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// What a start and the undo action need to know of the last run, in a small record beside its
// journal, so that neither reads a journal of a million steps: the run, where its files are, how many
// files it changed that are not put back, and whether it was undone. Only a run that ended (finished,
// tidied up after it was cut short, undone) has one. The record is removed before anything changes
// the journal, and counts only while the journal holds what it was written for: the same run, the
// same length and the same head (its header and the states of its steps, which change in place).
// Where the file lies does not matter, so a data folder copied or restored from a backup keeps its
// record. Without one the journal itself is read.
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

// A record's bytes as written, and read back (nothing when damaged); journal tells what the journal
// held when the record was written.
struct JournalFileMark {
    quint64 size = 0;
    quint64 runId = 0;
    QByteArray headHash; // of the magic, the header record and the state bytes
    friend bool operator==(const JournalFileMark &, const JournalFileMark &) = default;
};
QByteArray journalStatusBytes(const JournalStatus &status, const JournalFileMark &journal);
std::optional<JournalStatus> parseJournalStatus(QByteArrayView bytes, JournalFileMark *journal);

} // namespace zorvane
