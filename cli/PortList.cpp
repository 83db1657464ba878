#include "cli/PortList.h"

#include "sim/VirtualPortRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPortInfo>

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

QList<PortEntry> listPorts()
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
                      {"virtual", p.virtualChip}};
        // Unknown identifiers are null rather than a made-up number.
        o.insert("vendorId", p.vendorId < 0 ? QJsonValue() : QJsonValue(hex4(p.vendorId)));
        o.insert("productId", p.productId < 0 ? QJsonValue() : QJsonValue(hex4(p.productId)));
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}
