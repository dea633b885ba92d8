/*
 * Chooses the discovery implementation: an installed factory is asked first, and Avahi serves when
 * there is none.
 */
#include "sync/ServiceDiscovery.h"

#include "sync/AvahiServiceDiscovery.h"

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
    // A factory that returns null also falls through to Avahi.
    if (const Factory &factory = currentFactory())
        if (ServiceDiscovery *discovery = factory(parent))
            return discovery;
    return new AvahiServiceDiscovery(parent);
}
