#pragma once

#include <QDateTime>
#include <QString>

/// The date stamp of the Insert Date and Time command, in the locale's standard styles (ICU, the locale
/// of the environment).
namespace DateStamp {
/// `dateFormat` 1 short, 2 long, 3 medium, 4 full, anything else no date; the time medium with seconds,
/// short without, none when `withTime` is off. Empty when neither part is wanted.
QString format(const QDateTime &moment, int dateFormat, bool withTime, bool withSeconds);
/// The stamp of now (HXClock) by the user defaults `GeneralDateTimeFormat`, `GeneralTimeInDateStamp`
/// and `GeneralShowSecondsInTimeStamp`.
QString currentStamp();
} // namespace DateStamp
