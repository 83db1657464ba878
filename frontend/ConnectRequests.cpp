/*
 * Fills the request structs that connect and terminal jobs start from. In both, the link kind is
 * worked out from the port text, so a port name can select another link than the `usb` flag
 * suggests.
 */
#include "frontend/ConnectRequests.h"
#include "device/link/LinkKinds.h"
#include "device/protocol/ChipCatalogue.h"

ConnectRequest makeConnectRequest(const QString &model, bool usb, const QString &port, int baudRate,
                                  quint16 vendorId, quint16 productId)
{
    ConnectRequest request;
    request.model = model;
    request.link.link = linkKindFor(port, usb);
    request.link.portName = port;
    request.link.baudRate = baudRate;
    // Tests the resulting kind, not the flag. The caller's identifiers go in first and stay unless
    // the port text alone chose USB and the model is known to offer it.
    if (request.link.link == LinkKind::Usb) {
        request.link.usbVendorId = vendorId;
        request.link.usbProductId = productId;
        // A usb: port typed as a serial one: the model's own identifiers.
        const ChipModel *row = findChipModel(model);
        if (!usb && row && row->offersUsb) {
            request.link.usbVendorId = row->usbVendorId;
            request.link.usbProductId = row->usbProductId;
        }
    }
    return request;
}

TerminalRequest makeTerminalRequest(const QString &port, int baudRate, bool afterRun)
{
    TerminalRequest request;
    // No USB flag here: the port text alone decides the kind.
    request.line.link = linkKindFor(port, false);
    request.line.portName = port;
    request.line.baudRate = baudRate;
    request.line.parity = kNoParity;
    request.line.dataBits = 8;
    request.line.stopBits = kOneStop;
    request.afterRun = afterRun;
    return request;
}
