#pragma once

#include <QObject>

#include <QHash>
#include <QList>
#include <QStringList>

class AvahiQtPoll;
class QTimer;
struct AvahiClient;
struct AvahiServiceBrowser;
struct AvahiServiceResolver;

/// Service discovery through the system's Avahi daemon, over its client library, IPv4 only: the exchange
/// module's half of AvahiServiceDiscovery, with the same methods (invokable) and signals.
///
/// A service seen on several interfaces is one service, found when its first instance appears and
/// removed when its last one goes. The finds of the first batch are held until the daemon says it has
/// told all it knows for now, then given at once with `moreComing` on all but the last; later finds come
/// one by one. Where the daemon cannot be reached the network simply has no services.
class AvahiBrowser : public QObject
{
    Q_OBJECT

public:
    explicit AvahiBrowser(QObject *parent = nullptr);
    ~AvahiBrowser() override;

    /// Whether the daemon answered; false means an empty network.
    Q_INVOKABLE bool isConnected() const { return m_client != nullptr; }

    Q_INVOKABLE void browse(const QString &type);
    Q_INVOKABLE void stopBrowsing();
    Q_INVOKABLE void resolve(const QString &name, int timeoutMs);
    Q_INVOKABLE void stopResolving();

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

signals:
    void serviceFound(const QString &name, bool moreComing);
    void serviceRemoved(const QString &name, bool moreComing);
    void serviceResolved(const QString &name, const QStringList &addresses, quint16 port);
    void resolveFailed(const QString &name);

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
