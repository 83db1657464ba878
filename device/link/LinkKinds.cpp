#include "device/link/LinkKinds.h"

#include "device/link/NetworkLink.h"
#include "device/link/SerialLink.h"
#include "device/link/UsbDevices.h"
#include "device/link/UsbLink.h"

namespace {

// One row a kind. A port name is claimed by the first row whose test takes
// it; the serial row takes whatever is left. A new kind of link is one row.
struct LinkKindRow {
    LinkKind kind;
    bool (*claims)(const QString &portName);
    std::unique_ptr<Link> (*make)();
};

const LinkKindRow kLinkKinds[] = {
    {LinkKind::Network, isNetworkPort, [] { return std::unique_ptr<Link>(new NetworkLink); }},
    {LinkKind::Usb, isUsbPort, [] { return std::unique_ptr<Link>(new UsbLink); }},
    {LinkKind::Serial, nullptr, makeSerialLink},
};

} // namespace

LinkKind linkKindFor(const QString &portName, bool usb)
{
    if (usb)
        return LinkKind::Usb;
    for (const LinkKindRow &row : kLinkKinds)
        if (row.claims && row.claims(portName))
            return row.kind;
    return LinkKind::Serial;
}

std::unique_ptr<Link> makeLink(const ConnectParams &params)
{
    for (const LinkKindRow &row : kLinkKinds)
        if (row.kind == params.link)
            return row.make();
    return makeSerialLink();
}
