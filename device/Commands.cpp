// The bootloader commands, each a short list of acknowledged steps.
#include "device/ChipCatalogue.h"
#include "device/CommandCodes.h"
#include "device/DeviceControler.h"
#include "device/DownloadPlan.h"

#include <algorithm>

namespace {

using namespace CommandCodes;

const int kMaxTransfer = 256;
const size_t kMaxErasePages = 256;

char xorOf(const QByteArray &bytes)
{
    char x = 0;
    for (char b : bytes)
        x ^= b;
    return x;
}

} // namespace

// One step: on failure the error is the step's own text followed by the exchange's reason.
bool DeviceControler::step(const QByteArray &hex, int expected, bool check, int timeout,
                           const QString &failure, QString &error, CommandFrame *reply)
{
    CommandFrame frame;
    frame.prepare(hex, expected, check);
    const bool ok = exchange(frame, timeout);
    if (!ok)
        error = failure + frame.errorText;
    if (reply)
        *reply = frame;
    return ok;
}

bool DeviceControler::sendAddress(quint32 address, const QString &failure, QString &error)
{
    const ChipModel *row = model();
    const QByteArray frame = row ? encodeAddress(*row, address) : QByteArray();
    return step(frame.toHex(), 1, true, kStepTimeoutMs, failure, error);
}

bool DeviceControler::checkDevice()
{
    if (!connected)
        return true;
    // One late answer (a busy host, an adapter's timer) is not a lost chip:
    // ask once more at once, after the late answer has been let go.
    QString error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (step(kGetId, kIdReplyLength, true, kStepTimeoutMs, QString(), error))
            return true;
        if (link && link->lost())
            break;
    }
    closeLink();
    connected = false;
    return false;
}

bool DeviceControler::readMemory(quint32 address, int length, QByteArray &data, QString &error)
{
    lastReadStart = address;
    lastReadSize = length;
    // The length travels as one byte, N - 1.
    if (length < 1 || length > kMaxTransfer) {
        error = QStringLiteral("读Memory数据长度无效：%1").arg(length);
        return false;
    }
    if (!step(kReadMemory, 1, true, kStepTimeoutMs, QStringLiteral("读Memory操作指令执行失败，"), error))
        return false;
    if (!sendAddress(address, QStringLiteral("读Memory地址指令执行失败，"), error))
        return false;
    const char n = char(length - 1);
    CommandFrame reply;
    if (!step(QByteArray().append(n).append(char(n ^ 0xFF)).toHex(), length + 1, true,
              kStepTimeoutMs, QStringLiteral("读Memory数据长度指令执行失败，"), error, &reply))
        return false;
    data = reply.received.mid(1);
    return true;
}

bool DeviceControler::writeMemory(quint32 address, const QByteArray &data, QString &error,
                                  bool checkDataAck, bool *dataSent)
{
    if (dataSent)
        *dataSent = false;
    if (data.isEmpty() || data.size() > kMaxTransfer) {
        error = QStringLiteral("写Memory数据长度无效：%1").arg(data.size());
        return false;
    }
    if (!step(kWriteMemory, 1, true, kStepTimeoutMs, QStringLiteral("写Memory操作指令执行失败，"), error))
        return false;
    if (!sendAddress(address, QStringLiteral("写Memory地址指令执行失败，"), error))
        return false;
    QByteArray frame;
    frame.append(char(data.size() - 1)).append(data);
    frame.append(xorOf(frame));
    const bool ok = step(frame.toHex(), 1, checkDataAck, kStepTimeoutMs,
                         QStringLiteral("写Memory数据指令执行失败，"), error);
    if (dataSent)
        *dataSent = lastFrameSent;
    return ok;
}

bool DeviceControler::eraseFlash(quint32 start, quint32 size, QString &error)
{
    // Every page a byte lands in; a list too long for the command is refused whole.
    const PageRange range = pagesOfRange(start, size);
    std::vector<quint32> pages;
    for (quint64 page = range.first; page < quint64(range.first) + range.count && pages.size() <= kMaxErasePages; ++page)
        pages.push_back(quint32(page));
    return erasePages(pages, coversWholeFlash(pages, quint32(flashSize)), error);
}

