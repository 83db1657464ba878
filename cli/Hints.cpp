/*
 * Turns a failed job into a stable code and, where one helps, a hint for the user. The two probes
 * ask the system why a serial port or USB device would not open; diagnose then judges the
 * failure's text, flags and addresses together with what a probe found. Only the failures to open
 * a port or device look at the probe's result, so a default PortAccess serves for the others. The
 * text is matched in its Chinese source form, so rewording a job's message elsewhere changes the
 * code given here.
 */
#include "cli/Hints.h"

#include "device/ChipCatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libusb.h>

namespace {

// The prefixes are UTF-8 literals with Chinese text, so they are decoded as UTF-8; a Latin-1
// conversion would never match them.
bool startsWith(const QString &text, const char *prefix)
{
    return text.startsWith(QString::fromUtf8(prefix));
}

// A step the chip answered with NACK.
bool refused(const Failure &f)
{
    return f.message.endsWith(QStringLiteral("响应应答码错误"));
}

// A read command whose block the chip refused or answered short.
bool readFailed(const Failure &f)
{
    // The step's name is searched for anywhere, since a job may put its own text in front of it,
    // as the option-byte load does; the reason has to be at the end.
    return f.message.contains(QStringLiteral("读Memory"))
           && (refused(f) || f.message.endsWith(QStringLiteral("返回数据长度错误")));
}

// Pads to eight digits, so 0x1F becomes 0x0000001f.
QString hex8(quint32 value)
{
    return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
}

// The end is exclusive, so a size of 0 contains nothing. The sum is made in 64 bits: a range that
// reaches the top of the 32-bit address space does not wrap to a small end.
bool within(quint64 address, quint64 start, quint64 size)
{
    return address >= start && address < start + size;
}

// Flash, SRAM and the model's own registers: where a read can succeed.
bool inMemoryMap(quint32 address, const Failure &f, const ChipModel *model)
{
    if (within(address, kFlashBase, quint64(f.flashSize)) || (address >= kSramBase && address <= kSramEnd))
        return true;
    return model
           && (within(address, model->optionReadAddress, kOptionAreaSize)
               || within(address, model->flashSizeRegister, quint64(model->flashSizeReadLength)));
}

// Needs a flash size above 0, or the last flash address would wrap below the base; diagnose calls
// it only inside that condition. With a base of 0x08000000 and 64 KB, the flash ends at
// 0x0800ffff.
QString memoryMapText(const Failure &f, const ChipModel *model)
{
    QString text = QStringLiteral("flash %1-%2, SRAM %3-%4")
                       .arg(hex8(kFlashBase), hex8(kFlashBase + quint32(f.flashSize) - 1), hex8(kSramBase),
                            hex8(kSramEnd));
    if (model)
        text += QStringLiteral(", option bytes %1").arg(hex8(model->optionReadAddress));
    return text;
}

// A hint with its code.
Diagnosis said(const char *code, const QString &hint = QString())
{
    return {QLatin1String(code), hint};
}

} // namespace

// Lack of permission is looked for first and ends the probe, with the owner, group and mode for
// the hint. Otherwise /proc is searched for a process holding the port; a holderPid of 0 means
// that none was seen, not that the port is free.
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
            if (const passwd *u = ::getpwuid(info.st_uid))
                access.owner = QString::fromLocal8Bit(u->pw_name);
            // Drops the file type and keeps the permission bits: a character device's 020660
            // becomes 0660.
            access.mode = info.st_mode & 07777;
            // Both bits are required: with mode 0640 the group can only read, and joining it would
            // not open the port.
            access.groupReadWrite = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        }
        return access;
    }
    // Whoever has the node open; only processes we may look into are seen.
    const QString target = QFileInfo(path).canonicalFilePath();
    const qint64 self = ::getpid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        // This process may have the port open itself and must not be named as the other program.
        if (pid.toLongLong() == self)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // Links to device nodes are listed only with QDir::System; without it the serial port
        // would never be found.
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            // The links name the real node, which is why the path was made canonical: a port given
            // through a symbolic link would not match otherwise.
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
        // Opened only to learn the result, then closed at once. An error other than
        // LIBUSB_ERROR_ACCESS leaves usbFound true and permissionDenied false, which diagnose
        // reports as usb_open_failed.
        const int result = libusb_open(list[i], &handle);
        if (result == 0)
            libusb_close(handle);
        access.permissionDenied = result == LIBUSB_ERROR_ACCESS;
        break;
    }
    // A negative count is an error and there is no list to free. Otherwise the 1 also drops the
    // reference held on each device, so this comes after the last use of list[i].
    if (count >= 0)
        libusb_free_device_list(list, 1);
    return access;
}

