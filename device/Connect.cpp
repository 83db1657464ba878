// Connect and identify: open the link, wake the bootloader, read who it is.
#include "device/ChipCatalogue.h"
#include "device/CommandCodes.h"
#include "device/DeviceControler.h"

#include <QtDebug>

namespace {

using namespace CommandCodes;

bool isLoneNack(const QByteArray &reply)
{
    return reply == QByteArray(1, char(kNack));
}

} // namespace

// A failed connect leaves nothing of itself behind: not connected, no
// identification, no link, and the link parameters of the latest connect
// that succeeded (the chip keeps that one's baud rate).
bool DeviceControler::connectDevice(const ConnectRequest &request, QString &message)
{
    const ConnectParams previous = params;
    if (connectOnce(request, message))
        return true;
    connected = false;
    deviceId.clear();
    chipModel.clear();
    bootloaderVersion.clear();
    flashSizeText.clear();
    coreName.clear();
    flashSize = 0;
    params = previous;
    if (link)
        link->close();
    link.reset();
    return false;
}

bool DeviceControler::connectOnce(const ConnectRequest &request, QString &message)
{
    chipModel = request.model;
    params = request.link;
    // A name outside the catalogue has no byte order or memory map to talk with.
    if (!model()) {
        message = QStringLiteral("芯片型号不存在");
        return false;
    }
    lostLink = false;
    outOfStepReply = false;
    emit sigMessage(true, QStringLiteral("正在连接设备..."));
    link = Link::make(params.link);
    if (!link->open(params, message))
        return false;
    // Boards wired for auto-boot get their reset and boot pins driven first.
    if (link->controlLines() && !runSequence(request.bootSequence, message)) {
        link->close();
        return false;
    }
    // A serial chip measures the baud rate on the 0x7F; a USB one only wakes.
    const bool autoBaud = link->traits().autoBaud;
    emit sigMessage(true, autoBaud ? QStringLiteral("自动波特率握手...") : QStringLiteral("USB握手..."));
    replyOutstanding = false;
    if (!synchronise(message)) {
        lostLink = link->lost();
        return false;
    }
    if (!autoBaud)
        emit sigMessage(true, QStringLiteral("USB握手成功"));
    if (params.link == LinkKind::Serial) {
        singleByteTimeout = int(1000.0 / params.baudRate * 11 + 2);
        qDebug() << "单字节等待超时时间：" << singleByteTimeout;
    }
    return identify(message);
}

// A NACK to 0x7F comes from a chip that synchronised before this connect and
// took our 0x7F for a command byte, or from one that refused the byte and
// still waits for its 0x7F. Only the first kind answers Get ID.
bool DeviceControler::confirmSynchronised()
{
    link->drain(lateAnswerWaitMs());
    CommandFrame frame;
    frame.prepare(kGetId, kIdReplyLength, true);
    if (exchange(frame, kStepTimeoutMs))
        return true;
    if (isLoneNack(frame.received))
        return completeStrayCommand();
    // Late NACKs to 0x7F pairs sent earlier may come in front of the reply:
    // the chip is in step all the same.
    QByteArray reply = frame.received;
    int nacks = 0;
    while (nacks < reply.size() && quint8(reply.at(nacks)) == kNack)
        ++nacks;
    if (nacks > 0 && reply.size() > nacks) {
        reply.append(readReply(nacks + frame.expectedLength - reply.size(), frame.sendHex.size() / 2, kStepTimeoutMs));
        if (reply.size() == nacks + frame.expectedLength && reply.at(nacks) == char(kAck)) {
            replyOutstanding = false;
            return true;
        }
    }
    // A chip still waiting for 0x7F answers nothing; a late answer in front of
    // the reply means more are on their way. Let them in and start over.
    link->drain(lateReplyDrainMs());
    replyOutstanding = false;
    return false;
}

// A lone NACK to Get ID from a chip inside a stray command: it refused that
// command at 0x02 and took 0xFD as the next command byte. Sending 0xFD's
// complement ends that one too, with a NACK; then the chip waits for a command.
bool DeviceControler::completeStrayCommand()
{
    CommandFrame frame;
    frame.prepare(kGetIdSecondComplement, 1, false);
    return exchange(frame, kStepTimeoutMs) && isLoneNack(frame.received);
}

// Get ID, once more after completing a stray command the handshake may have left.
bool DeviceControler::readIdentity(CommandFrame &frame)
{
    frame.prepare(kGetId, kIdReplyLength, true);
    bool ok = exchange(frame, kStepTimeoutMs);
    if (!ok && strayPossible && isLoneNack(frame.received) && completeStrayCommand()) {
        frame.prepare(kGetId, kIdReplyLength, true);
        ok = exchange(frame, kStepTimeoutMs);
    }
    outOfStepReply = !ok && !lostLink && !frame.received.isEmpty();
    return ok;
}

bool DeviceControler::identify(QString &message)
{
    qInfo() << "正在获取设备ID";
    CommandFrame frame;
    if (!readIdentity(frame)) {
        message = QStringLiteral("获取设备ID失败：") + frame.errorText;
        closeLink();
        return false;
    }
    const int n = quint8(frame.received.at(1)) + 1;
    deviceId = QString::fromLatin1(frame.received.mid(2, n).toHex());

    qInfo() << "正在获取BootLoader版本";
    frame.prepare(kGetVersion, kIdReplyLength, true);
    if (!exchange(frame, kStepTimeoutMs)) {
        message = QStringLiteral("获取BootLoader版本失败：") + frame.errorText;
        closeLink();
        return false;
    }
    const quint8 version = quint8(frame.received.at(1));
    bootloaderVersion = QStringLiteral("%1.%2").arg(version >> 4).arg(version & 0x0F);

    qInfo() << "正在获取Flash大小";
    const ChipModel &row = *model();
    QByteArray sizeRegister;
    if (!readMemory(row.flashSizeRegister, row.flashSizeReadLength, sizeRegister, message)) {
        message = QStringLiteral("获取Flash大小失败：") + message;
        closeLink();
        return false;
    }
    const FlashSize size = decodeFlashSize(row, sizeRegister);
    flashSize = int(size.bytes);
    flashSizeText = size.text;
    coreName = QString::fromLatin1(row.coreName);

    connected = true;
    message = QStringLiteral("设备连接成功");
    return true;
}
