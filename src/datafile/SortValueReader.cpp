/*
 * Turns field texts into numbers, dates and millisecond sort keys. For a date, readDateParts()
 * scans the text once, gathering up to three plain numbers, a month name, a time and a zone, then
 * assigns the numbers to day, month and year by the ordering string, which dateOrdering() can
 * derive from a locale's short pattern. The resulting DateParts become a QDateTime through
 * toDateTime() or a qint64 through DateKeys, which remembers local offsets per month. Numbers go
 * another way: readNumber() rewrites the locale's notation as C notation for std::from_chars.
 * Folded month and weekday names are kept between calls, one locale's set per thread.
 */
#include "SortValueReader.h"

#include "platform/HXClock.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

namespace SortValueReader {

namespace {

// Compares with the ASCII digits because QChar::isDigit() also accepts digits of other scripts,
// for which the unicode() - '0' arithmetic in the readers would give wrong values.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSpaceLike(QChar c)
{
    return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F);
}

/// The locale's names, folded, prepared once per locale: reading runs once per record.
struct DateNames
{
    QString localeName;
    QList<QStringList> months; // months[m - 1]: every accepted spelling
    QStringList weekdays;
    QStringList am;
    QStringList pm;
};

// Builds the names when this thread has none yet or holds those of another locale. The set is
// replaced as a whole, so a returned reference is valid until the same thread asks for a locale
// with a different name.
const DateNames &dateNames(const QLocale &locale)
{
    thread_local std::unique_ptr<DateNames> cache;
    if (cache && cache->localeName == locale.name())
        return *cache;
    auto names = std::make_unique<DateNames>();
    names->localeName = locale.name();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (int m = 1; m <= 12; ++m) {
        QStringList spellings;
        for (const QLocale &l : { english, locale }) {
            for (QLocale::FormatType format : { QLocale::LongFormat, QLocale::ShortFormat }) {
                // Languages that inflect month names use one form beside a day and another
                // standing alone; both are accepted.
                for (const QString &name : { l.monthName(m, format), l.standaloneMonthName(m, format) }) {
                    QString folded = name.toCaseFolded();
                    // The scan drops the dot after a word before it compares, so the stored form
                    // must have none: "Sept." is kept as "sept".
                    while (folded.endsWith(QLatin1Char('.')))
                        folded.chop(1);
                    if (!folded.isEmpty() && !spellings.contains(folded))
                        spellings.append(folded);
                }
            }
        }
        names->months.append(spellings);
    }
    for (int d = 1; d <= 7; ++d) {
        for (const QLocale &l : { english, locale }) {
            for (QLocale::FormatType format : { QLocale::LongFormat, QLocale::ShortFormat }) {
                QString folded = l.dayName(d, format).toCaseFolded();
                while (folded.endsWith(QLatin1Char('.')))
                    folded.chop(1);
                if (!folded.isEmpty())
                    names->weekdays.append(folded);
            }
        }
    }
    for (const QLocale &l : { english, locale }) {
        names->am.append(l.amText().toCaseFolded().remove(QLatin1Char('.')));
        names->pm.append(l.pmText().toCaseFolded().remove(QLatin1Char('.')));
    }
    names->am.append(QStringLiteral("a"));
    names->pm.append(QStringLiteral("p"));
    cache = std::move(names);
    return *cache;
}

// The digit count travels with the value because "05" and "0005" are both 5 but give different
// years, 2005 and 5.
struct DateNumber
{
    int value;
    int digits;
};

// Two-digit years split at 70: "69" gives 2069 and "70" gives 1970. Three or more digits stand as
// written, so "0100" is the year 100.
int fullYear(const DateNumber &year)
{
    if (year.digits <= 2)
        return year.value < 70 ? 2000 + year.value : 1900 + year.value;
    return year.value;
}

bool looksLikeYear(const DateNumber &n)
{
    return n.digits >= 3 || n.value > 31;
}

/// Reads up to `maxDigits` digits at `i`; -1 when there is none.
int readDigits(const QString &s, qsizetype &i, int maxDigits, int *count = nullptr)
{
    int value = 0;
    int digits = 0;
    // The whole run is consumed even past `maxDigits`, so `i` ends on the first non-digit and
    // `count` gets the true length. The value stops growing at the limit, which keeps it from
    // overflowing.
    while (i < s.size() && isAsciiDigit(s.at(i))) {
        if (digits < maxDigits)
            value = value * 10 + (s.at(i).unicode() - '0');
        ++digits;
        ++i;
    }
    if (count)
        *count = digits;
    // A run that is too long gives -2, so callers can treat a negative result as failure: "123"
    // with a limit of 2 gives -2 and a count of 3.
    return digits ? (digits > maxDigits ? -2 : value) : -1;
}

} // namespace

