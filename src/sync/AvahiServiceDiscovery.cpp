/*
 * Forwards discovery calls to a browser object made by a separately loaded module, and relays that
 * object's signals as its own. The constructor asks the module for its factory function and keeps
 * the result in `m_browser`; the other methods test that pointer first, so without a browser
 * browsing does nothing, `isConnected()` answers false and `resolve()` reports a failure. Calls go
 * by method name through Qt's meta-object system, so a renamed or retyped slot in the module shows
 * up at run time, not when building.
 */
#include "sync/AvahiServiceDiscovery.h"

#include "platform/HXModules.h"

#include <QTimer>

AvahiServiceDiscovery::AvahiServiceDiscovery(QObject *parent)
    : ServiceDiscovery(parent)
{
    const auto make
        = HXModules::function<MakeAvahiBrowserFunction>(QStringLiteral("QuarlExchange"), "quarlMakeAvahiBrowser");
    m_browser = make ? make(this) : nullptr;
    if (!m_browser)
        return;
    // The module's signals are ours: connected by signature, as the module knows no class of the program.
    connect(m_browser, SIGNAL(serviceFound(QString, bool)), this, SIGNAL(serviceFound(QString, bool)));
    connect(m_browser, SIGNAL(serviceRemoved(QString, bool)), this, SIGNAL(serviceRemoved(QString, bool)));
    connect(m_browser, SIGNAL(serviceResolved(QString, QStringList, quint16)), this,
        SIGNAL(serviceResolved(QString, QStringList, quint16)));
    connect(m_browser, SIGNAL(resolveFailed(QString)), this, SIGNAL(resolveFailed(QString)));
}

AvahiServiceDiscovery::~AvahiServiceDiscovery()
{
    // Ends the browser ahead of the QObject base's own child clean-up. The QPointer is null if it
    // has already gone.
    delete m_browser;
}

bool AvahiServiceDiscovery::isConnected() const
{
    // Stays false if the call by name fails, as the return argument is then not written.
    bool connected = false;
    if (m_browser)
        QMetaObject::invokeMethod(m_browser, "isConnected", Qt::DirectConnection, Q_RETURN_ARG(bool, connected));
    return connected;
}

void AvahiServiceDiscovery::browse(const QString &type)
{
    if (m_browser)
        QMetaObject::invokeMethod(m_browser, "browse", Qt::DirectConnection, Q_ARG(QString, type));
}

void AvahiServiceDiscovery::stopBrowsing()
{
    if (m_browser)
        QMetaObject::invokeMethod(m_browser, "stopBrowsing", Qt::DirectConnection);
}

void AvahiServiceDiscovery::resolve(const QString &name, int timeoutMs)
{
    if (m_browser) {
        QMetaObject::invokeMethod(
            m_browser, "resolve", Qt::DirectConnection, Q_ARG(QString, name), Q_ARG(int, timeoutMs));
        return;
    }
    // Nothing can be resolved on an empty network; the failure comes later, as the daemon's would.
    QTimer::singleShot(0, this, [this, name] { emit resolveFailed(name); });
}

void AvahiServiceDiscovery::stopResolving()
{
    if (m_browser)
        QMetaObject::invokeMethod(m_browser, "stopResolving", Qt::DirectConnection);
}
