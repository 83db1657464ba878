#pragma once

#include <QString>

// The wire a connect opens.
enum class LinkKind { Serial, Usb };

// Which link, and the port, baud rate or USB identifiers, handed from a front
// end before a connect.
struct ConnectParams {
    LinkKind link = LinkKind::Serial;
    QString portName;
    int baudRate = 0;
    int stopBits = 1;
    int dataBits = 8;
    int parity = 2;
    int usbProductId = 0;
    int usbVendorId = 0;
};
