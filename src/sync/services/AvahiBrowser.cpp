// The exchange's module, discovery half: the phone's server found through the Avahi daemon.
#include "sync/services/AvahiBrowser.h"

#include "sync/services/AvahiQtPoll.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <utility>

namespace {

void clientCallback(AvahiClient *client, AvahiClientState state, void *userdata)
{
    // The userdata is the AvahiBrowser passed along when the client, browser or resolver was
    // created; all three trampolines rely on that.
    static_cast<AvahiBrowser *>(userdata)->clientChanged(client, int(state));
}

void browseCallback(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
    AvahiBrowserEvent event, const char *name, const char *type, const char *domain, AvahiLookupResultFlags,
    void *userdata)
{
    const AvahiBrowser::Instance instance { int(interface), int(protocol), QByteArray(type),
        QByteArray(domain) };
    // Events that concern no single service, such as the end of the first batch, carry no name, so
    // null becomes an empty string.
    static_cast<AvahiBrowser *>(userdata)->browserEvent(
        browser, instance, int(event), name ? QString::fromUtf8(name) : QString());
}

void resolveCallback(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
    const char *name, const char *, const char *, const char *, const AvahiAddress *address, uint16_t port,
    AvahiStringList *, AvahiLookupResultFlags, void *userdata)
{
    quint32 ipv4 = 0;
    if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET)
        ipv4 = qFromBigEndian<quint32>(address->data.ipv4.address);
    static_cast<AvahiBrowser *>(userdata)->resolverEvent(
        resolver, int(event), name ? QString::fromUtf8(name) : QString(), ipv4, quint16(port));
}

} // namespace

// The poll has to exist before the client, because avahi_client_new registers its watches and
// timeouts through it. If the client cannot be made, m_client stays null and browse finds nothing.
AvahiBrowser::AvahiBrowser(QObject *parent)
    : QObject(parent)
    , m_poll(new AvahiQtPoll(this))
    , m_resolveTimer(new QTimer(this))
{
    m_resolveTimer->setSingleShot(true);
    connect(m_resolveTimer, &QTimer::timeout, this, [this] { failResolve(); });
    int error = 0;
    // Without AVAHI_CLIENT_NO_FAIL the call fails at once when no daemon is running.
    m_client = avahi_client_new(m_poll->api(), AvahiClientFlags(0), clientCallback, this, &error);
}

// Both pointers are looked at because a failed client may still be waiting for its queued release,
// and Qt drops that call once this object is destroyed.
AvahiBrowser::~AvahiBrowser()
{
    // The client frees its browsers and resolvers, and its watches, before the poll goes.
    for (AvahiClient *client : { m_client, m_failedClient })
        if (client)
            avahi_client_free(client);
}

void AvahiBrowser::clientChanged(AvahiClient *client, int state)
{
    // Avahi already calls back from inside avahi_client_new, when m_client is still null; the
    // comparison drops those calls.
    if (state != AVAHI_CLIENT_FAILURE || client != m_client)
        return;
    // The daemon went away: what it found is gone with it, and a resolve cannot finish.
    // The client is freed once its own callback has returned; its browser and resolver go with it.
    m_browser = nullptr;
    m_resolver = nullptr;
    m_failedClient = std::exchange(m_client, nullptr);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_failedClient)
                avahi_client_free(std::exchange(m_failedClient, nullptr));
        },
        Qt::QueuedConnection);
    const QStringList gone = m_instances.keys();
    // Emptied before the signals go out, so a slot that calls back into this object meets the
    // state without a daemon.
    m_instances.clear();
    m_pending.clear();
    for (const QString &name : gone)
        emit serviceRemoved(name, false);
    if (!m_resolving.isEmpty())
        failResolve();
}

void AvahiBrowser::browse(const QString &type)
{
    // Done even without a client, so that a new browse starts with no leftovers from the one
    // before.
    freeBrowser();
    if (!m_client)
        return;
    // Listening on all interfaces is what makes one name arrive several times; browserEvent folds
    // these into one service.
    m_browser = avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type.toUtf8().constData(),
        nullptr, AvahiLookupFlags(0), browseCallback, this);
}

void AvahiBrowser::stopBrowsing()
{
    freeBrowser();
}

void AvahiBrowser::freeBrowser()
{
    // The new number tells a batch still being handed out in browserEvent that its browse is over.
    // The instances are dropped without serviceRemoved, so a receiver has to clear its own list.
    ++m_browseGeneration;
    if (m_browser)
        avahi_service_browser_free(m_browser);
    m_browser = nullptr;
    m_instances.clear();
    m_pending.clear();
    m_allForNow = false;
}