// "dd.MM.yyyy" starts with D and ends with Y, which gives "DMYH"; "yyyy-MM-dd" gives "YMDH". A
// pattern without unquoted letters leaves both ends null and comes out as "MDYH".
QString dateOrdering(const QString &shortDatePattern)
{
    QString pattern = shortDatePattern.toUpper();
    pattern.replace(QLatin1Char('E'), QLatin1Char('D'));
    QChar first;
    QChar last;
    bool quoted = false;
    for (QChar c : std::as_const(pattern)) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || !c.isLetter())
            continue;
        if (first.isNull())
            first = c;
        last = c;
    }
    if (first == QLatin1Char('D'))
        return last == QLatin1Char('M') ? QStringLiteral("DYMH") : QStringLiteral("DMYH");
    if (first == QLatin1Char('Y'))
        return last == QLatin1Char('D') ? QStringLiteral("YMDH") : QStringLiteral("YDMH");
    return last == QLatin1Char('D') ? QStringLiteral("MYDH") : QStringLiteral("MDYH");
}

QString dateOrdering(const QLocale &locale)
{
    return dateOrdering(locale.dateFormat(QLocale::ShortFormat));
}

QString defaultDateOrdering()
{
    return QStringLiteral("MDYH");
}

QDateTime noDate()
{
    return QDateTime(QDate(100, 1, 1), QTime(0, 0));
}

