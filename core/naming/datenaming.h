#pragma once

#include "datereader.h"
#include "list/cancel.h"
#include "list/filetable.h"

#include <QByteArrayList>
#include <QString>

#include <optional>
#include <vector>

namespace zorvane {

// How new names are made from the dates photos and videos were taken.
struct DateNamingOptions {
    // yyyy yy MM M dd d HH H mm ss stand for the parts of the date. A run of ASCII letters made only
    // of them is replaced; any other text ("IMG_", "年", "photo") is kept as it is.
    QString pattern = QStringLiteral("yyyyMMdd_HHmmss");
    qint64 shiftSeconds = 0;     // added to every date, for a camera whose clock was off
    QByteArray model;            // when not empty, only this camera's dates are shifted
    bool useModificationTime = false; // a file without a date is named after its modification time
    bool sortByDate = false;     // the list is sorted by the dates afterwards (the caller does it)
};

// Why a pattern cannot make file names ("/" or NUL in it, or nothing at all); nothing when it can.
std::optional<QString> datePatternProblem(const QString &pattern);

// A time shift "±[d ]hh:mm:ss" ("+1 02:00:00", "-00:30:00"; "0" or nothing for none) in seconds;
// nothing when the text does not read so.
std::optional<qint64> parseTimeShift(const QString &text);
// The text parseTimeShift reads, for the window's and messages' use.
QString timeShiftHint();

// The date a pattern gives: "yyyyMMdd_HHmmss" → "20240102_030405".
QString formatDateName(const QString &pattern, const TakenTime &time);

// The time a row is named after under the options, shifted where the options say, and its source
// (NoDate when there is none).
struct NamingDate {
    std::optional<TakenTime> time;
    NameSource source = NameSource::NoDate;
};
NamingDate namingDate(const DateReading &reading, const DateNamingOptions &options);

struct DateNamingCounts {
    int taken = 0;    // named after the date taken
    int modified = 0; // after the modification time
    int none = 0;     // no date: the new name left empty
};

// Fills the new-name column of every row from readings (one per row) and notes each row's source.
// Rows of one folder and extension whose names come out equal (a burst within one second) get
// "_1", "_2", ... in the order of their sub-seconds, then of their old names; the first keeps the
// plain name. With groups (a group number per row, as stemGroups gives them), the rows of a group
// without a date of their own, or with one within 3 s of the group's date (a Live Photo's movie), are
// named after the group's date: that of its first row dated from a picture, else of its first dated
// row. A row whose own date differs more keeps it (one stem, another shot; the check with companions
// then reports the group). A listed whole-name sidecar keeps its file's extension (groupTail). Once
// cancel is set it throws WorkCancelled, leaving some rows named.
DateNamingCounts nameRowsByDate(FileTable &table, const std::vector<DateReading> &readings,
                                const DateNamingOptions &options, const std::vector<int> *groups = nullptr,
                                const CancelFlag *cancel = nullptr);

// The rows ordered by the date they are named after (ties and dateless rows, which go last, by old
// name): element i is the row that goes to position i.
std::vector<int> dateTakenOrder(const FileTable &table, const std::vector<DateReading> &readings,
                                const DateNamingOptions &options);

// "拍摄时间 812 个, 文件修改时间 3 个, 无日期 2 个"
QString dateNamingSummary(const DateNamingCounts &counts);

// The camera models found, each once, sorted.
QByteArrayList cameraModels(const std::vector<DateReading> &readings);

} // namespace zorvane
