/*
 * Picks the link class for a connect: USB is tested first, so the port name matters only for other
 * kinds.
 */
#include "device/Link.h"

#include "device/NetworkLink.h"
#include "device/SerialLink.h"
#include "device/UsbLink.h"

std::unique_ptr<Link> Link::make(const ConnectParams &params)
{
    if (params.link == LinkKind::Usb)
        return std::make_unique<UsbLink>();
    if (isNetworkPort(params.portName))
        return std::make_unique<NetworkLink>();
    return std::make_unique<SerialLink>();
}