// Works in two steps: the scan sorts the text into numbers, a month name, a time and a zone, and
// the second part decides which number is the day and which the year. `*parts` is written after
// the last check, so a failed call leaves it as it was.
bool readDateParts(const QString &text, const QString &ordering, const QLocale &locale, DateParts *parts)
{
    // At most three numbers; a fixed list keeps reading free of allocations.
    struct
    {
        DateNumber items[3];
        size_t count = 0;
        size_t size() const { return count; }
        bool empty() const { return count == 0; }
        void push_back(DateNumber n) { items[count++] = n; }
        DateNumber &operator[](size_t i) { return items[i]; }
    } numbers;
    int month = 0;
    // -1 means that no time has been seen yet. The scan tests it to refuse a second time, to
    // decide whether am or pm may follow, and to tell a zone's sign from a date separator.
    int hour = -1;
    int minute = 0;
    int second = 0;
    int msec = 0;
    int meridiem = 0; // 1 am, 2 pm
    bool hasZone = false;
    // Tells a zone written as a word from a numeric one: "GMT" becomes Utc, while "+0000" becomes
    // Offset with 0 seconds.
    bool utcWord = false;
    int zoneOffset = 0;
    const DateNames *names = nullptr;

    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (isAsciiDigit(c)) {
            int digits = 0;
            const int value = readDigits(text, i, 9, &digits);
            if (value < 0)
                return false;
            if (i + 1 < n && text.at(i) == QLatin1Char(':') && isAsciiDigit(text.at(i + 1))) {
                if (hour >= 0 || digits > 2)
                    return false;
                hour = value;
                ++i;
                int count = 0;
                minute = readDigits(text, i, 2, &count);
                if (minute < 0 || count != 2)
                    return false;
                if (i + 1 < n && text.at(i) == QLatin1Char(':') && isAsciiDigit(text.at(i + 1))) {
                    ++i;
                    second = readDigits(text, i, 2, &count);
                    if (second < 0 || count != 2)
                        return false;
                    if (i + 1 < n && (text.at(i) == QLatin1Char('.') || text.at(i) == QLatin1Char(','))
                        && isAsciiDigit(text.at(i + 1))) {
                        ++i;
                        int fraction = 0;
                        int scale = 0;
                        while (i < n && isAsciiDigit(text.at(i))) {
                            // Keeps three digits and skips the rest: ".123456" gives 123, while
                            // ".25" gives 25, which the loop below scales to 250.
                            if (scale < 3) {
                                fraction = fraction * 10 + (text.at(i).unicode() - '0');
                                ++scale;
                            }
                            ++i;
                        }
                        while (scale++ < 3)
                            fraction *= 10;
                        msec = fraction;
                    }
                }
                continue;
            }
            if (numbers.size() >= 3)
                return false;
            numbers.push_back({ value, digits });
            continue;
        }
        if (c.isLetter()) {
            const qsizetype start = i;
            while (i < n && text.at(i).isLetter())
                ++i;
            const QString word = text.mid(start, i - start).toCaseFolded();
            if (i < n && text.at(i) == QLatin1Char('.'))
                ++i; // abbreviations: "Mar.", "a.m."
            if (!names)
                names = &dateNames(locale);
            bool known = false;
            for (int m = 0; m < 12 && !known; ++m) {
                // Months are tried before weekdays, so a word that is both counts as the month.
                if (names->months.at(m).contains(word)) {
                    if (month)
                        return false;
                    month = m + 1;
                    known = true;
                }
            }
            if (known)
                continue;
            if (names->weekdays.contains(word))
                continue;
            if (names->am.contains(word) || names->pm.contains(word)) {
                if (hour < 0 || meridiem)
                    return false;
                meridiem = names->am.contains(word) ? 1 : 2;
                if (word == QLatin1String("a") || word == QLatin1String("p")) {
                    // After "p." the scan stands on the "m". It is skipped together with its dot,
                    // or the next turn would see it as a word of its own.
                    if (i + 1 < n && text.at(i).toLower() == QLatin1Char('m')) // "p.m."
                        i += text.at(i + 1) == QLatin1Char('.') ? 2 : 1;
                }
                continue;
            }
            if (word == QLatin1String("gmt") || word == QLatin1String("utc") || word == QLatin1String("ut")
                || word == QLatin1String("z")) {
                hasZone = true;
                utcWord = true;
                zoneOffset = 0;
                continue;
            }
            if (word == QLatin1String("t") && !numbers.empty() && hour < 0)
                continue; // between the date and the time of "2023-03-05T10:00"
            if ((word == QLatin1String("st") || word == QLatin1String("nd") || word == QLatin1String("rd")
                    || word == QLatin1String("th"))
                && start > 0 && isAsciiDigit(text.at(start - 1)))
                continue;
            return false;
        }
        // Before a time has been read, a minus falls through to the separators further down, as in
        // "2023-03-05". A sign after a zone word overrides it, so "10:00 GMT+2" ends as an offset
        // of 7200 seconds.
        if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && hour >= 0 && i + 1 < n
            && isAsciiDigit(text.at(i + 1))) {
            // A zone offset after the time: +0100, -05:00, +01
            ++i;
            int count = 0;
            int hh = readDigits(text, i, 4, &count);
            int mm = 0;
            // Four digits carry hours and minutes together: "+0530" reads as 530, which splits
            // into 5 and 30 and makes 19800 seconds. Three digits, or more than four, fail.
            if (count == 4) {
                mm = hh % 100;
                hh /= 100;
            } else if (count == 2 || count == 1) {
                if (i + 1 < n && text.at(i) == QLatin1Char(':') && isAsciiDigit(text.at(i + 1))) {
                    ++i;
                    mm = readDigits(text, i, 2, &count);
                    if (count != 2)
                        return false;
                }
            } else {
                return false;
            }
            if (hh > 23 || mm > 59)
                return false;
            hasZone = true;
            utcWord = false;
            zoneOffset = (c == QLatin1Char('-') ? -1 : 1) * (hh * 3600 + mm * 60);
            continue;
        }
        if (c == QLatin1Char('(')) {
            // A zone comment of a mail header: "(PST)"
            while (i < n && text.at(i) != QLatin1Char(')'))
                ++i;
            if (i == n)
                return false;
            ++i;
            continue;
        }
        if (isSpaceLike(c) || c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-')
            || c == QLatin1Char(',') || c == QLatin1Char('\'')) {
            ++i;
            continue;
        }
        return false;
    }

    // The day, month and year from the numbers, in the ordering's sequence.
    char sequence[3];
    int letters = 0;
    for (QChar c : ordering) {
        if ((c == QLatin1Char('D') || c == QLatin1Char('M') || c == QLatin1Char('Y')) && letters < 3)
            sequence[letters++] = char(c.unicode());
    }
    if (letters != 3) {
        sequence[0] = 'M';
        sequence[1] = 'D';
        sequence[2] = 'Y';
    }
    const auto position
        = [&sequence](char letter) { return int(std::find(sequence, sequence + 3, letter) - sequence); };

    int day = 0;
    int year = 0;
    const auto currentYear = [] { return HXClock::now().toLocalTime().date().year(); };
    if (month) {
        if (numbers.size() == 1) {
            if (looksLikeYear(numbers[0]))
                return false;
            day = numbers[0].value;
            year = currentYear();
        } else if (numbers.size() == 2) {
            // The ordering decides when both numbers could be a day: "Mar 5 06" is 5 March 2006
            // under "MDYH" but 6 March 2005 under "YMDH".
            int dayAt = position('D') < position('Y') ? 0 : 1;
            if (looksLikeYear(numbers[0]) && !looksLikeYear(numbers[1]))
                dayAt = 1;
            else if (looksLikeYear(numbers[1]) && !looksLikeYear(numbers[0]))
                dayAt = 0;
            day = numbers[size_t(dayAt)].value;
            year = fullYear(numbers[size_t(1 - dayAt)]);
        } else {
            return false;
        }
    } else if (numbers.size() == 3) {
        // A first number of three or more digits means year, month, day whatever the ordering
        // says, so "2023-03-05" reads the same under "MDYH" and "DMYH".
        if (numbers[0].digits >= 3) {
            year = fullYear(numbers[0]);
            month = numbers[1].value;
            day = numbers[2].value;
        } else {
            for (int k = 0; k < 3; ++k) {
                const DateNumber &number = numbers[size_t(k)];
                switch (sequence[k]) {
                case 'D':
                    day = number.value;
                    break;
                case 'M':
                    month = number.value;
                    break;
                default:
                    year = fullYear(number);
                    break;
                }
            }
        }
    } else if (numbers.size() == 2) {
        const bool monthFirst = position('M') < position('D');
        month = numbers[monthFirst ? 0 : 1].value;
        day = numbers[monthFirst ? 1 : 0].value;
        year = currentYear();
    } else {
        return false;
    }

    const QDate date(year, month, day);
    if (!date.isValid() || year < 1)
        return false;
    if (hour < 0)
        hour = 0;
    if (meridiem) {
        // Twelve wraps to 0 before the half day is added: 12 am gives 0, 12 pm gives 12 and 2 pm
        // gives 14. Hour 0 or one above 12 contradicts the mark and fails.
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (meridiem == 2 ? 12 : 0);
    }
    // Catches hours from 24 and minutes or seconds from 60, which the scan lets through.
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return false;
    parts->date = date;
    parts->time = time;
    parts->zone = !hasZone ? DateParts::Local : (zoneOffset == 0 && utcWord ? DateParts::Utc : DateParts::Offset);
    parts->offsetSeconds = zoneOffset;
    return true;
}

