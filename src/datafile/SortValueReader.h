#pragma once

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>

#include <vector>

/// Reading numbers and dates out of field texts for sorting and selection, by the user's locale.
///
/// Neither QLocale::toDouble nor QDate::fromString fits: the number must be read after dropping a
/// leading currency sign or label, and a date must be read in the day/month/year order of the
/// user's short date pattern whatever its separators, with two-digit years near the present and
/// four-digit years (the year 100 included) as written.
namespace SortValueReader {

/// The ordering string of a short date pattern: "MDYH", "DMYH", "YMDH", "DYMH", "YDMH" or "MYDH",
/// from the pattern's first and last letters (a day-of-week letter counting as a day).
QString dateOrdering(const QString &shortDatePattern);
/// The ordering string of the locale's short date pattern.
QString dateOrdering(const QLocale &locale = QLocale());
/// The ordering used when dates are read without a locale: month, day, year.
QString defaultDateOrdering();

/// A date as read: the day, the time and the zone written with it (none: local time).
struct DateParts
{
    enum Zone { Local, Utc, Offset };
    QDate date;
    QTime time;
    Zone zone = Local;
    int offsetSeconds = 0;

    QDateTime toDateTime() const;
};

/// As readDate(), without making the QDateTime; false when the text does not read.
bool readDateParts(const QString &text, const QString &ordering, const QLocale &locale, DateParts *parts);

/// Turns dates as read into sort keys (milliseconds since the epoch) without a time-zone conversion
/// per date: the local offset is looked up once per month and reused while it is the same at the
/// month's first and last moment; other months convert each date.
class DateKeys
{
public:
    qint64 key(const DateParts &parts);
    /// The key of a date written with a zone (UTC or an offset), which needs no lookup.
    static qint64 fixedZoneKey(const DateParts &parts);
    /// The milliseconds from 1 January 1970 0:00 to the date and time as written, ignoring zones.
    static qint64 wallClockKey(const DateParts &parts);
    /// key() of a date in local time whose year, month and wallClockKey() are already known.
    qint64 localKey(const DateParts &parts, int year, int month, qint64 wallClock);

private:
    struct Month
    {
        bool known = false;
        bool uniform = false;
        int offsetSeconds = 0;
    };
    Month lookUp(int year, int month);
    // Months of the years 1 to 9999 by (year - 1) * 12 + month - 1, made when first needed;
    // other years go to the hash.
    std::vector<Month> m_months;
    QHash<qint64, Month> m_otherMonths;
};

/// Reads a written date: numbers in the order that `ordering` gives (separated by "/", ".", "-",
/// "," or spaces; a four-digit first number starts a year-month-day date), or a month name (English
/// or the locale's) with a day and a year; optionally a weekday name, a time ("14:05", "2:05:30 PM")
/// and a zone ("GMT", "UTC", "Z", "+0100", "-05:00"). Without a zone the date is in local time. One-
/// and two-digit years lie in 1970 to 2069; longer years are read as written. A date without a year
/// is in the current year. An invalid QDateTime when the text does not read.
QDateTime readDate(const QString &text, const QString &ordering, const QLocale &locale = QLocale());

/// The date that unreadable, empty and missing dates sort as: 1 January of the year 100, local time.
QDateTime noDate();

/// The characters of the locale's decimal notation, looked up once for many readings.
struct NumberNotation
{
    explicit NumberNotation(const QLocale &locale = QLocale());
    QString decimal;
    QString group;
    QString minus;
    bool spaceGroup = false;
};

/// Reads a number: characters before the first of "-.0123456789" are dropped (none when the text
/// starts with one or holds none), and the rest must be a decimal number as a whole in the locale's
/// notation (its decimal separator, optional grouping separators in the integer part, an optional
/// exponent). Sets `*ok` and returns 0 when it does not read.
double readNumber(const QString &text, const QLocale &locale = QLocale(), bool *ok = nullptr);
double readNumber(const QString &text, const NumberNotation &notation, bool *ok = nullptr);

} // namespace SortValueReader
