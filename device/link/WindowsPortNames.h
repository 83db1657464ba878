#pragma once

#include <QString>
#include <QStringList>

// How Windows names its serial ports and their devices, read as plain text
// so the rules are the same (and tested) on every system.

// "COM3", "com12": a COM port name. Returned upper-cased; empty when it is none.
QString comPortName(const QString &name);
// The path CreateFile opens: "\\.\COM12" (names from COM10 on need the prefix;
// it does no harm below). A path already in that form is kept.
QString comDevicePath(const QString &port);
// The COM names among a list of DOS device names (QueryDosDevice), sorted by number.
QStringList comPortsAmong(const QStringList &dosDevices);

// A USB device's identity as its instance id gives it:
// "USB\VID_1A86&PID_7523\5&2C6B2C0&0&2" or "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000".
struct UsbIdentity {
    int vendorId = -1;
    int productId = -1;
    QString serialNumber; // empty where the id carries a made-up instance path ("5&2C6B2C0&0&2")
};
UsbIdentity usbIdentityOf(const QString &instanceId);
