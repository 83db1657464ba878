#pragma once

#include <QString>

// The wire a connect opens: a serial port on this machine, the USB
// bootloader, or a serial port served over the network.
enum class LinkKind { Serial, Usb, Network };

// Line settings in the numbering serial ports use (QSerialPort's, and what the
// Windows link maps onto its DCB), so no link needs another's header for them.
enum LineParity { kNoParity = 0, kEvenParity = 2, kOddParity = 3 };
enum LineStopBits { kOneStop = 1, kTwoStop = 2 };

// Why a port would not open, as far as the system tells: a diagnosis reads
// this, never the words of a message.
enum class OpenFailure { None, Missing, Denied, Busy, Other };

// Which link, and the port, baud rate or USB identifiers, handed from a front
// end before a connect.
struct ConnectParams {
    LinkKind link = LinkKind::Serial;
    QString portName;
    int baudRate = 0;
    int stopBits = kOneStop;
    int dataBits = 8;
    int parity = kEvenParity;
    int usbProductId = 0;
    int usbVendorId = 0;
};
