/*
 * Creates sockets through a factory function looked up by name in the network module.
 */
#include "HXTcpSocket.h"

#include "HXModules.h"

HXTcpSocket *HXTcpSocket::make(QObject *parent)
{
    const auto make = HXModules::function<HXMakeTcpSocketFunction>(QStringLiteral("HXNetwork"), "hxMakeTcpSocket");
    return make ? make(parent) : nullptr;
}
