#include "cli/PortList.h"

#include "device/ChipCatalogue.h"
#include "sim/VirtualPortRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPortInfo>
#include <libusb.h>

namespace {

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// As lsusb prints an identifier: four hexadecimal digits.
QString hex4(int id)
{
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

QString usbId(const PortEntry &p)
{
    if (p.vendorId < 0 || p.productId < 0)
        return QString();
    return hex4(p.vendorId) + QLatin1Char(':') + hex4(p.productId);
}

} // namespace

// VM32 bootloaders on the USB (the identifiers of the catalogue's USB
// models), named by their bus path as the kernel names the device: 1-4.2.
QList<PortEntry> usbBootloaders()
{
    QList<PortEntry> found;
    libusb_context *context = nullptr;
    if (libusb_init(&context) != 0)
        return found;
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0)
            continue;
        for (const ChipModel &model : chipCatalogue()) {
            if (!model.offersUsb || desc.idVendor != model.usbVendorId || desc.idProduct != model.usbProductId)
                continue;
            uint8_t ports[8];
            const int depth = libusb_get_port_numbers(list[i], ports, int(sizeof ports));
            QStringList chain;
            for (int p = 0; p < depth; ++p)
                chain << QString::number(ports[p]);
            PortEntry entry;
            entry.path = QStringLiteral("usb:%1-%2").arg(libusb_get_bus_number(list[i])).arg(chain.join('.'));
            entry.description = QStringLiteral("VM32 USB bootloader (%1; connect with --usb)").arg(model.name);
            entry.vendorId = desc.idVendor;
            entry.productId = desc.idProduct;
            entry.usb = true;
            found << entry;
        }
    }
    if (count >= 0)
        libusb_free_device_list(list, 1);
    libusb_exit(context);
    return found;
}

QList<PortEntry> listPorts(bool withUsb)
{
    QList<PortEntry> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PortEntry p;
        p.path = info.systemLocation();
        p.description = info.description();
        p.manufacturer = info.manufacturer();
        p.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier())
            p.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            p.productId = info.productIdentifier();
        ports << p;
    }
    for (const QString &entry : VirtualPortRegistry::entries()) {
        PortEntry p;
        p.path = entry.section(QLatin1Char(' '), 0, 0);
        p.description = entry.section(QLatin1Char(' '), 1);
        p.virtualChip = true;
        ports << p;
    }
    if (withUsb)
        ports << usbBootloaders();
    return ports;
}

QString portsText(const QList<PortEntry> &ports)
{
    QString text;
    for (const PortEntry &p : ports)
        text += QStringList{p.path, orDash(usbId(p)), orDash(p.serialNumber), orDash(p.description)}.join(QLatin1Char('\t'))
                + QLatin1Char('\n');
    return text;
}

QByteArray portsJson(const QList<PortEntry> &ports)
{
    QJsonArray array;
    for (const PortEntry &p : ports) {
        QJsonObject o{{"path", p.path},
                      {"description", p.description},
                      {"manufacturer", p.manufacturer},
                      {"serialNumber", p.serialNumber.isEmpty() ? QJsonValue() : QJsonValue(p.serialNumber)},
                      {"virtual", p.virtualChip},
                      {"usb", p.usb}};
        // Unknown identifiers are null rather than a made-up number.
        o.insert("vendorId", p.vendorId < 0 ? QJsonValue() : QJsonValue(hex4(p.vendorId)));
        o.insert("productId", p.productId < 0 ? QJsonValue() : QJsonValue(hex4(p.productId)));
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
