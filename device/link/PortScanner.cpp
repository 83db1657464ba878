#include "device/link/PortScanner.h"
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
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0)
            continue;
        for (const UsbBootloaderId &model : ids) {
            if (desc.idVendor != model.vendorId || desc.idProduct != model.productId)
                continue;
            uint8_t ports[8];
            const int depth = libusb_get_port_numbers(list[i], ports, int(sizeof ports));
            QStringList chain;
            for (int p = 0; p < depth; ++p)
                chain << QString::number(ports[p]);
            PortEntry entry;
            entry.path = QStringLiteral("usb:%1-%2").arg(libusb_get_bus_number(list[i])).arg(chain.join('.'));
            entry.name = entry.path;
            entry.description = Tr::tr("VM32 USB Bootloader（%1；用--usb连接）").arg(model.model);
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
