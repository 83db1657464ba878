/*
 * Lists the ports a user can choose from and renders the list as text or JSON. listPorts gathers
 * the entries through a scanner, and the two renderers take that list without scanning again, so
 * one scan can serve either form. In the entries a negative USB identifier or an empty string
 * stands for something unknown; text shows it as a dash, and JSON uses null for the identifiers
 * and the serial number.
 */
#include "cli/PortList.h"
#include "device/protocol/ChipCatalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// As lsusb prints an identifier: four hexadecimal digits.
QString hex4(int id)
{
    // Zero-padded to four digits: 1155 becomes "0483".
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

QString usbId(const PortEntry &p)
{
    // Half an identifier is no use, so one missing part empties the whole pair, and portsText then
    // prints "-".
    if (p.vendorId < 0 || p.productId < 0)
        return QString();
    return hex4(p.vendorId) + QLatin1Char(':') + hex4(p.productId);
}

} // namespace

QList<PortEntry> listPorts(bool withUsb)
{
    PortScanner scanner;
    scanner.addSource(&announcedPorts);
    // The catalogue's USB models are what a VM32 bootloader on the bus can be.
    QList<UsbBootloaderId> usb;
    // Without withUsb the list stays empty, and the scan is given no bootloader to look for.
    for (const ChipModel &model : chipCatalogue()) {
        if (withUsb && model.offersUsb)
            usb << UsbBootloaderId{model.usbVendorId, model.usbProductId, QLatin1String(model.name)};
    }
    return scanner.scan(usb);
}

QString portsText(const QList<PortEntry> &ports)
{
    QString text;
    // The dash keeps all four columns filled, so a script splitting on tabs finds each field in
    // its place.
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
