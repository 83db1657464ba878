#include "device/DeviceControler.h"

#include "device/ChipCatalogue.h"
#include "device/LinkType.h"

#include <QMetaMethod>
#include <QSerialPort>
#include <QtDebug>

namespace {

// The front end that owns the controller shows its lines and progress.
void connectIfPresent(QObject *sender, const char *signal, QObject *receiver, const char *slot)
{
    if (receiver && receiver->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slot + 1)) >= 0)
        QObject::connect(sender, signal, receiver, slot);
}

} // namespace

DeviceControler::DeviceControler(QObject *parent) : QObject(parent)
{
    connectIfPresent(this, SIGNAL(sigMessage(bool, QString)), parent, SLOT(slotMessage(bool, QString)));
    connectIfPresent(this, SIGNAL(sigUpdateProgress(int)), parent, SLOT(slotUpdateProgress(int)));
}

DeviceControler::~DeviceControler() = default;

bool DeviceControler::setConnectParams(const ConnectParams &newParams)
{
    const bool baudChangedOnSamePort = params.baudRate != 0 && newParams.baudRate != params.baudRate
                                       && newParams.portName == params.portName;
    params = newParams;
    return baudChangedOnSamePort;
}

Link &DeviceControler::currentLink()
{
    if (linkType() == LinkUsb)
        return usbLink;
    return serialLink;
}

const ChipModel *DeviceControler::model() const
{
    return findChipModel(chipModel);
}

bool DeviceControler::exchange(CommandFrame &frame, int timeout)
{
    qDebug() << "发送数据（长度：" << frame.sendHex.size() / 2 << "）：" << frame.sendHex;
    const QByteArray bytes = QByteArray::fromHex(frame.sendHex);
    Link &link = currentLink();
    dropLateReply(link);
    lastFrameSent = link.send(bytes, timeout, frame.errorText);
    if (!lastFrameSent) {
        lostLink = link.lost();
        return false;
    }
    frame.received = link.receive(frame.expectedLength, timeout);
    replyOutstanding = frame.received.size() != frame.expectedLength;
    qDebug() << "接收数据（长度：" << frame.received.size() << "）：" << frame.received.toHex();
    // A reply we do not check still needs a wire: with the link gone, the
    // bytes may never have reached the chip.
    if (link.lost()) {
        lostLink = true;
        frame.errorText = QStringLiteral("返回数据长度错误");
        return false;
    }
    if (frame.checkReply) {
        if (frame.received.size() != frame.expectedLength) {
            frame.errorText = QStringLiteral("返回数据长度错误");
            return false;
        }
        if (quint8(frame.received.at(0)) != kAck) {
            frame.errorText = QStringLiteral("响应应答码错误");
            return false;
        }
    }
    return true;
}

// What comes in between two exchanges answers neither: the rest of a reply
// that came after its exchange gave up. After a short reply, wait until the
// line has been quiet for as long as a held reply could take.
void DeviceControler::dropLateReply(Link &link)
{
    const QByteArray late = link.discard(replyOutstanding ? lateReplyDrainMs() : 0);
    replyOutstanding = false;
    if (!late.isEmpty())
        qDebug() << "丢弃迟到的数据（长度：" << late.size() << "）：" << late.toHex();
}

// An answer to one byte: its wire time both ways, plus what an adapter and a
// busy host add. USB reports carry no wire time worth counting.
int DeviceControler::lateAnswerWaitMs() const
{
    const int wireMs = linkType() == LinkUsb ? 0 : serialLink.wireMs(2);
    return wireMs + Link::kLateAnswerMs;
}

// After a reply that came short: as long again as a step may take, so that a
// reply late by that much is let in and dropped, not read as the next one.
int DeviceControler::lateReplyDrainMs() const
{
    return kStepTimeoutMs + lateAnswerWaitMs();
}

void DeviceControler::closeLink()
{
    currentLink().close();
}

bool DeviceControler::disconnectDevice()
{
    closeLink();
    connected = false;
    return true;
}

bool DeviceControler::isBusy()
{
    if (!workMutex.tryAcquire(1, 100))
        return true;
    workMutex.release();
    return false;
}