QDateTime DateParts::toDateTime() const
{
    switch (zone) {
    case Utc:
        return QDateTime(date, time, Qt::UTC);
    case Offset:
        return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds);
    case Local:
        break;
    }
    return QDateTime(date, time);
}

QDateTime readDate(const QString &text, const QString &ordering, const QLocale &locale)
{
    DateParts parts;
    if (!readDateParts(text, ordering, locale, &parts))
        return {};
    return parts.toDateTime();
}

qint64 DateKeys::wallClockKey(const DateParts &parts)
{
    // Days before 1970 count as negative while the time of day is still added, so keys rise with
    // time on both sides. 2 January 1970, 0:00:01, gives 86401000.
    constexpr qint64 msecsPerDay = 86400000;
    static const qint64 epochDay = QDate(1970, 1, 1).toJulianDay();
    return (parts.date.toJulianDay() - epochDay) * msecsPerDay + parts.time.msecsSinceStartOfDay();
}

// An offset says how far the written clock is ahead of UTC, so it is subtracted: 10:00 at +0100
// gives the key of 9:00. Local parts would come back uncorrected, which is why key() sends them to
// localKey().
qint64 DateKeys::fixedZoneKey(const DateParts &parts)
{
    const qint64 wallClock = wallClockKey(parts);
    return parts.zone == DateParts::Offset ? wallClock - qint64(parts.offsetSeconds) * 1000 : wallClock;
}

