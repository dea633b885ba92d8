#pragma once

#include "sync/ServiceDiscovery.h"

#include <QPointer>

/// Service discovery through the system's Avahi daemon, over its client library, IPv4 only.
///
/// A service seen on several interfaces is one service, found when its first instance appears and
/// removed when its last one goes. The finds of the first batch are held until the daemon says it has
/// told all it knows for now, then given at once with `moreComing` on all but the last; later finds come
/// one by one. Where the daemon cannot be reached the network simply has no services.
///
/// The Avahi client is in the exchange's module (src/sync/services/AvahiBrowser, libQuarlExchange.so),
/// opened when the first discovery is made; this object forwards to it and passes on its signals.
/// Without the module the network has no services.
class AvahiServiceDiscovery : public ServiceDiscovery
{
    Q_OBJECT

public:
    explicit AvahiServiceDiscovery(QObject *parent = nullptr);
    ~AvahiServiceDiscovery() override;

    /// Whether the daemon answered; false means an empty network.
    bool isConnected() const;

    void browse(const QString &type) override;
    void stopBrowsing() override;
    void resolve(const QString &name, int timeoutMs) override;
    void stopResolving() override;

private:
    QPointer<QObject> m_browser;
};

/// The exchange module's entry point, "quarlMakeAvahiBrowser": an AvahiBrowser, a child of `parent`.
using MakeAvahiBrowserFunction = QObject *(*)(QObject *parent);
