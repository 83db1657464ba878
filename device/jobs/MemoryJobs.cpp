// The jobs on a range of memory: read it, erase it, run from it.
#include "device/protocol/ChipCatalogue.h"
#include "base/Tr.h"
#include "device/jobs/DownloadPlan.h"
#include "device/jobs/JobSteps.h"

namespace {
const quint32 kBlockSize = 256;
}

// Any range the bootloader accepts, in blocks of at most 256 bytes.
JobResult readRange(Bootloader &chip, const ReadRequest &request, const JobHooks &hooks)
{
    say(hooks, Tr::tr("正在读Memory，起始地址：0x%1，数据大小：0x%2（%3）字节")
                   .arg(request.start, 8, 16, QLatin1Char('0'))
                   .arg(request.size, 0, 16)
                   .arg(request.size));
    Progress progress(hooks);
    progress.start();
    JobResult result;
    quint32 address = request.start;
    quint32 done = 0;
    while (done < request.size) {
        if (hooks.stopAsked())
            return ended(chip, false, Tr::tr("读Memory已中止：芯片内容未改动"), result);
        const quint32 block = qMin(request.size - done, kBlockSize);
        QByteArray data;
        QString error;
        const bool ok = chip.readMemory(address, int(block), data, error);
        result.blockAddress = address;
        result.blockLength = int(block);
        if (!ok)
            return ended(chip, false, Tr::tr("读Memory失败：") + error, result);
        result.data.append(data);
        address += block;
        done += block;
        progress.report(done, request.size);
    }
    // The window's notification carries the bytes as hexadecimal text.
    return ended(chip, true, QString::fromLatin1(result.data.toHex()), result);
}

// The same page erase as a download, so mass erase goes out only when every
// page of the flash is asked for.
JobResult eraseRange(Bootloader &chip, const EraseRequest &request, const JobHooks &)
{
    const quint32 start = request.all ? kFlashBase : request.start;
    const quint64 size = request.all ? quint64(chip.flashSize()) : request.size;
    QString reason;
    bool ok = false;
    if (size == 0) {
        reason = Tr::tr("擦除页编号无效");
    } else {
        const ErasePlan erase = erasePlanOf(start, quint32(size), chip.flashSize());
        ok = chip.erasePages(erase.pages, erase.massErase, reason);
    }
    // The steps already said "Flash擦除成功"; the result says what went.
    return ended(chip, ok,
                 ok ? Tr::tr("已擦除0x%1~0x%2，共%3字节")
                          .arg(start, 8, 16, QLatin1Char('0'))
                          .arg(quint32(start + size - 1), 8, 16, QLatin1Char('0'))
                          .arg(size)
                    : Tr::tr("Flash擦除失败：") + reason);
}

JobResult runProgram(Bootloader &chip, const GoRequest &request, const JobHooks &hooks)
{
    say(hooks, Tr::tr("正在运行程序，跳转地址：0x%01").arg(request.address, 8, 16, QLatin1Char('0')));
    QString message;
    if (!chip.go(request.address, message) || !runLines(chip, request.exitSequence, hooks, message))
        return ended(chip, false, message);
    return ended(chip, true, Tr::tr("程序运行成功"));
}
