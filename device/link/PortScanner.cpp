#include "device/link/PortScanner.h"
#include "device/link/UsbDevices.h"
#include "base/Processes.h"
#include "base/Tr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libusb.h>

namespace {

// The bootloaders with these identifiers on the USB, named by their bus
// path as the kernel names the device: 1-4.2.
QList<PortEntry> usbBootloaders(const QList<UsbBootloaderId> &ids)
{
    QList<PortEntry> found;
    libusb_context *context = nullptr;
    if (libusb_init(&context) != 0)
        return found;
    QList<QPair<quint16, quint16>> pairs;
    for (const UsbBootloaderId &model : ids)
        pairs << qMakePair(model.vendorId, model.productId);
    for (const UsbDevice &device : findUsbDevices(context, pairs)) {
        for (const UsbBootloaderId &model : ids) {
            if (device.vendorId != model.vendorId || device.productId != model.productId)
                continue;
            PortEntry entry;
            entry.path = device.path;
            entry.name = entry.path;
            entry.serialNumber = device.serialNumber;
            entry.description = Tr::tr("VM32 USB Bootloader（%1；用-p %2连接）").arg(model.model, entry.path);
            entry.vendorId = device.vendorId;
            entry.productId = device.productId;
            entry.usb = true;
            found << entry;
            break;
        }
    }
    libusb_exit(context);
    return found;
}

} // namespace

QList<PortEntry> PortScanner::extraPorts() const
{
    QList<PortEntry> ports;
    for (const Source &source : sources)
        ports << source();
    return ports;
}

QList<PortEntry> PortScanner::scan(const QList<UsbBootloaderId> &usb)
{
    QList<PortEntry> ports = systemPorts() + extraPorts();
    if (!usb.isEmpty())
        ports << usbBootloaders(usb);
    return ports;
}

// A full port enumeration costs milliseconds of CPU; a serial adapter that
// comes or goes changes the system's stamp, so the enumeration is repeated
// only then. The extra sources are asked
// every time; that is cheap.
QList<PortEntry> PortScanner::rescan()
{
    const QStringList names = systemPortsStamp();
    if (!scannedOnce || names.isEmpty() || names != deviceNames) {
        knownSystemPorts = systemPorts();
        deviceNames = names;
        scannedOnce = true;
    }
    return knownSystemPorts + extraPorts();
}

QString portAnnouncementDirectory()
{
    QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/runtime-") + QString::fromLocal8Bit(qgetenv("USER"));
    return runtime + QStringLiteral("/vm32sim");
}

// One file per announcing process, named by its pid: "<path>\t<model>".
QList<PortEntry> announcedPorts()
{
    QList<PortEntry> result;
    QDir dir(portAnnouncementDirectory());
    const QStringList files = dir.entryList({QStringLiteral("*.port")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const qint64 pid = QFileInfo(name).baseName().toLongLong();
        QFile file(dir.filePath(name));
        if (!processAlive(pid)) {
            file.remove(); // left behind by a vm32sim that was killed
            continue;
        }
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList fields = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char('\t'));
        if (fields.size() != 2 || !QFileInfo::exists(fields[0]))
            continue;
        PortEntry p;
        p.path = fields[0];
        p.name = fields[0];
        p.description = Tr::tr("VM32虚拟芯片%1（vm32sim）").arg(fields[1]);
        p.virtualChip = true;
        result << p;
    }
    return result;
}