DateKeys::Month DateKeys::lookUp(int year, int month)
{
    constexpr int lastYear = 9999;
    Month *slot = nullptr;
    if (year >= 1 && year <= lastYear) {
        // Sized once to 9999 * 12 = 119988 slots, so an object that meets no local date in these
        // years does not allocate them.
        if (m_months.empty())
            m_months.resize(size_t(lastYear) * 12);
        slot = &m_months[size_t(year - 1) * 12 + size_t(month - 1)];
    } else {
        slot = &m_otherMonths[qint64(year) * 12 + month];
    }
    if (!slot->known) {
        const QDate first(year, month, 1);
        const QDate last = first.addMonths(1).addDays(-1);
        const int startOffset = QDateTime(first, QTime(0, 0)).offsetFromUtc();
        // In a zone that goes from +0100 to +0200 during March the two offsets are 3600 and 7200,
        // so the month is not uniform and localKey() converts each of its dates. January there has
        // 3600 at both ends and is answered from the slot.
        const int endOffset = QDateTime(last, QTime(23, 59, 59)).offsetFromUtc();
        *slot = Month { true, startOffset == endOffset, startOffset };
    }
    return *slot;
}

qint64 DateKeys::key(const DateParts &parts)
{
    if (parts.zone != DateParts::Local)
        return fixedZoneKey(parts);
    int year = 0;
    int month = 0;
    parts.date.getDate(&year, &month, nullptr);
    return localKey(parts, year, month, wallClockKey(parts));
}

// `year`, `month` and `wallClock` must belong to `parts`, since they are not checked against it.
// In a uniform month at +0100 the key is wallClock - 3600000.
qint64 DateKeys::localKey(const DateParts &parts, int year, int month, qint64 wallClock)
{
    const Month known = lookUp(year, month);
    if (known.uniform)
        return wallClock - qint64(known.offsetSeconds) * 1000;
    return parts.toDateTime().toMSecsSinceEpoch();
}

