/*
 * Gets the network module's entry point and owns the fetch it starts, or returns null without one.
 */
#include "HXNetworkFetch.h"

#include "HXModules.h"

std::unique_ptr<HXNetworkFetch> HXNetworkFetch::get(const QUrl &address, const Options &options)
{
    const auto start = HXModules::function<HXNetworkGetFunction>(QStringLiteral("HXNetwork"), "hxNetworkGet");
    return std::unique_ptr<HXNetworkFetch>(start ? start(address, options) : nullptr);
}