// The erase job: the same page erase as a download, so mass erase goes out
// only when every page of the flash is asked for.
bool DeviceControler::eraseRange(const EraseRequest &request, QString &message)
{
    QString reason;
    bool ok = false;
    if (request.all) {
        ok = eraseFlash(kFlashBase, quint32(flashSize), reason);
    } else if (request.size == 0) {
        reason = QStringLiteral("擦除页编号无效");
    } else {
        ok = eraseFlash(request.start, request.size, reason);
    }
    // The steps already said "Flash擦除成功"; the result says what went.
    const quint32 start = request.all ? kFlashBase : request.start;
    const quint64 size = request.all ? quint64(flashSize) : request.size;
    message = ok ? QStringLiteral("已擦除0x%1~0x%2，共%3字节")
                       .arg(start, 8, 16, QLatin1Char('0'))
                       .arg(quint32(start + size - 1), 8, 16, QLatin1Char('0'))
                       .arg(size)
                 : QStringLiteral("Flash擦除失败：") + reason;
    return ok;
}

bool DeviceControler::erasePages(const std::vector<quint32> &pages, bool massErase, QString &error)
{
    const quint32 flashPages = quint32(flashSize) / kFlashPageSize;
    // The list carries the count and each page number in one byte: a list
    // that does not fit is never sent, nor is a page outside the flash, nor a
    // mass erase for less than the whole flash.
    const bool fits = !pages.empty() && pages.size() <= kMaxErasePages
                      && std::all_of(pages.begin(), pages.end(), [&](quint32 p) { return p < flashPages && p <= 0xFF; })
                      && (!massErase || coversWholeFlash(pages, quint32(flashSize)));
    emit sigMessage(true, QStringLiteral("正在擦除Flash，擦除页数：%1，擦除页起始编号：%2")
                              .arg(pages.size())
                              .arg(pages.empty() ? 0 : pages.front()));
    if (!fits) {
        error = QStringLiteral("擦除页编号无效");
        return false;
    }
    if (!step(kExtendedErase, 1, true, kStepTimeoutMs, QStringLiteral("擦除Flash操作指令执行失败，"), error))
        return false;

    QByteArray frame;
    if (massErase) {
        frame = QByteArray::fromHex(kMassErase);
    } else {
        const ChipModel *row = model();
        frame.append('\0').append(char(pages.size() - 1));
        for (quint32 page : pages)
            frame.append(row ? encodePageNumber(*row, page) : QByteArray(2, '\0'));
        frame.append(xorOf(frame));
    }
    if (!step(frame.toHex(), 1, true, kEraseTimeoutMs, QStringLiteral("擦除Flash页编号指令执行失败，"), error))
        return false;
    emit sigMessage(true, QStringLiteral("Flash擦除成功"));
    return true;
}

bool DeviceControler::runProgram(const GoRequest &request, QString &message)
{
    emit sigMessage(true,
                    QStringLiteral("正在运行程序，跳转地址：0x%01").arg(request.address, 8, 16, QLatin1Char('0')));
    if (!step(kGo, 1, true, kStepTimeoutMs, QStringLiteral("运行程序指令执行失败，"), message))
        return false;
    if (!sendAddress(request.address, QStringLiteral("跳转地址指令执行失败，"), message))
        return false;
    if (!runSequence(request.exitSequence, message))
        return false;
    message = QStringLiteral("程序运行成功");
    return true;
}

bool DeviceControler::runSequence(const LineSequence &sequence, QString &message)
{
    if (sequence.isEmpty())
        return true;
    QString line;
    // A link without modem lines refuses every line step.
    struct NoLines : ControlLines {
        bool setDtr(bool) override { return false; }
        bool setRts(bool) override { return false; }
    } none;
    ControlLines *lines = lineOverride ? lineOverride : link ? link->controlLines() : nullptr;
    if (runLineSequence(sequence, lines ? *lines : none, line))
        return true;
    message = QStringLiteral("控制线设置失败：") + line;
    return false;
}