void AvahiBrowser::browserEvent(
    AvahiServiceBrowser *browser, const Instance &instance, int event, const QString &name)
{
    if (browser != m_browser)
        return;
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        // The lookup creates an empty list for a new name. A service seen on two interfaces gives
        // two instances, but only the first gets past the check below and is announced or queued.
        QList<Instance> &instances = m_instances[name];
        const bool first = instances.isEmpty();
        if (!instances.contains(instance))
            instances.append(instance);
        if (!first)
            return;
        if (m_allForNow)
            emit serviceFound(name, false);
        else
            m_pending.append(name);
        return;
    }
    case AVAHI_BROWSER_REMOVE: {
        const auto it = m_instances.find(name);
        if (it == m_instances.end())
            return;
        it->removeAll(instance);
        if (!it->isEmpty())
            return;
        m_instances.erase(it);
        // A name still pending was not announced yet, so it is withdrawn silently; a count of 0
        // means it was announced and its removal is due.
        if (m_pending.removeAll(name) == 0)
            emit serviceRemoved(name, false);
        return;
    }
    case AVAHI_BROWSER_ALL_FOR_NOW:
    // A failure releases the held names just as the end of the batch does, so they are not kept
    // back for good.
    case AVAHI_BROWSER_FAILURE: {
        if (m_allForNow)
            return;
        m_allForNow = true;
        const QStringList batch = std::exchange(m_pending, {});
        // A receiver may stop browsing, or start anew, while the batch is handed over.
        const quint64 generation = m_browseGeneration;
        // A slot may even delete this object, so the pointer is tested before the generation
        // member is read. A batch of three is sent with moreComing true, true, false.
        QPointer<AvahiBrowser> alive(this);
        for (qsizetype i = 0; i < batch.size(); ++i) {
            emit serviceFound(batch.at(i), i + 1 < batch.size());
            if (!alive || generation != m_browseGeneration)
                return;
        }
        return;
    }
    default:
        return;
    }
}

void AvahiBrowser::resolve(const QString &name, int timeoutMs)
{
    stopResolving();
    m_resolving = name;
    // A copy of the known instances, so later browser events do not disturb the attempts. A name
    // not seen while browsing gives an empty queue and fails through the queued call below.
    m_resolveQueue = m_instances.value(name);
    // Started once for the whole resolve: the limit covers all instances together, not each
    // attempt.
    m_resolveTimer->start(timeoutMs);
    if (!resolveNextInstance())
        // Answered on the next turn of the loop, as a resolve that fails in the daemon is.
        QMetaObject::invokeMethod(
            this,
            [this, name] {
                // By the time this runs, the resolve may have been stopped, replaced by another
                // name or restarted with a live resolver; none of these may be reported as failed.
                if (m_resolving == name && !m_resolver)
                    failResolve();
            },
            Qt::QueuedConnection);
}

bool AvahiBrowser::resolveNextInstance()
{
    // Each instance is tried at most once per resolve, since it leaves the queue before its
    // resolver is made. True only means that an attempt is running; its result arrives in
    // resolverEvent.
    while (m_client && !m_resolveQueue.isEmpty()) {
        const Instance instance = m_resolveQueue.takeFirst();
        m_resolver = avahi_service_resolver_new(m_client, AvahiIfIndex(instance.interface),
            AvahiProtocol(instance.protocol), m_resolving.toUtf8().constData(), instance.type.constData(),
            instance.domain.constData(), AVAHI_PROTO_INET, AvahiLookupFlags(0), resolveCallback, this);
        if (m_resolver)
            return true;
    }
    return false;
}

void AvahiBrowser::resolverEvent(
    AvahiServiceResolver *resolver, int event, const QString &name, quint32 ipv4, quint16 port)
{
    if (resolver != m_resolver)
        return;
    if (event != AVAHI_RESOLVER_FOUND || ipv4 == 0) {
        // Another interface may still know the service.
        freeResolver();
        if (!resolveNextInstance())
            failResolve();
        return;
    }
    // Stopped before the signal, so that the timer cannot report a resolved name as failed.
    m_resolveTimer->stop();
    const QString resolved = name.isEmpty() ? m_resolving : name;
    emit serviceResolved(resolved, { QHostAddress(ipv4).toString() }, port);
}

void AvahiBrowser::stopResolving()
{
    m_resolveTimer->stop();
    freeResolver();
    m_resolving.clear();
    m_resolveQueue.clear();
}

void AvahiBrowser::freeResolver()
{
    if (m_resolver)
        avahi_service_resolver_free(m_resolver);
    m_resolver = nullptr;
}

void AvahiBrowser::failResolve()
{
    // The name is saved because stopResolving clears it. Cleaning up before the signal lets a slot
    // start a new resolve at once without it being undone here.
    const QString name = m_resolving;
    stopResolving();
    if (!name.isEmpty())
        emit resolveFailed(name);
}

// C linkage keeps the symbol's name unmangled, so it can be looked up by that name at run time.
// The result is a plain QObject, used through its invokable methods and signals, and belongs to
// the given parent.
extern "C" Q_DECL_EXPORT QObject *quarlMakeAvahiBrowser(QObject *parent)
{
    return new AvahiBrowser(parent);
}
