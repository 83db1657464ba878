#include "cli/Hints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libusb.h>

namespace {

bool startsWith(const QString &text, const char *prefix)
{
    return text.startsWith(QString::fromUtf8(prefix));
}

// A step the chip answered with NACK.
bool refused(const Failure &f)
{
    return f.message.endsWith(QStringLiteral("响应应答码错误"));
}

} // namespace

PortAccess probePortAccess(const QString &path)
{
    PortAccess access;
    const QByteArray node = QFile::encodeName(path);
    if (::access(node.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
        access.permissionDenied = true;
        struct stat info {};
        if (::stat(node.constData(), &info) == 0) {
            if (const group *g = ::getgrgid(info.st_gid))
                access.group = QString::fromLocal8Bit(g->gr_name);
        }
        return access;
    }
    // Whoever has the node open; only processes we may look into are seen.
    const QString target = QFileInfo(path).canonicalFilePath();
    const qint64 self = ::getpid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        if (pid.toLongLong() == self)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() != target)
                continue;
            access.holderPid = pid.toLongLong();
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly))
                access.holderName = QString::fromLocal8Bit(comm.readAll()).trimmed();
            return access;
        }
    }
    return access;
}

PortAccess probeUsbAccess(quint16 vendorId, quint16 productId)
{
    PortAccess access;
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0 || desc.idVendor != vendorId
            || desc.idProduct != productId)
            continue;
        access.usbFound = true;
        libusb_device_handle *handle = nullptr;
        const int result = libusb_open(list[i], &handle);
        if (result == 0)
            libusb_close(handle);
        access.permissionDenied = result == LIBUSB_ERROR_ACCESS;
        break;
    }
    if (count >= 0)
        libusb_free_device_list(list, 1);
    return access;
}

QString failureHint(const Failure &f, const PortAccess &access)
{
    if (startsWith(f.message, "USB连接失败")) {
        const QString id = QStringLiteral("%1:%2").arg(f.usbVendorId, 4, 16, QLatin1Char('0'))
                               .arg(f.usbProductId, 4, 16, QLatin1Char('0'));
        if (access.usbFound && access.permissionDenied)
            return QStringLiteral("no permission to open the USB device %1: install the udev rule 70-vmisp.rules "
                                  "(the package does; see the README's Install section), then plug the chip in again")
                .arg(id);
        if (!access.usbFound)
            return QStringLiteral("no USB device %1 is plugged in: connect the chip held in its bootloader "
                                  "(lsusb lists it), or give its VID:PID with --usb")
                .arg(id);
        return QString();
    }
    if (startsWith(f.message, "串口打开失败")) {
        if (access.permissionDenied) {
            const QString group = access.group.isEmpty() ? QStringLiteral("dialout") : access.group;
            return QStringLiteral("no permission to open %1 (group %2): sudo usermod -aG %2 $USER, then log in again")
                .arg(f.portPath, group);
        }
        if (access.holderPid != 0)
            return QStringLiteral("%1 is in use by another program (pid %2, %3); close it and try again")
                .arg(f.portPath).arg(access.holderPid).arg(access.holderName);
        static const QRegularExpression busy(QStringLiteral("lock|busy"), QRegularExpression::CaseInsensitiveOption);
        if (busy.match(f.message).hasMatch())
            return QStringLiteral("%1 is in use by another program; close it and try again").arg(f.portPath);
        return QString();
    }
    if (f.linkLost)
        return QStringLiteral("the link was lost: the port closed or the adapter was unplugged; "
                              "plug it back in, reset the chip into its bootloader and start again");
    if (startsWith(f.message, "控制线设置失败"))
        return QStringLiteral("this port cannot drive DTR/RTS: a pseudo-terminal (such as a vm32sim port) "
                              "and some adapters have no modem lines");
    // The chip keeps the rate of its first synchronisation until reset.
    if (startsWith(f.message, "自动波特率握手失败"))
        return QStringLiteral("reset the chip into its bootloader, or use the baud rate of the first connect");
    if (f.outOfStep)
        return QStringLiteral("the chip answered out of step, as if inside a command begun before this connect: "
                              "reset it into its bootloader and connect again");
    if (startsWith(f.message, "USB握手失败"))
        return QStringLiteral("reset the chip into its bootloader");
    // The catalogue holds no chip identifiers, so the model is whatever -c says.
    if (startsWith(f.message, "获取Flash大小失败") && refused(f))
        return QStringLiteral("-c %1 may not name this chip's model: the chip refused the flash-size register "
                              "of a %1; the tool cannot tell the model itself")
            .arg(f.chip);
    if (startsWith(f.message, "可选字节配置加载失败") && refused(f))
        return QStringLiteral("-c %1 may not name this chip's model: the chip refused the option-byte area "
                              "of a %1; the tool cannot tell the model itself")
            .arg(f.chip);
    if (f.job == WorkReadMemory && refused(f))
        return QStringLiteral("the chip refused the read at 0x%1 (flash size %2 KB); read protection (RDP=0xBB) "
                              "refuses reads, and `vmisp-cli -c %3 ob set RDP=0xAA` lifts it and erases the flash")
            .arg(f.refusedAddress, 8, 16, QLatin1Char('0'))
            .arg(f.flashSize / 1024)
            .arg(f.chip);
    return QString();
}
