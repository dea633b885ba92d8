#include "sync/ServiceDiscovery.h"

#include <QMetaObject>

namespace {
ServiceDiscovery::Factory &currentFactory()
{
    static ServiceDiscovery::Factory factory;
    return factory;
}
} // namespace

void ServiceDiscovery::setFactory(Factory factory)
{
    currentFactory() = std::move(factory);
}

ServiceDiscovery *ServiceDiscovery::create(QObject *parent)
{
    if (const Factory &factory = currentFactory())
        if (ServiceDiscovery *discovery = factory(parent))
            return discovery;
    return new EmptyServiceDiscovery(parent);
}

void EmptyServiceDiscovery::resolve(const QString &name, int)
{
    QMetaObject::invokeMethod(this, [this, name] { emit resolveFailed(name); }, Qt::QueuedConnection);
}
