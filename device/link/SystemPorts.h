#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What this machine's system says about its serial ports and processes.
// Each platform provides these in a file of its own.

// A port the user can connect through.
struct PortEntry {
    QString path;        // the device path to give with -p
    QString name;        // the short name the window lists (ttyUSB0); the path where there is none
    QString description;
    QString manufacturer;
    QString serialNumber; // of the USB adapter, where the system knows it
    int vendorId = -1;    // -1: unknown
    int productId = -1;
    bool virtualChip = false;
    bool usb = false;     // a VM32 USB bootloader, not a serial port: use --usb
};

// The system's serial ports.
QList<PortEntry> systemPorts();
// Changes whenever a serial port may have come or gone (the names in /dev),
// so that a caller asking often enumerates again only then.
QStringList systemPortsStamp();
// The device path of a port given by name ("ttyUSB0") or path.
QString portPath(const QString &port);
// The device behind a port's name: a replugged adapter or another board's
// port is another node, even under the same name. Empty when it is not there.
QString portIdentity(const QString &port);
// False when the port is plainly no serial port (a regular file, a folder,
// /dev/null), told without opening it: opening a real adapter raises DTR and
// RTS, which resets a board wired for boot entry.
bool mayBeSerialPort(const QString &port);
