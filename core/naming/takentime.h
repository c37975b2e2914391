#pragma once

#include <QByteArrayView>
#include <QDateTime>

#include <compare>
#include <optional>

namespace zorvane {

// A clock reading as a camera writes it: a calendar date and time of day without a time zone, and
// how far into its second the picture was taken. Wall-clock arithmetic on it knows no daylight-saving
// gaps, so a shift moves the reading by exactly the time given.
struct TakenTime {
    qint64 seconds = 0;  // since 1970-01-01 00:00:00 of the same wall clock
    qint32 nanoseconds = 0;

    auto operator<=>(const TakenTime &) const = default;

    // The date and time of day this reading shows.
    QDateTime wallClock() const;
    static TakenTime fromWallClock(const QDate &date, const QTime &time);
    // An instant (seconds since 1970 UTC) as the computer's local clock shows it.
    static TakenTime fromUtcSeconds(qint64 utcSeconds, qint32 nanoseconds = 0);
};

// An Exif date "YYYY:MM:DD HH:MM:SS" ('-' also taken between the date's parts, 'T' before the time),
// trailing blanks and NULs allowed. A text that is no real date and time (all zeros, blanks, month
// 13, 24:00:00) gives nothing.
std::optional<TakenTime> parseExifDateTime(QByteArrayView text);

// The nanoseconds of an Exif sub-second text ("5" is half a second, "050" 50 ms); its leading
// digits up to the first non-digit count, the rest is ignored.
qint32 parseSubSeconds(QByteArrayView text);

// An XMP (ISO 8601) date: "YYYY-MM-DDTHH:MM[:SS[.fraction]]" with an optional zone ("Z", "+08:00"),
// which is ignored like Exif's separate offset: the name shows the clock the camera showed.
std::optional<TakenTime> parseXmpDateTime(QByteArrayView text);

} // namespace zorvane
