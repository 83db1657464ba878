/*
 * Turns the spellings of Windows port names and device instance ids into one normal form by text
 * matching alone, with no system calls. comPortName() is the single test of what a COM name is;
 * the path and list functions build on it, while usbIdentityOf() stands apart.
 */
#include "device/link/WindowsPortNames.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QLatin1String kDevicePrefix("\\\\.\\");

} // namespace

QString comPortName(const QString &name)
{
    // Accepts COM1 to COM999 without leading zeros: " com12 " gives COM12, while COM0, COM05 and
    // COM1000 give an empty string.
    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]{0,2})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(name.trimmed());
    return m.hasMatch() ? QStringLiteral("COM") + m.captured(1) : QString();
}

QString comDevicePath(const QString &port)
{
    if (port.startsWith(kDevicePrefix))
        return port;
    const QString com = comPortName(port);
    return kDevicePrefix + (com.isEmpty() ? port : com);
}

QStringList comPortsAmong(const QStringList &dosDevices)
{
    QStringList ports;
    for (const QString &name : dosDevices) {
        const QString com = comPortName(name);
        // Compared after normalizing, so com3 and COM3 count once.
        if (!com.isEmpty() && !ports.contains(com))
            ports << com;
    }
    std::sort(ports.begin(), ports.end(), [](const QString &a, const QString &b) {
        // Skips the three letters to compare numbers: as text, COM10 would sort before COM9.
        return a.midRef(3).toInt() < b.midRef(3).toInt();
    });
    return ports;
}

UsbIdentity usbIdentityOf(const QString &instanceId)
{
    UsbIdentity id;
    static const QRegularExpression ids(QStringLiteral("VID_([0-9A-F]{4})[&+]PID_([0-9A-F]{4})"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = ids.match(instanceId);
    if (!m.hasMatch())
        return id;
    id.vendorId = m.captured(1).toInt(nullptr, 16);
    id.productId = m.captured(2).toInt(nullptr, 16);
    // The serial number follows the identifiers: after "+" (FTDI's bus
    // driver) or as the next path element (the USB bus). An "&" there marks
    // a location the system made up for a device without one.
    const QString rest = instanceId.mid(m.capturedEnd());
    // "+A50285BIA\0000" gives A50285BIA; "\5&2C6B2C0&0&2" gives a text with "&", which is dropped
    // below. A rest that starts otherwise, such as "&MI_00", leaves the serial number empty.
    QString serial;
    if (rest.startsWith(QLatin1Char('+')))
        serial = rest.mid(1).section(QLatin1Char('\\'), 0, 0);
    else if (rest.startsWith(QLatin1Char('\\')))
        serial = rest.mid(1).section(QLatin1Char('\\'), 0, 0);
    if (!serial.contains(QLatin1Char('&')))
        id.serialNumber = serial;
    return id;
}
