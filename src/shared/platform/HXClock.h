#pragma once

#include <QDateTime>

/// The one source of "now" for records, merges and synchronisation. Tests set and advance it.
class HXClock
{
public:
    /// The current time in UTC, to the second when a fixed time is set, else the system clock.
    static QDateTime now();
    /// Fixes "now" at `time` (converted to UTC) until reset().
    static void setNow(const QDateTime &time);
    /// Moves a fixed "now" on by `seconds`; starts from the system time when none is fixed.
    static void advance(qint64 seconds);
    /// Returns to the system clock.
    static void reset();
};
