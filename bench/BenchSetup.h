#pragma once

#include "device/DeviceControler.h"
#include "sim/PtyAdapter.h"
#include "sim/usbstub/UsbStub.h"

// Points a controller at a virtual chip, ready for connectDevice: over the
// adapter's pseudo-terminal, or over USB through a paced libusb stand-in.
inline void aimAtSerialChip(DeviceControler &controller, PtyAdapter &adapter, const char *model, int baud)
{
    controller.chipModel = QString::fromLatin1(model);
    ConnectParams params;
    params.portName = QString::fromStdString(adapter.portPath());
    params.baudRate = baud;
    controller.setConnectParams(params);
}

inline void aimAtPacedUsbChip(DeviceControler &controller)
{
    usbstub::Settings settings;
    settings.pace = true;
    usbstub::configure(settings);
    controller.chipModel = QStringLiteral("VM32D400");
    ConnectParams params;
    params.link = LinkKind::Usb;
    params.usbVendorId = settings.vendorId;
    params.usbProductId = settings.productId;
    controller.setConnectParams(params);
}