// The codes are listed in the man page (FAILURE CODES); scripts depend on
// them, so they only ever grow.
Diagnosis diagnose(const Failure &f, const PortAccess &access)
{
    // The first match wins, so the order of the tests is part of the result: the specific causes
    // come first and the general codes at the end.
    if (startsWith(f.message, "USB连接失败")) {
        const QString id = QStringLiteral("%1:%2").arg(f.usbVendorId, 4, 16, QLatin1Char('0'))
                               .arg(f.usbProductId, 4, 16, QLatin1Char('0'));
        if (access.usbFound && access.permissionDenied)
            return said("permission_denied",
                        QStringLiteral("no permission to open the USB device %1: install the udev rule "
                                       "70-vmisp.rules (the package does; see the README's Install section), then "
                                       "plug the chip in again")
                            .arg(id));
        if (!access.usbFound)
            return said("usb_not_found", QStringLiteral("no USB device %1 is plugged in: connect the chip held in "
                                                        "its bootloader (lsusb lists it), or give its VID:PID with --usb")
                                             .arg(id));
        return said("usb_open_failed");
    }
    if (startsWith(f.message, "串口打开失败")) {
        if (access.permissionDenied) {
            // A group is worth joining only when it opens the device, and
            // root never is.
            if (access.groupReadWrite && !access.group.isEmpty() && access.group != QLatin1String("root"))
                return said("permission_denied",
                            QStringLiteral("no permission to open %1 (group %2): sudo usermod -aG %2 $USER, then "
                                           "log in again")
                                .arg(f.portPath, access.group));
            return said("permission_denied",
                        QStringLiteral("no permission to open %1: it belongs to %2:%3 with mode %4, which no group "
                                       "of yours opens; install the udev rule 70-vmisp.rules (see the README's "
                                       "Install section) for a VM32 adapter, or have the device given to the "
                                       "dialout group and join it (sudo usermod -aG dialout $USER)")
                            .arg(f.portPath, access.owner.isEmpty() ? QStringLiteral("?") : access.owner,
                                 access.group.isEmpty() ? QStringLiteral("?") : access.group)
                            .arg(access.mode, 4, 8, QLatin1Char('0')));
        }
        // Comes before the search of the message because it can name the program. The words "lock"
        // and "busy" below serve when the holder could not be seen, such as a process of another
        // user.
        if (access.holderPid != 0)
            return said("port_busy", QStringLiteral("%1 is in use by another program (pid %2, %3); close it and try again")
                                         .arg(f.portPath).arg(access.holderPid).arg(access.holderName));
        static const QRegularExpression busy(QStringLiteral("lock|busy"), QRegularExpression::CaseInsensitiveOption);
        if (busy.match(f.message).hasMatch())
            return said("port_busy",
                        QStringLiteral("%1 is in use by another program; close it and try again").arg(f.portPath));
        return said("port_open_failed");
    }
    // Tested before the steps below because a lost link can make any of them fail with its own
    // message, and advice about baud rate or model would then mislead.
    if (f.linkLost)
        return said("link_lost", QStringLiteral("the link was lost: the port closed or the adapter was unplugged; "
                                                "plug it back in, reset the chip into its bootloader and start again"));
    if (startsWith(f.message, "控制线设置失败"))
        return said("control_lines_failed",
                    QStringLiteral("this port cannot drive DTR/RTS: a pseudo-terminal (such as a vm32sim port) "
                                   "and some adapters have no modem lines"));
    // The chip keeps the rate of its first synchronisation until reset.
    if (startsWith(f.message, "自动波特率握手失败"))
        return said("handshake_failed",
                    QStringLiteral("reset the chip into its bootloader, or use the baud rate of the first connect"));
    if (f.outOfStep)
        return said("out_of_step",
                    QStringLiteral("the chip answered out of step, as if inside a command begun before this connect: "
                                   "reset it into its bootloader and connect again"));
    if (startsWith(f.message, "USB握手失败"))
        return said("handshake_failed", QStringLiteral("reset the chip into its bootloader"));
    // The catalogue holds no chip identifiers, so the model is whatever -c
    // says; another model's register reads are refused or answered short.
    if (startsWith(f.message, "获取Flash大小失败"))
        return said("model_mismatch",
                    QStringLiteral("-c %1 may not name this chip's model: the chip did not answer the flash-size "
                                   "read of a %1 as one does; the tool cannot tell the model itself")
                        .arg(f.chip));
    // Must come before the general read test, which would judge the same failure by its address
    // and could miss the model as the cause. An option-byte load that failed in another way, such
    // as a timeout, goes on to the later tests.
    if (startsWith(f.message, "可选字节配置加载失败") && readFailed(f))
        return said("model_mismatch",
                    QStringLiteral("-c %1 may not name this chip's model: the chip did not answer the option-byte "
                                   "read of a %1 as one does; the tool cannot tell the model itself")
                        .arg(f.chip));
    if (readFailed(f) && f.flashSize > 0) {
        const ChipModel *model = findChipModel(f.chip);
        const quint64 flashEnd = quint64(kFlashBase) + quint64(f.flashSize);
        // A length of 0 counts as one byte. With 64 KB at 0x08000000 flashEnd is 0x08010000; a
        // 256-byte block at 0x0800ff80 ends at 0x08010080 and so runs past it.
        const quint64 blockEnd = quint64(f.refusedAddress) + quint64(qMax(f.refusedLength, 1));
        // Covers a read whose refused block starts outside the flash though the read began inside:
        // 0x200 bytes from 0x0800ff00 in that 64 KB flash can be refused at 0x08010000, which is
        // not within the flash itself.
        const bool requestRunsPast = f.requestSize > 0 && within(f.requestAddress, kFlashBase, quint64(f.flashSize))
                                     && quint64(f.requestAddress) + f.requestSize > flashEnd;
        // The refused block runs out of the flash, by itself or as part of a
        // read that began inside it.
        if (blockEnd > flashEnd
            && (within(f.refusedAddress, kFlashBase, quint64(f.flashSize)) || requestRunsPast))
            return said("out_of_range", QStringLiteral("the read runs past the end of this chip's flash (%1 KB, "
                                                       "last byte %2)")
                                            .arg(f.flashSize / 1024)
                                            .arg(hex8(quint32(flashEnd - 1))));
        // Blocks that cross the end were sorted out above, so this one lies wholly in the flash.
        // Only a NACK counts as protection; a short answer goes on and ends as job_failed.
        if (within(f.refusedAddress, kFlashBase, quint64(f.flashSize)) && refused(f))
            return said("read_protected",
                        QStringLiteral("the chip refused the read at %1 inside its flash: read protection "
                                       "(RDP=0xBB) refuses reads. `vmisp-cli -c %2 ob set RDP=0xAA` lowers it, and on "
                                       "such chips lowering it can erase the flash: have the firmware at hand")
                            .arg(hex8(f.refusedAddress), f.chip));
        // An address in SRAM or the model's registers is in the map and gets no range hint; a NACK
        // there ends as chip_refused below.
        if (!inMemoryMap(f.refusedAddress, f, model))
            return said("out_of_range", QStringLiteral("%1 is outside the memory map of this %2 (%3)")
                                            .arg(hex8(f.refusedAddress), f.chip, memoryMapText(f, model)));
    }
    if (f.message == QStringLiteral("程序校验失败") || startsWith(f.message, "校验不一致"))
        return said("verify_failed");
    // Before the NACK test, so a message that has both is a timeout.
    if (f.message.contains(QStringLiteral("超时")))
        return said("timeout");
    if (refused(f))
        return said("chip_refused");
    // Catches what no test knew, so a failure is never left without a code.
    return said("job_failed");
}
