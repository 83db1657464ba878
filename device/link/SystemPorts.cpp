/*
 * Lists the machine's serial ports, gives a cheap stamp of /dev by which PortScanner::rescan
 * decides whether to list them again, and turns a port name into an identity tied to the device
 * node behind it.
 */
#include "device/link/SystemPorts.h"
#include "device/link/NetworkLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>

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
    // Device nodes are neither plain files nor directories, so without QDir::System they would be
    // missing. An empty stamp makes rescan enumerate every time.
    return devices.exists() ? devices.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                            : QStringList();
}

QString portPath(const QString &port)
{
    return port.contains(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

QString portIdentity(const QString &port)
{
    // A served port is there as long as its name; its server answers or not at the connect.
    if (isNetworkPort(port))
        return port;
    // Symlinks are resolved, so an alias and its target, "ttyUSB0" and "/dev/ttyUSB0" alike, give
    // one identity; a missing node gives an empty one.
    const QString path = QFileInfo(portPath(port)).canonicalFilePath();
    struct stat node {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &node) != 0)
        return {};
    return QStringLiteral("%1:%2:%3").arg(path).arg(quint64(node.st_ino)).arg(quint64(node.st_rdev));
}

bool processAlive(qint64 pid)
{
    // Signal 0 only probes; EPERM means the process exists under another user. Zero and negative
    // pids would address process groups, and a non-numeric announcement name parses to 0.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}
