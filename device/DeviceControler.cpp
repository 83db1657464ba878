#include "device/DeviceControler.h"

#include "device/ChipCatalogue.h"
#include "device/CommandCodes.h"

#include <QtDebug>

DeviceControler::DeviceControler(QObject *parent) : QObject(parent) {}

DeviceControler::~DeviceControler() = default;

bool DeviceControler::baudChangedOnSamePort(const ConnectParams &next) const
{
    return params.baudRate != 0 && next.baudRate != params.baudRate && next.portName == params.portName;
}

ChipIdentity DeviceControler::identity() const
{
    return {deviceId, bootloaderVersion, flashSizeText, coreName, flashSize};
}

const ChipModel *DeviceControler::model() const
{
    return findChipModel(chipModel);
}

bool DeviceControler::exchange(CommandFrame &frame, int timeout)
{
    qDebug() << "发送数据（长度：" << frame.sendHex.size() / 2 << "）：" << frame.sendHex;
    const QByteArray bytes = QByteArray::fromHex(frame.sendHex);
    if (!link || !link->isOpen()) {
        lastFrameSent = false;
        frame.errorText = QStringLiteral("指令发送超时");
        return false;
    }
    dropLateReply();
    lastFrameSent = link->write(bytes, timeout, frame.errorText);
    if (!lastFrameSent) {
        lostLink = link->lost();
        return false;
    }
    frame.received = readReply(frame.expectedLength, bytes.size(), timeout);
    replyOutstanding = frame.received.size() != frame.expectedLength;
    qDebug() << "接收数据（长度：" << frame.received.size() << "）：" << frame.received.toHex();
    // A reply we do not check still needs a wire: with the link gone, the
    // bytes may never have reached the chip.
    if (link->lost()) {
        lostLink = true;
        frame.errorText = QStringLiteral("返回数据长度错误");
        return false;
    }
    if (frame.checkReply) {
        if (frame.received.size() != frame.expectedLength) {
            frame.errorText = QStringLiteral("返回数据长度错误");
            return false;
        }
        if (quint8(frame.received.at(0)) != CommandCodes::kAck) {
            frame.errorText = QStringLiteral("响应应答码错误");
            return false;
        }
    }
    return true;
}

// What comes in between two exchanges answers neither: the rest of a reply
// that came after its exchange gave up. After a short reply, wait until the
// line has been quiet for as long as a held reply could take.
void DeviceControler::dropLateReply()
{
    const QByteArray late = link->drain(replyOutstanding ? lateReplyDrainMs() : 0);
    replyOutstanding = false;
    if (!late.isEmpty())
        qDebug() << "丢弃迟到的数据（长度：" << late.size() << "）：" << late.toHex();
}

void DeviceControler::closeLink()
{
    if (link)
        link->close();
}

bool DeviceControler::linkOpen() const
{
    return link && link->isOpen();
}

bool DeviceControler::disconnectDevice()
{
    closeLink();
    connected = false;
    return true;
}
