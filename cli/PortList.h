#pragma once

#include <QList>
#include <QString>

// A port as `vmisp-cli ports` lists it.
struct PortEntry {
    QString path;        // the device path to give with -p
    QString description;
    QString manufacturer;
    QString serialNumber; // of the USB adapter, where the system knows it
    int vendorId = -1;    // -1: unknown
    int productId = -1;
    bool virtualChip = false;
    bool usb = false;     // a VM32 USB bootloader, not a serial port: use --usb
};

// The system's serial ports, then the running virtual chips, and with
// withUsb the VM32 USB bootloaders on the bus.
QList<PortEntry> listPorts(bool withUsb = false);

// One line per port: path, VID:PID, serial number, description, tab-separated,
// "-" for what is unknown.
QString portsText(const QList<PortEntry> &ports);
// The same as a JSON array.
QByteArray portsJson(const QList<PortEntry> &ports);
