#pragma once

#include "sync/ServiceDiscovery.h"

#include <QHash>
#include <QList>
#include <QStringList>

class AvahiQtPoll;
class QTimer;
struct AvahiClient;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;

/// Service discovery through the system's Avahi daemon, over its client library, IPv4 only.
///
/// A service seen on several interfaces is one service, found when its first instance appears and
/// removed when its last one goes. The finds of the first batch are held until the daemon says it has
/// told all it knows for now, then given at once with `moreComing` on all but the last; later finds come
/// one by one. Where the daemon cannot be reached the network simply has no services.
class AvahiServiceDiscovery : public ServiceDiscovery
{
    Q_OBJECT

public:
    explicit AvahiServiceDiscovery(QObject *parent = nullptr);
    ~AvahiServiceDiscovery() override;

    /// Whether the daemon answered; false means an empty network.
    bool isConnected() const { return m_client != nullptr; }

    void browse(const QString &type) override;
    void stopBrowsing() override;
    void resolve(const QString &name, int timeoutMs) override;
    void stopResolving() override;

    // Avahi's callbacks, kept public for the C trampolines.
    struct Instance
    {
        int interface;
        int protocol;
        QByteArray type;
        QByteArray domain;
        bool operator==(const Instance &) const = default;
    };
    void clientChanged(AvahiClient *client, int state);
    void browserEvent(AvahiServiceBrowser *browser, const Instance &instance, int event, const QString &name);
    void resolverEvent(AvahiServiceResolver *resolver, int event, const QString &name, quint32 ipv4, quint16 port);

private:
    void freeBrowser();
    void freeResolver();
    bool resolveNextInstance();
    void failResolve();

    AvahiQtPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    AvahiClient *m_failedClient = nullptr;
    AvahiServiceBrowser *m_browser = nullptr;
    AvahiServiceResolver *m_resolver = nullptr;
    QTimer *m_resolveTimer = nullptr;
    QHash<QString, QList<Instance>> m_instances;
    QStringList m_pending;
    bool m_allForNow = false;
    quint64 m_browseGeneration = 0;
    QString m_resolving;
    QList<Instance> m_resolveQueue;
};
