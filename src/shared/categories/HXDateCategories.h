#pragma once

#include <QDateTime>

/// Utilities on dates (the date utility category of the shared library). A "calendar date" is a
/// QDateTime in local time: the day, hour and minute numbers below are those of its own time zone.
namespace HXDateCategories {

/// The same instant as a calendar date (in local time).
QDateTime convertToCalendarDate(const QDateTime &date);

/// 1 January 1904, 00:00:00 local time: the epoch of the older file-system dates. Made on first use
/// and kept for the life of the process.
QDateTime carbonEpoch();
/// Seconds from `carbonEpoch` to @p date, clamped to 0 to 4294967295; 0 for an invalid date.
quint32 carbonDate(const QDateTime &date);

/// The same day at 00:00:00.
QDateTime dateComponent(const QDateTime &date);
/// The date moved back by its own year, month and day numbers, keeping its time of day.
QDateTime timeComponent(const QDateTime &date);
/// @p date moved to @p other's year, month and day, keeping its time of day.
QDateTime dateBySettingDateComponent(const QDateTime &date, const QDateTime &other);
/// @p date moved to @p other's hour, minute and second, keeping its day.
QDateTime dateBySettingTimeComponent(const QDateTime &date, const QDateTime &other);

} // namespace HXDateCategories
