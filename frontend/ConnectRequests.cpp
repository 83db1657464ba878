#include "frontend/ConnectRequests.h"

ConnectRequest makeConnectRequest(const QString &model, bool usb, const QString &port, int baudRate,
                                  quint16 vendorId, quint16 productId)
{
    ConnectRequest request;
    request.model = model;
    request.link.link = usb ? LinkKind::Usb : LinkKind::Serial;
    request.link.portName = port;
    request.link.baudRate = baudRate;
    if (usb) {
        request.link.usbVendorId = vendorId;
        request.link.usbProductId = productId;
    }
    return request;
}
