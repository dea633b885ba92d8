/*
 * Formats a moment as a date, a time or both, using ICU's styles for the default locale.
 * currentStamp() reads the user's settings and the clock and passes them to format(), which does
 * the work and reads no settings itself.
 */
#include "DateStamp.h"

#include "platform/HXClock.h"
#include "platform/HXUserDefaults.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace DateStamp {

QString format(const QDateTime &moment, int dateFormat, bool withTime, bool withSeconds)
{
    icu::DateFormat::EStyle dateStyle = icu::DateFormat::kNone;
    // The setting has its own numbering, different from ICU's enum values, so it is mapped case by
    // case and must not be cast.
    switch (dateFormat) {
    case 1: dateStyle = icu::DateFormat::kShort; break;
    case 2: dateStyle = icu::DateFormat::kLong; break;
    case 3: dateStyle = icu::DateFormat::kMedium; break;
    case 4: dateStyle = icu::DateFormat::kFull; break;
    default: break;
    }
    const icu::DateFormat::EStyle timeStyle
        = withTime ? (withSeconds ? icu::DateFormat::kMedium : icu::DateFormat::kShort) : icu::DateFormat::kNone;
    if (dateStyle == icu::DateFormat::kNone && timeStyle == icu::DateFormat::kNone)
        return QString();
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, icu::Locale::getDefault()));
    if (!formatter)
        return QString();
    icu::UnicodeString out;
    // UDate also counts milliseconds since 1970. The formatter uses ICU's default time zone, not
    // the one stored in the QDateTime.
    formatter->format(UDate(double(moment.toMSecsSinceEpoch())), out);
    // Both sides hold UTF-16. The length is passed because getBuffer() does not promise a
    // terminating zero.
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

QString currentStamp()
{
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    // Unset keys read as the application's registered defaults: a short date with the time.
    const QVariant time = defaults.objectForKey(QStringLiteral("GeneralTimeInDateStamp"));
    // Asking whether the key is set keeps a stored 0, which means no date, apart from an unset
    // key, which means 1.
    const QVariant date = defaults.objectForKey(QStringLiteral("GeneralDateTimeFormat"));
    return format(HXClock::now(), date.isValid() ? int(defaults.integerForKey(QStringLiteral("GeneralDateTimeFormat"))) : 1,
        time.isValid() ? defaults.boolForKey(QStringLiteral("GeneralTimeInDateStamp")) : true,
        defaults.boolForKey(QStringLiteral("GeneralShowSecondsInTimeStamp")));
}

} // namespace DateStamp
