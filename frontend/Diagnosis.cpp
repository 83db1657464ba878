/*
 * Turns a failed job into a stable code, with advice worded once for the command line and once for
 * the window. failureOf gathers the job's result and requests into one Failure, accessOf asks the
 * system about a port that would not open, and diagnose chooses by the failure's kind, handing
 * open failures and wrong answers to helpers that look closer. A non-zero vendor or product
 * identifier marks a failure as USB; otherwise portPath names a local or network port. The first
 * check that fits gives the answer, so their order decides which code scripts see.
 */
#include "frontend/Diagnosis.h"
#include "device/link/SystemPorts.h"
#include "base/Tr.h"

#include "device/protocol/ChipCatalogue.h"
#include "device/link/NetworkLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <libusb.h>

namespace {

// A read whose block the chip refused or answered short: the job says which
// block it stopped at.
bool readFailed(const Failure &f)
{
    return f.readStopped;
}

// Pads to eight lower-case digits: 255 becomes 0x000000ff.
QString hex8(quint32 value)
{
    return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
}

// The end is exclusive, and a size of 0 holds no address. The sum is 64-bit so that a range near
// the top of the 32-bit space does not wrap: 0xffffff00 plus 0x200 stays above its start.
bool within(quint64 address, quint64 start, quint64 size)
{
    return address >= start && address < start + size;
}

// Flash, SRAM and the model's own registers: where a read can succeed.
bool inMemoryMap(quint32 address, const Failure &f, const ChipModel *model)
{
    // The flash size must be positive here, as a negative one would turn into a huge unsigned
    // size; readFailure returns before this for 0 or less. kSramEnd is itself an SRAM address,
    // hence <= where the flash end is exclusive.
    if (within(address, kFlashBase, quint64(f.flashSize)) || (address >= kSramBase && address <= kSramEnd))
        return true;
    // Without a catalogue row, only flash and SRAM count as mapped.
    return model
           && (within(address, model->optionReadAddress, kOptionAreaSize)
               || within(address, model->flashSizeRegister, quint64(model->flashSizeReadLength)));
}

QString memoryMapText(const Failure &f, const ChipModel *model)
{
    // The flash end shown is its last byte, so 64 KB ends at base + 0xffff; a size of 0 would
    // print the byte before the base.
    QString text = Tr::tr("Flash %1-%2，SRAM %3-%4")
                       .arg(hex8(kFlashBase), hex8(kFlashBase + quint32(f.flashSize) - 1), hex8(kSramBase),
                            hex8(kSramEnd));
    if (model)
        text += Tr::tr("，可选字节%1")
                    .arg(hex8(model->optionReadAddress));
    return text;
}

// A code with the command line's hint and the window's line.
Diagnosis diagnosed(const char *code, const QString &hint = QString(), const QString &window = QString())
{
    return {QLatin1String(code), hint, window};
}

} // namespace

Failure failureOf(WorkType job, const JobResult &result, const ConnectRequest &connect, const ReadRequest &read,
                  int flashSize)
{
    Failure f;
    f.job = job;
    f.message = result.message;
    f.kind = result.kind;
    f.openFailure = result.openFailure;
    f.modelRead = result.modelRead;
    f.readStopped = result.readStopped;
    f.chip = connect.model;
    // Only one side is filled: over USB the path stays empty, over other links both identifiers
    // stay 0. The later functions tell the links apart by this.
    const bool usb = connect.link.link == LinkKind::Usb;
    f.portPath = usb ? QString() : portPath(connect.link.portName);
    f.usbVendorId = usb ? quint16(connect.link.usbVendorId) : 0;
    f.usbProductId = usb ? quint16(connect.link.usbProductId) : 0;
    f.refusedAddress = result.blockAddress;
    f.refusedLength = result.blockLength;
    // Other jobs keep a request size of 0, which switches off the check for a read running past
    // the flash end.
    if (job == WorkReadMemory) {
        f.requestAddress = read.start;
        f.requestSize = read.size;
    }
    // A connect learns the size itself, so the caller's value, which can only be from before it,
    // is ignored for that job.
    f.flashSize = job == WorkConnect ? result.identity.flashSize : flashSize;
    return f;
}