// spaceGroup is computed from `group`, so `group` must stay declared before it in the struct. When
// it is set, readNumber() accepts any space-like character between digits, not just the locale's
// own.
NumberNotation::NumberNotation(const QLocale &locale)
    : decimal(locale.decimalPoint())
    , group(locale.groupSeparator())
    , minus(locale.negativeSign())
    , spaceGroup(group.size() == 1 && isSpaceLike(group.at(0)))
{
}

double readNumber(const QString &text, const QLocale &locale, bool *ok)
{
    return readNumber(text, NumberNotation(locale), ok);
}

double readNumber(const QString &text, const NumberNotation &notation, bool *ok)
{
    // Cleared first, so that the early returns below report failure.
    if (ok)
        *ok = false;
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    const auto isStarter = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('.') || isAsciiDigit(c); };
    qsizetype start = 0;
    while (start < size && !isStarter(chars[start]))
        ++start;
    if (start == size)
        start = 0;
    qsizetype end = size;
    while (end > start && isSpaceLike(chars[end - 1]))
        --end;

    const QStringView view(text);
    const auto at = [&](qsizetype i, const QString &what) {
        return !what.isEmpty() && (what.size() == 1 ? chars[i] == what.at(0) : view.mid(i).startsWith(what));
    };

    // The number in C notation for from_chars; field values are short, longer ones take the heap.
    char small[64];
    std::string large;
    // Each character written stands for at least one character read, so the number cannot outgrow
    // the text and the writes below need no bounds checks.
    const qsizetype capacity = end - start + 8;
    char *plain = capacity <= qsizetype(sizeof small) ? small : (large.resize(size_t(capacity)), large.data());
    qsizetype length = 0;

    qsizetype i = start;
    if (i < end && chars[i] == QLatin1Char('-')) {
        plain[length++] = '-';
        ++i;
    } else if (i < end && at(i, notation.minus)) {
        plain[length++] = '-';
        i += notation.minus.size();
    }
    int integerDigits = 0;
    int fractionDigits = 0;
    while (i < end) {
        const QChar c = chars[i];
        if (isAsciiDigit(c)) {
            plain[length++] = char(c.unicode());
            ++integerDigits;
            ++i;
        } else if (integerDigits > 0 && i + 1 < end && isAsciiDigit(chars[i + 1])
            && (at(i, notation.group) || (notation.spaceGroup && isSpaceLike(c)))) {
            // A separator counts between two digits and is dropped. Group sizes are not checked,
            // so "12,34" reads as 1234 where the comma groups.
            i += notation.spaceGroup && isSpaceLike(c) ? 1 : notation.group.size();
        } else {
            break;
        }
    }
    if (i < end && at(i, notation.decimal)) {
        i += notation.decimal.size();
        plain[length++] = '.';
        while (i < end && isAsciiDigit(chars[i])) {
            plain[length++] = char(chars[i].unicode());
            ++fractionDigits;
            ++i;
        }
    }
    if (integerDigits + fractionDigits == 0)
        return 0.0;
    if (i < end && (chars[i] == QLatin1Char('e') || chars[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        plain[length++] = 'e';
        if (j < end && (chars[j] == QLatin1Char('-') || chars[j] == QLatin1Char('+')))
            plain[length++] = char(chars[j++].unicode());
        const qsizetype digitsStart = j;
        while (j < end && isAsciiDigit(chars[j]))
            plain[length++] = char(chars[j++].unicode());
        if (j == digitsStart)
            return 0.0;
        i = j;
    }
    // The text must be used up: "12 kg" stops at the space and fails instead of reading as 12.
    if (i != end)
        return 0.0;
    double value = 0.0;
    const auto result = std::from_chars(plain, plain + length, value);
    // A value outside the range of double, such as "1e999", is reported in `ec` and fails like an
    // unreadable text.
    if (result.ec != std::errc() || result.ptr != plain + length)
        return 0.0;
    if (ok)
        *ok = true;
    return value;
}

} // namespace SortValueReader
