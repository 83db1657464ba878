#include "device/Link.h"

#include "device/SerialLink.h"
#include "device/UsbLink.h"

std::unique_ptr<Link> Link::make(LinkKind kind)
{
    if (kind == LinkKind::Usb)
        return std::make_unique<UsbLink>();
    return std::make_unique<SerialLink>();
}
