#include "device/link/SystemPorts.h"
#include "device/link/NetworkLink.h"
#include "device/link/UsbDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

QList<PortEntry> systemPorts()
{
    QList<PortEntry> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PortEntry p;
        p.path = info.systemLocation();
        p.name = info.portName();
        p.description = info.description();
        p.manufacturer = info.manufacturer();
        p.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier())
            p.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            p.productId = info.productIdentifier();
        ports << p;
    }
    return ports;
}

QStringList systemPortsStamp()
{
    const QDir devices(QStringLiteral("/dev"));
    return devices.exists() ? devices.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                            : QStringList();
}

QString portPath(const QString &port)
{
    if (port.contains(QLatin1Char('/')))
        return port;
    // ttyUSB0 is /dev/ttyUSB0; a name only the current folder has is a link there.
    const QString device = QStringLiteral("/dev/") + port;
    return !QFileInfo::exists(device) && QFileInfo::exists(port) ? QStringLiteral("./") + port : device;
}

QString portIdentity(const QString &port)
{
    // A served port is there as long as its name; its server answers or not at the connect.
    if (isNetworkPort(port))
        return port;
    if (isUsbPort(port))
        return usbPortIdentity(port);
    const QString path = QFileInfo(portPath(port)).canonicalFilePath();
    struct stat node {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &node) != 0)
        return {};
    return QStringLiteral("%1:%2:%3").arg(path).arg(quint64(node.st_ino)).arg(quint64(node.st_rdev));
}

// A path that is not a terminal (a regular file, a directory, /dev/null) is
// no serial port. Told from the device node alone: opening a real adapter
// raises DTR and RTS, which resets a board wired for boot entry, and a
// refused command line must leave the board as it is.
bool mayBeSerialPort(const QString &port)
{
    const QString path = portPath(port);
    struct stat node {};
    if (::stat(QFile::encodeName(path).constData(), &node) != 0)
        return true; // a name the system's port list knows
    if (!S_ISCHR(node.st_mode))
        return false;
    // Pseudo-terminal slaves (a virtual chip, a terminal server) have majors
    // 136 to 143; every other terminal the kernel lists under /sys/class/tty.
    const unsigned major = ::major(node.st_rdev);
    if (major >= 136 && major <= 143)
        return true;
    const QFileInfo device(QStringLiteral("/sys/dev/char/%1:%2").arg(major).arg(::minor(node.st_rdev)));
    return device.canonicalFilePath().contains(QLatin1String("/tty/"));
}
