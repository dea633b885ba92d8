/*
 * Answers the current time from a fixed value while one is valid, else from the system clock,
 * under one mutex.
 */
#include "HXClock.h"

#include <QMutex>

namespace {
QMutex clockMutex;
QDateTime fixedNow;
} // namespace

QDateTime HXClock::now()
{
    QMutexLocker lock(&clockMutex);
    if (fixedNow.isValid())
        return fixedNow;
    return QDateTime::currentDateTimeUtc();
}

void HXClock::setNow(const QDateTime &time)
{
    QMutexLocker lock(&clockMutex);
    fixedNow = time.toUTC();
}

void HXClock::advance(qint64 seconds)
{
    QMutexLocker lock(&clockMutex);
    // Reads the system clock directly, as now() would lock the same mutex again. From here on time
    // stands still between calls.
    if (!fixedNow.isValid())
        fixedNow = QDateTime::currentDateTimeUtc();
    fixedNow = fixedNow.addSecs(seconds);
}

void HXClock::reset()
{
    QMutexLocker lock(&clockMutex);
    fixedNow = QDateTime();
}
