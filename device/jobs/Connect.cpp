// The connect job and the line sequences: open the link, drive the boot
// lines, wake the bootloader, read who it is.
#include "device/protocol/Bootloader.h"
#include "base/Tr.h"
#include "device/protocol/ChipCatalogue.h"
#include "device/link/ControlLines.h"
#include "device/link/LinkKinds.h"
#include "device/jobs/JobSteps.h"
#include "device/jobs/Jobs.h"

#include <QtDebug>

int singleByteTimeoutMs(int baudRate)
{
    return int(1000.0 / baudRate * 11 + 2);
}

bool runLines(Bootloader &chip, const LineSequence &sequence, const JobHooks &hooks, QString &message)
{
    if (sequence.isEmpty())
        return true;
    QString line;
    // A link without modem lines refuses every line step.
    struct NoLines : ControlLines {
        bool setDtr(bool) override { return false; }
        bool setRts(bool) override { return false; }
    } none;
    ControlLines *lines = hooks.lines ? hooks.lines : chip.link().controlLines();
    if (runLineSequence(sequence, lines ? *lines : none, line))
        return true;
    message = Tr::tr("控制线设置失败：") + line;
    return false;
}

JobResult connectChip(const ConnectRequest &request, const JobHooks &hooks, std::unique_ptr<Bootloader> &chip)
{
    chip.reset();
    JobResult result;
    // A name outside the catalogue has no byte order or memory map to talk with.
    const ChipModel *row = findChipModel(request.model);
    if (!row) {
        result.message = Tr::tr("芯片型号不存在");
        return result;
    }
    if (hooks.say)
        hooks.say(Tr::tr("正在连接设备..."));
    auto made = std::make_unique<Bootloader>(hooks.makeLink ? hooks.makeLink(request.link) : makeLink(request.link), *row, hooks.say);
    made->setRetries(request.retries);
    made->setQuietSteps(request.quiet);
    Link &link = made->link();
    const auto failed = [&](const QString &message, FailureKind kind) {
        result.message = message;
        result.linkLost = made->linkLost();
        result.kind = result.linkLost ? FailureKind::LostLink : kind;
        made->settle();
        link.close();
        return result;
    };
    QString message;
    if (!link.open(request.link, message)) {
        result.openFailure = link.openFailure();
        return failed(message, FailureKind::PortOpen);
    }
    // Boards wired for auto-boot get their reset and boot pins driven first.
    // A link without the lines (socket://) refuses a sequence rather than
    // connect as if it had run; USB's own wake needs none.
    if ((link.controlLines() || request.link.link != LinkKind::Usb)
        && !runLines(*made, request.bootSequence, hooks, message))
        return failed(message, FailureKind::ControlLines);
    // A serial chip measures the baud rate on the 0x7F; a USB one only wakes.
    const bool autoBaud = link.traits().autoBaud;
    if (hooks.say)
        hooks.say(autoBaud ? Tr::tr("自动波特率握手...") : Tr::tr("USB握手..."));
    if (!made->synchronise(message))
        return failed(message, FailureKind::NoSync);
    if (!autoBaud && hooks.say)
        hooks.say(Tr::tr("USB握手成功"));
    if (request.link.link != LinkKind::Usb)
        qDebug().noquote() << Tr::tr("单字节等待超时时间： %1").arg(singleByteTimeoutMs(request.link.baudRate));
    if (!made->identify(result.identity, message)) {
        result.identity = ChipIdentity();
        // The flash-size read is the first command another model answers differently.
        result.modelRead = made->failedAtModelRead();
        return failed(message, made->failure());
    }
    result.ok = true;
    result.message = Tr::tr("设备连接成功");
    result.chipWasSynchronised = made->metSynchronisedChip();
    chip = std::move(made);
    return result;
}
