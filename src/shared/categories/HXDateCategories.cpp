/*
 * Recombines days and times by copying a QDateTime and replacing parts of it, and counts seconds
 * from a fixed local epoch.
 */
#include "HXDateCategories.h"

#include <algorithm>
#include <limits>

namespace HXDateCategories {

namespace {
// A date with another day or time of day, with the same kind of time (UTC, local or offset) as @p like.
QDateTime withDateAndTime(const QDateTime &like, QDate day, QTime time)
{
    QDateTime made = like;
    made.setDate(day);
    made.setTime(time);
    return made;
}
} // namespace

QDateTime convertToCalendarDate(const QDateTime &date)
{
    return date.toLocalTime();
}

QDateTime carbonEpoch()
{
    static const QDateTime epoch(QDate(1904, 1, 1), QTime(0, 0), Qt::LocalTime);
    return epoch;
}

quint32 carbonDate(const QDateTime &date)
{
    if (!date.isValid())
        return 0;
    const qint64 seconds = carbonEpoch().secsTo(date);
    // The clamp works on 64 bits before narrowing, so dates before 1904 give 0 instead of wrapping
    // round.
    return quint32(std::clamp<qint64>(seconds, 0, std::numeric_limits<quint32>::max()));
}

QDateTime dateComponent(const QDateTime &date)
{
    return withDateAndTime(date, date.date(), QTime(0, 0));
}

QDateTime timeComponent(const QDateTime &date)
{
    const QDate day = date.date();
    // Qt has no year 0: 15 March 2024 goes to 15 March of year -1, then 15 December of year -2,
    // then 30 November. Dates in positive years all land on that day.
    const QDate moved = day.addYears(-day.year()).addMonths(-day.month()).addDays(-day.day());
    return withDateAndTime(date, moved, date.time());
}

QDateTime dateBySettingDateComponent(const QDateTime &date, const QDateTime &other)
{
    return withDateAndTime(date, other.date(), date.time());
}

QDateTime dateBySettingTimeComponent(const QDateTime &date, const QDateTime &other)
{
    const QTime time = other.time();
    // Milliseconds stay those of the original date.
    return withDateAndTime(date, date.date(), QTime(time.hour(), time.minute(), time.second(), date.time().msec()));
}

} // namespace HXDateCategories
