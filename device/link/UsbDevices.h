#pragma once

#include <QList>
#include <QString>

struct libusb_context;
struct libusb_device_handle;

// A USB bootloader as the bus shows it.
struct UsbDevice {
    QString path;         // "usb:1-4.2": bus and port chain, as the kernel names it
    QString serialNumber; // its string descriptor; empty when it has none or may not be opened
    int address = 0;      // new at every enumeration: a replugged board is another
    quint16 vendorId = 0;
    quint16 productId = 0;
};

// A port name that picks one USB device: "usb:1-4" (its place on the bus, as
// `vmisp-cli ports` lists it) or "usb:SERIAL" (its serial number).
bool isUsbPort(const QString &port);

// The devices on the bus with one of these identifier pairs (vendor, product).
QList<UsbDevice> findUsbDevices(libusb_context *context, const QList<QPair<quint16, quint16>> &ids);

// Opens the device with these identifiers that `port` picks, or the first one
// when `port` picks none; no handle, and why in `message`, when it is not there.
libusb_device_handle *openUsbDevice(quint16 vendorId, quint16 productId, const QString &port, QString &message);

// The device `port` picks as it is now: its place, serial number and address.
// Empty when it is not on the bus.
QString usbPortIdentity(const QString &port);
