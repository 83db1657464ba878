#pragma once

#include "threads/DeviceControler.h"
#include "sim/PtyAdapter.h"
#include "sim/usbstub/UsbStub.h"

// The connect request for a virtual chip: over the adapter's pseudo-terminal,
// or over USB through a paced libusb stand-in.
inline ConnectRequest serialChip(PtyAdapter &adapter, const char *model, int baud)
{
    ConnectRequest request;
    request.model = QString::fromLatin1(model);
    request.link.portName = QString::fromStdString(adapter.portPath());
    request.link.baudRate = baud;
    return request;
}

inline ConnectRequest pacedUsbChip()
{
    usbstub::Settings settings;
    settings.pace = true;
    usbstub::configure(settings);
    ConnectRequest request;
    request.model = QStringLiteral("VM32D400");
    request.link.link = LinkKind::Usb;
    request.link.usbVendorId = settings.vendorId;
    request.link.usbProductId = settings.productId;
    return request;
}

// A download of `file` at the flash base, with or without verify.
inline DownloadRequest flashDownload(const QString &file, bool verify)
{
    DownloadRequest request;
    request.path = file;
    request.start = 0x08000000;
    request.verify = verify;
    return request;
}
