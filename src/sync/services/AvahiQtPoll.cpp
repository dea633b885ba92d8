/*
 * Runs Avahi's main loop interface on Qt's event loop. The constructor fills a table of functions
 * through which Avahi creates, changes and frees its watches and timeouts; socket notifiers and
 * timers stand behind them, and their signals call Avahi's callbacks. Those Qt objects are
 * children of the AvahiQtPoll, while the structures around them are released only when Avahi asks
 * for it. The Avahi client must therefore be freed first, as freeing it still touches these
 * children.
 */
#include "sync/services/AvahiQtPoll.h"

#include <avahi-common/timeval.h>

#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>

#include <limits>

// The opaque structures Avahi hands back to its callers.
struct AvahiWatch
{
    QObject *owner = nullptr;
    int fd = -1;
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    QSocketNotifier *readable = nullptr;
    QSocketNotifier *writable = nullptr;
    // The event last delivered by fire, kept so that Avahi can ask for it from within its
    // callback.
    AvahiWatchEvent happened = AvahiWatchEvent(0);
};

struct AvahiTimeout
{
    QTimer *timer = nullptr;
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
};

namespace {

QObject *ownerOf(const ::AvahiPoll *api)
{
    return static_cast<QObject *>(api->userdata);
}

void fire(AvahiWatch *watch, AvahiWatchEvent event)
{
    watch->happened = event;
    // The callback may free the watch: nothing of it is touched afterwards.
    watch->callback(watch, watch->fd, event, watch->userdata);
}

void watchUpdate(AvahiWatch *watch, AvahiWatchEvent events)
{
    // Each direction is switched on its own. A socket is writable most of the time, so a write
    // notifier left on without need would keep waking the loop.
    watch->readable->setEnabled(events & AVAHI_WATCH_IN);
    watch->writable->setEnabled(events & AVAHI_WATCH_OUT);
}

AvahiWatch *watchNew(
    const ::AvahiPoll *api, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void *userdata)
{
    auto *watch = new AvahiWatch;
    watch->owner = ownerOf(api);
    watch->fd = fd;
    watch->callback = callback;
    watch->userdata = userdata;
    watch->readable = new QSocketNotifier(fd, QSocketNotifier::Read, watch->owner);
    watch->writable = new QSocketNotifier(fd, QSocketNotifier::Write, watch->owner);
    QObject::connect(
        watch->readable, &QSocketNotifier::activated, watch->owner, [watch] { fire(watch, AVAHI_WATCH_IN); });
    QObject::connect(
        watch->writable, &QSocketNotifier::activated, watch->owner, [watch] { fire(watch, AVAHI_WATCH_OUT); });
    // New notifiers start out enabled, so they are set at once to the events asked for.
    watchUpdate(watch, events);
    return watch;
}

AvahiWatchEvent watchGetEvents(AvahiWatch *watch)
{
    return watch->happened;
}

void watchFree(AvahiWatch *watch)
{
    // Freed from inside its own callback too: the notifiers go once their signal has returned.
    for (QSocketNotifier *notifier : { watch->readable, watch->writable }) {
        notifier->setEnabled(false);
        // Cutting the connection keeps a late activation from reaching the lambda, which holds a
        // pointer to the watch deleted below.
        QObject::disconnect(notifier, nullptr, nullptr, nullptr);
        notifier->deleteLater();
    }
    delete watch;
}

void timeoutUpdate(AvahiTimeout *timeout, const struct timeval *when)
{
    // No time means that the timeout is switched off but kept; a later update can arm it again.
    if (!when) {
        timeout->timer->stop();
        return;
    }
    // Avahi gives an absolute time of the wall clock; a time already past fires at once.
    struct timeval now;
    gettimeofday(&now, nullptr);
    const AvahiUsec remaining = avahi_timeval_diff(when, &now);
    // Microseconds are rounded up to milliseconds so the timer is not set short: 1500 gives 2 and
    // 1000 gives 1. The next line caps the value at what an int holds.
    const qint64 ms = remaining <= 0 ? 0 : (remaining + 999) / 1000;
    timeout->timer->start(int(qMin<qint64>(ms, std::numeric_limits<int>::max())));
}

AvahiTimeout *timeoutNew(
    const ::AvahiPoll *api, const struct timeval *when, AvahiTimeoutCallback callback, void *userdata)
{
    auto *timeout = new AvahiTimeout;
    timeout->callback = callback;
    timeout->userdata = userdata;
    timeout->timer = new QTimer(ownerOf(api));
    // Fires once per arming; Avahi sets the next time through timeoutUpdate.
    timeout->timer->setSingleShot(true);
    QObject::connect(
        timeout->timer, &QTimer::timeout, ownerOf(api), [timeout] { timeout->callback(timeout, timeout->userdata); });
    timeoutUpdate(timeout, when);
    return timeout;
}

void timeoutFree(AvahiTimeout *timeout)
{
    timeout->timer->stop();
    QObject::disconnect(timeout->timer, nullptr, nullptr, nullptr);
    // The callback may free its own timeout while the timer's signal is still running, so the
    // timer is deleted later, whereas the structure can go at once.
    timeout->timer->deleteLater();
    delete timeout;
}

} // namespace

AvahiQtPoll::AvahiQtPoll(QObject *parent)
    : QObject(parent)
{
    // The functions in the table are plain C callbacks without an object; ownerOf gets back to
    // this one through userdata.
    m_api.userdata = this;
    m_api.watch_new = watchNew;
    m_api.watch_update = watchUpdate;
    m_api.watch_get_events = watchGetEvents;
    m_api.watch_free = watchFree;
    m_api.timeout_new = timeoutNew;
    m_api.timeout_update = timeoutUpdate;
    m_api.timeout_free = timeoutFree;
}

AvahiQtPoll::~AvahiQtPoll() = default;