PortAccess probeUsbAccess(quint16 vendorId, quint16 productId)
{
    PortAccess access;
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &list);
    for (ssize_t i = 0; i < count; ++i) {
        // A device whose descriptor cannot be read is passed over like one with other identifiers.
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0 || desc.idVendor != vendorId
            || desc.idProduct != productId)
            continue;
        access.usbFound = true;
        // Opening the device is the test itself, and the handle is closed at once so that the
        // probe does not keep it. Only the first match is tried, even if several devices share the
        // identifiers.
        libusb_device_handle *handle = nullptr;
        const int result = libusb_open(list[i], &handle);
        if (result == 0)
            libusb_close(handle);
        // Any other error leaves this false, so the device counts as found but not denied and
        // portOpenFailure answers usb_open_failed.
        access.permissionDenied = result == LIBUSB_ERROR_ACCESS;
        break;
    }
    // A negative count is an error and leaves no list to free, while an empty list still has to be
    // freed. The 1 also drops the reference on each device, so this must come after the last use
    // of list[i].
    if (count >= 0)
        libusb_free_device_list(list, 1);
    return access;
}

namespace {

Diagnosis portOpenFailure(const Failure &f, const PortAccess &access)
{
    if (f.usbVendorId != 0 || f.usbProductId != 0) {
        // Four hex digits each, as lsusb prints them: 0x12 becomes 0012.
        const QString id = QStringLiteral("%1:%2").arg(f.usbVendorId, 4, 16, QLatin1Char('0'))
                               .arg(f.usbProductId, 4, 16, QLatin1Char('0'));
        if (access.usbFound && access.permissionDenied)
            return diagnosed("permission_denied",
                        Tr::tr("没有权限打开USB设备%1：请安装udev规则70-vmisp.rules（安装包已带有，"
                               "见README的Install一节），然后重新插入芯片", "vmisp-cli")
                            .arg(id),
                        Tr::tr("没有权限打开USB设备%1：请安装udev规则70-vmisp.rules（安装包已带有，"
                                       "见README的Install一节），然后重新插入芯片")
                            .arg(id));
        if (!access.usbFound)
            return diagnosed("usb_not_found",
                        Tr::tr("没有插入USB设备%1：请连接处于Bootloader中的芯片（lsusb可列出），或用--usb给出它的VID:PID")
                            .arg(id),
                        Tr::tr("没有插入USB设备%1：请连接处于Bootloader中的芯片（lsusb可列出），"
                                       "或检查VID和PID")
                            .arg(id));
        // The device is there and the probe was not denied, so there is no advice to add to the
        // job's own text.
        return diagnosed("usb_open_failed");
    }
    // Must come before the device checks: accessOf probes nothing for a network port, so the
    // access facts are all at their defaults.
    if (isNetworkPort(f.portPath))
        return diagnosed("port_open_failed",
                    Tr::tr("%1无法打开：请检查主机和TCP端口、串口服务器是否在运行，rfc2217://还需服务器支持RFC 2217").arg(f.portPath),
                    Tr::tr("无法打开网络串口%1：请检查主机和端口、串口服务器是否在运行，"
                                   "rfc2217://还需服务器支持RFC 2217").arg(f.portPath));
    if (access.permissionDenied) {
        // A group is worth joining only when it opens the device, and
        // root never is.
        if (access.groupReadWrite && !access.group.isEmpty() && access.group != QLatin1String("root"))
            return diagnosed("permission_denied",
                        Tr::tr("没有权限打开%1（属于用户组%2）：执行 sudo usermod -aG %2 $USER，然后重新登录", "vmisp-cli")
                            .arg(f.portPath, access.group),
                        Tr::tr("没有权限打开%1（属于用户组%2）：执行 sudo usermod -aG %2 $USER，"
                                       "然后重新登录")
                            .arg(f.portPath, access.group));
        // Reached when joining the group would not help or is not advisable. An owner or group the
        // system did not name shows as "?".
        const QString owner = access.owner.isEmpty() ? QStringLiteral("?") : access.owner;
        const QString group = access.group.isEmpty() ? QStringLiteral("?") : access.group;
        // Octal with four digits, as chmod takes it: the value 432 becomes 0660.
        const QString mode = QStringLiteral("%1").arg(access.mode, 4, 8, QLatin1Char('0'));
        return diagnosed("permission_denied",
                    Tr::tr("没有权限打开%1：它属于%2:%3，权限%4，"
                           "你所在的用户组都不能打开；VM32适配器请安装udev规则70-vmisp.rules（见README的Install一"
                           "节），或把设备交给dialout组并加入该组（sudo usermod -aG dialout $USER）", "vmisp-cli")
                        .arg(f.portPath, owner, group, mode),
                    Tr::tr("没有权限打开%1：它属于%2:%3，权限%4，你所在的用户组都不能打开；"
                                   "VM32适配器请安装udev规则70-vmisp.rules（见README的Install一节），"
                                   "或把设备交给dialout组并加入该组（sudo usermod -aG dialout $USER）")
                        .arg(f.portPath, owner, group, mode));
    }
    // Needs a known process, since the text names it; a holder that is only known to exist gets
    // the shorter text below.
    if (access.holderPid != 0)
        return diagnosed("port_busy",
                    Tr::tr("%1正被另一个程序占用（进程%2，%3）：请关闭它后重试", "vmisp-cli")
                        .arg(f.portPath).arg(access.holderPid).arg(access.holderName),
                    Tr::tr("%1正被另一个程序占用（进程%2，%3）：请关闭它后重试")
                        .arg(f.portPath).arg(access.holderPid).arg(access.holderName));
    // The system's own reason: the port's lock is held.
    if (access.heldElsewhere || f.openFailure == OpenFailure::Busy)
        return diagnosed("port_busy",
                    Tr::tr("%1正被另一个程序占用：请关闭它后重试", "vmisp-cli").arg(f.portPath),
                    Tr::tr("%1正被另一个程序占用：请关闭它后重试").arg(f.portPath));
    // Neither permission nor another program explains it, so the code stands alone.
    return diagnosed("port_open_failed");
}

// The chip answered a read wrongly or not in full: which read, and where, tells why.
Diagnosis readFailure(const Failure &f)
{
    // The catalogue holds no chip identifiers, so the model is whatever the
    // user says; another model's register reads are refused or answered short.
    if (f.modelRead && f.job == WorkConnect)
        return diagnosed("model_mismatch",
                    Tr::tr("-c %1可能不是这颗芯片的型号：芯片没有像%1那样应答Flash大小的读取；工具无法自行识别型号")
                        .arg(f.chip),
                    Tr::tr("芯片型号%1可能选错了：芯片没有像%1那样应答Flash大小的读取；"
                                   "工具无法自行识别型号，请选择芯片的真实型号")
                        .arg(f.chip));
    // For jobs other than a connect, the read at the model's own address is taken to be that of
    // the option bytes, and the text says so.
    if (f.modelRead)
        return diagnosed("model_mismatch",
                    Tr::tr("-c %1可能不是这颗芯片的型号：芯片没有像%1那样应答可选字节的读取；工具无法自行识别型号")
                        .arg(f.chip),
                    Tr::tr("芯片型号%1可能选错了：芯片没有像%1那样应答可选字节的读取；"
                                   "工具无法自行识别型号，请选择芯片的真实型号")
                        .arg(f.chip));
    // Without a stopped block or a flash size, the addresses below prove nothing, so only the kind
    // picks the code. Jobs that are not reads end here too.
    if (!readFailed(f) || f.flashSize <= 0)
        return diagnosed(f.kind == FailureKind::Refused ? "chip_refused" : "job_failed");
    const ChipModel *model = findChipModel(f.chip);
    // 64-bit, so neither end can wrap. Both are exclusive: the first address after the flash and
    // after the block.
    const quint64 flashEnd = quint64(kFlashBase) + quint64(f.flashSize);
    // A length of 0 counts as one byte, so a block starting exactly at the flash end still lies
    // past it.
    const quint64 blockEnd = quint64(f.refusedAddress) + quint64(qMax(f.refusedLength, 1));
    // Covers a block that starts beyond the flash. With 64 KB, a read of 1024 bytes from offset
    // 65024 may stop at a block at offset 65536: that block is outside, but the request began
    // inside and ends at 66048.
    const bool requestRunsPast = f.requestSize > 0 && within(f.requestAddress, kFlashBase, quint64(f.flashSize))
                                 && quint64(f.requestAddress) + f.requestSize > flashEnd;
    // The refused block runs out of the flash, by itself or as part of a
    // read that began inside it.
    if (blockEnd > flashEnd && (within(f.refusedAddress, kFlashBase, quint64(f.flashSize)) || requestRunsPast))
        return diagnosed("out_of_range",
                    Tr::tr("读取超出了芯片Flash的末尾（%1 KB，最后一个字节%2）", "vmisp-cli")
                        .arg(f.flashSize / 1024)
                        .arg(hex8(quint32(flashEnd - 1))),
                    Tr::tr("读取超出了芯片Flash的末尾（%1 KB，最后一个字节%2）")
                        .arg(f.flashSize / 1024)
                        .arg(hex8(quint32(flashEnd - 1))));
    // The range check above has taken the blocks that cross the end, so this one lies wholly
    // inside the flash, where a refusal points to read protection. A short answer does not, and
    // falls through to job_failed.
    if (within(f.refusedAddress, kFlashBase, quint64(f.flashSize)) && f.kind == FailureKind::Refused)
        return diagnosed("read_protected",
                    Tr::tr("芯片拒绝读取Flash内的地址%1：读保护（RDP=0xBB）会拒绝读取。`vmisp-cli -c %2 ob set"
                           " RDP=0xAA`可降低读保护，在此类芯片上降低读保护等级可能会擦除Flash，请备好固件")
                        .arg(hex8(f.refusedAddress), f.chip),
                    Tr::tr("芯片拒绝读取Flash内的地址%1：读保护（RDP=0xBB）会拒绝读取。在可选字节页把RDP"
                                   "改为0xAA可解除，在此类芯片上降低读保护等级可能会擦除Flash，请备好固件")
                        .arg(hex8(f.refusedAddress)));
    // A null model is allowed; the map text then leaves out the option bytes.
    if (!inMemoryMap(f.refusedAddress, f, model))
        return diagnosed("out_of_range",
                    Tr::tr("%1不在这颗%2的存储空间内（%3）")
                        .arg(hex8(f.refusedAddress), f.chip, memoryMapText(f, model)),
                    Tr::tr("%1不在这颗%2的存储空间内（%3）")
                        .arg(hex8(f.refusedAddress), f.chip, memoryMapText(f, model)));
    // The address is one that can normally be read, such as SRAM or the option area, or flash that
    // was answered short; no cause is named.
    return diagnosed(f.kind == FailureKind::Refused ? "chip_refused" : "job_failed");
}

} // namespace

