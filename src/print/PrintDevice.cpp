/*
 * Looks up the printing module's factory and takes ownership of its printer; null without it.
 */
#include "PrintDevice.h"

#include "platform/HXModules.h"

std::unique_ptr<PrintDevice> PrintDevice::make()
{
    const auto make
        = HXModules::function<MakePrintDeviceFunction>(QStringLiteral("QuarlPrinting"), "quarlMakePrintDevice");
    return std::unique_ptr<PrintDevice>(make ? make() : nullptr);
}
