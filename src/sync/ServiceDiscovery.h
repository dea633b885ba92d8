#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

/// Finding the phone's server on the local network: browse for a service type, hear about services
/// found and removed, resolve one to its addresses and port. Every signal comes on the main thread.
class ServiceDiscovery : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// Starts browsing `type` (such as "_http._tcp") in the default domain.
    virtual void browse(const QString &type) = 0;
    virtual void stopBrowsing() = 0;
    /// Resolves the service named `name`; `resolveFailed` follows when nothing comes within `timeoutMs`.
    virtual void resolve(const QString &name, int timeoutMs) = 0;
    virtual void stopResolving() = 0;

    using Factory = std::function<ServiceDiscovery *(QObject *parent)>;
    /// Makes the discovery each browse uses; tests install their own. Without one, the system's Avahi daemon.
    static void setFactory(Factory factory);
    static ServiceDiscovery *create(QObject *parent);

signals:
    /// A service found; `moreComing` while the browser knows more finds are on their way.
    void serviceFound(const QString &name, bool moreComing);
    void serviceRemoved(const QString &name, bool moreComing);
    /// `addresses` as text ("192.168.1.20", "fe80::1").
    void serviceResolved(const QString &name, const QStringList &addresses, quint16 port);
    void resolveFailed(const QString &name);
};