// The codes are listed in the man page (FAILURE CODES); scripts depend on
// them, so they only ever grow. Each follows from what the failure met.
Diagnosis diagnose(const Failure &f, const PortAccess &access)
{
    const bool network = isNetworkPort(f.portPath);
    // Each case returns except None, which leaves the switch for the general code at the end.
    switch (f.kind) {
    case FailureKind::PortOpen:
        return portOpenFailure(f, access);
    case FailureKind::LostLink:
        // A served port went away with its server or the network, not a cable.
        if (network)
            return diagnosed("link_lost",
                        Tr::tr("与串口服务器%1的连接已断开：请检查服务器和网络，让芯片复位进入Bootloader后重新开始").arg(f.portPath),
                        Tr::tr("与串口服务器%1的连接已断开：请检查服务器和网络，让芯片复位进入Bootloader后重新开始").arg(f.portPath));
        return diagnosed("link_lost",
                    Tr::tr("与芯片的连接已丢失：端口已关闭或适配器已拔出；请重新插好，让芯片复位进入Bootloader后重新开始", "vmisp-cli"),
                    Tr::tr("与芯片的连接已丢失：端口已关闭或适配器已拔出；请重新插好，"
                                   "让芯片复位进入Bootloader后重新开始"));
    case FailureKind::ControlLines:
        return diagnosed("control_lines_failed",
                    Tr::tr("该端口不能驱动DTR/RTS：伪终端（如vm32sim的端口）和部分适配器没有这两条线"),
                    Tr::tr("该端口不能驱动DTR/RTS：伪终端（如vm32sim的端口）和部分适配器没有这两条线；"
                                   "请把启动方式设为“无”，手动让芯片进入Bootloader"));
    case FailureKind::NoSync:
        // USB has no baud rate or port to get wrong, so the advice is only to reset. This goes
        // before the serial text, which would print an empty port path.
        if (f.usbVendorId != 0 || f.usbProductId != 0)
            return diagnosed("handshake_failed", Tr::tr("请让芯片复位进入Bootloader"),
                        Tr::tr("请让芯片复位进入Bootloader后重新连接"));
        if (network)
            return diagnosed("handshake_failed",
                        Tr::tr("网络串口%1上没有芯片应答：请确认串口服务器的端口接到了芯片，芯片处于Bootloader中；网络链路慢时请用--retries N")
                            .arg(f.portPath),
                        Tr::tr("网络串口%1上没有芯片应答同步：请确认串口服务器的端口接到了芯片，芯片处于"
                                       "Bootloader中；网络链路慢时请增加重试次数")
                            .arg(f.portPath));
        // The chip keeps the rate of its first synchronisation until reset.
        return diagnosed("handshake_failed",
                    Tr::tr("请让芯片复位进入Bootloader，或使用首次连接时的波特率"),
                    Tr::tr("端口%1上没有芯片应答同步：请确认选对了端口，让芯片复位进入Bootloader，"
                                   "或使用首次连接时的波特率")
                        .arg(f.portPath));
    case FailureKind::OutOfStep:
        return diagnosed("out_of_step",
                    Tr::tr("芯片的应答与指令不同步，像是还在执行本次连接之前开始的指令：请让芯片复位进入Bootloader后重新连接", "vmisp-cli"),
                    Tr::tr("芯片的应答与指令不同步，像是还在执行本次连接之前开始的指令：请让芯片复位进入"
                                   "Bootloader后重新连接"));
    // The read-back after an option write: the chip reset itself and did not
    // give the area back, whatever its address.
    case FailureKind::OptionReadback:
        return diagnosed("option_readback_failed",
                    Tr::tr("写入可选字节后芯片已复位，但没有读回可选字节：请让芯片复位进入Bootloader，"
                           "连接后用`vmisp-cli -c %1 ob show`确认可选字节")
                        .arg(f.chip),
                    Tr::tr("写入可选字节后芯片已复位，但没有读回可选字节：请让芯片复位进入Bootloader，"
                                   "重新连接后加载可选字节确认"));
    // Go was sent whole: a second one would reach a program that may run.
    case FailureKind::GoUnanswered:
        return diagnosed("go_unanswered",
                    Tr::tr("程序可能已经在运行，Go指令没有重发：若板卡没有运行程序，请让芯片复位进入Bootloader后重试"),
                    Tr::tr("程序可能已经在运行，运行指令没有重发：若板卡没有运行程序，请让芯片复位进入"
                                   "Bootloader后重试"));
    // Silence is no answer about the model or the address: the chip, the
    // link or a busy computer stopped it.
    case FailureKind::NoReply:
        if (network)
            return diagnosed("timeout",
                        Tr::tr("网络串口%1没有返回数据：网络链路、串口服务器或芯片停止了应答；请检查服务器，让芯片复位进入Bootloader后重试")
                            .arg(f.portPath),
                        Tr::tr("网络串口%1没有返回数据：网络链路、串口服务器或芯片停止了应答；请检查服务器，"
                                       "让芯片复位进入Bootloader后重试")
                            .arg(f.portPath));
        return diagnosed("timeout",
                    Tr::tr("芯片没有应答：请让芯片复位进入Bootloader后重试；链路慢或电脑繁忙时，--retries N可对丢失的应答多重试几次"),
                    Tr::tr("芯片没有应答：请让芯片复位进入Bootloader后重试；链路慢或电脑繁忙时可稍后再试"));
    case FailureKind::LateReply:
        return diagnosed("late_reply",
                    Tr::tr("芯片应答了，但比链路此前的表现更晚：链路较慢或电脑繁忙；--retries N会等待迟到的应答并重试"),
                    Tr::tr("芯片的应答来得比链路此前的表现更晚：链路较慢或电脑繁忙；增加重试次数可等待迟到的"
                                   "应答并重试"));
    // The command line's hint stays empty; only the window gets a line, since it speaks of the
    // window's own button.
    case FailureKind::File:
        return diagnosed("file_unreadable", QString(),
                    Tr::tr("固件文件不存在或无法读取：请检查文件路径，或用“浏览”重新选择文件"));
    case FailureKind::Verify:
        return diagnosed("verify_failed");
    // Any job can arrive here, not just reads. One with neither read flag set gets chip_refused
    // for a refusal and job_failed for a short answer.
    case FailureKind::Refused:
    case FailureKind::ShortReply:
        return readFailure(f);
    case FailureKind::None:
        break;
    }
    return diagnosed("job_failed");
}

PortAccess accessOf(const Failure &f)
{
    // Probing can open a USB device or look through other processes' files, so other kinds get the
    // defaults at once.
    if (f.kind != FailureKind::PortOpen)
        return PortAccess();
    if (f.usbVendorId != 0 || f.usbProductId != 0)
        return probeUsbAccess(f.usbVendorId, f.usbProductId);
    // A network port has no device node to look at, and neither has an empty path.
    if (!f.portPath.isEmpty() && !isNetworkPort(f.portPath))
        return probePortAccess(f.portPath);
    return PortAccess();
}
