// Connect and identify: open the link, wake the bootloader, read who it is.
#include "device/ChipCatalogue.h"
#include "device/DeviceControler.h"
#include "device/LinkType.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QThread>
#include <QtDebug>

#include <libusb.h>

namespace {

const char kSync = 0x7F;
const char kNack = 0x1F;
const QByteArray kGetId = "02FD";
// The complement of 0xFD, the second byte of Get ID.
const QByteArray kGetIdSecondComplement = "02";
const int kSerialAttempts = 50;
const int kUsbSyncReports = 2;
const int kUsbSyncSendMs = 50;
const int kUsbAnswerWaitMs = 100;
// A chip that resets leaves the bus and enumerates again; a real one takes
// up to a second or two.
const int kUsbReenumerateMs = 5000;
const int kUsbReopenPollMs = 50;

bool isLoneNack(const QByteArray &reply)
{
    return reply == QByteArray(1, kNack);
}

} // namespace

bool DeviceControler::connectDevice(QString &message)
{
    // A name outside the catalogue has no byte order or memory map to talk with.
    if (!model()) {
        message = QStringLiteral("芯片型号不存在");
        return false;
    }
    lostLink = false;
    outOfStepReply = false;
    emit sigMessage(true, QStringLiteral("正在连接设备..."));
    if (linkType() == LinkUsb) {
        if (!openUsbDevice(message))
            return false;
        emit sigMessage(true, QStringLiteral("USB握手..."));
        if (!usbHandshake(message))
            return false;
        emit sigMessage(true, QStringLiteral("USB握手成功"));
    } else if (!openSerial(message)) {
        return false;
    }
    return identify(message);
}

bool DeviceControler::openSerial(QString &message)
{
    QString error;
    if (!serialLink.open(params.portName, params.baudRate, params.dataBits, params.parity,
                         params.stopBits, error)) {
        message = QStringLiteral("串口打开失败：") + error;
        return false;
    }
    QSerialPort *port = serialLink.port();
    port->setDataTerminalReady(true);
    if (!runSequence(bootSequence, message)) {
        port->close();
        return false;
    }
    emit sigMessage(true, QStringLiteral("自动波特率握手..."));
    if (!serialHandshake(message))
        return false;
    singleByteTimeout = int(1000.0 / params.baudRate * 11 + 2);
    qDebug() << "单字节等待超时时间：" << singleByteTimeout;
    return true;
}

// The chip measures the baud rate on 0x7F and answers ACK. Each 0x7F gets the
// time its answer needs through an adapter before the next goes out: a
// synchronised chip takes a second 0x7F as a command byte. When an answer
// comes later than that all the same, the chip is left inside such a command,
// which the first Get ID finds and completes.
bool DeviceControler::serialHandshake(QString &message)
{
    QSerialPort *port = serialLink.port();
    const int waitMs = lateAnswerWaitMs();
    replyOutstanding = false;
    strayPossible = false;
    for (int sent = 1; sent <= kSerialAttempts; ++sent) {
        port->write(QByteArray(1, kSync));
        port->waitForBytesWritten(waitMs);
        if (port->bytesAvailable() == 0 && !port->waitForReadyRead(waitMs)) {
            port->clear(QSerialPort::AllDirections);
            continue;
        }
        const QByteArray answer = port->readAll();
        if (answer.at(0) == char(kAck)) {
            // Only a single 0x7F answered by a single ACK leaves nothing behind.
            // The answers to 0x7F bytes sent after the one answered come as
            // late as that answer did: let them all in.
            strayPossible = sent > 1 || answer.size() > 1;
            if (strayPossible)
                serialLink.discard(lateReplyDrainMs());
            return true;
        }
        if (answer.at(0) == kNack && confirmSynchronised())
            return true;
    }
    port->close();
    message = QStringLiteral("自动波特率握手失败");
    return false;
}

// A NACK to 0x7F comes from a chip that synchronised before this connect and
// took our 0x7F for a command byte, or from one that refused the byte and
// still waits for its 0x7F. Only the first kind answers Get ID.
bool DeviceControler::confirmSynchronised()
{
    serialLink.discard(lateAnswerWaitMs());
    CommandFrame frame;
    frame.prepare(kGetId, 5, true);
    if (exchange(frame, kStepTimeoutMs))
        return true;
    if (isLoneNack(frame.received))
        return completeStrayCommand();
    // Late NACKs to 0x7F pairs sent earlier may come in front of the reply:
    // the chip is in step all the same.
    QByteArray reply = frame.received;
    int nacks = 0;
    while (nacks < reply.size() && reply.at(nacks) == kNack)
        ++nacks;
    if (nacks > 0 && reply.size() > nacks) {
        reply.append(serialLink.receive(nacks + frame.expectedLength - reply.size(), kStepTimeoutMs));
        if (reply.size() == nacks + frame.expectedLength && reply.at(nacks) == char(kAck)) {
            replyOutstanding = false;
            return true;
        }
    }
    // A chip still waiting for 0x7F answers nothing; a late answer in front of
    // the reply means more are on their way. Let them in and start over.
    serialLink.discard(lateReplyDrainMs());
    serialLink.port()->clear(QSerialPort::AllDirections);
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

bool DeviceControler::openUsbDevice(QString &message)
{
    libusb_device_handle *handle = libusb_open_device_with_vid_pid(
        nullptr, quint16(params.usbVendorId), quint16(params.usbProductId));
    if (!handle) {
        message = QStringLiteral("USB连接失败");
        return false;
    }
    if (libusb_kernel_driver_active(handle, UsbLink::kInterface) == 1)
        libusb_detach_kernel_driver(handle, UsbLink::kInterface);
    if (libusb_claim_interface(handle, UsbLink::kInterface) < 0) {
        message = QStringLiteral("USB连接失败, Failed to claim interface");
        libusb_close(handle);
        return false;
    }
    usbLink.setHandle(handle);
    return true;
}

bool DeviceControler::usbHandshake(QString &message)
{
    replyOutstanding = false;
    for (int i = 0; i < kUsbSyncReports; ++i) {
        if (usbLink.sendReport(quint8(kSync), kUsbSyncSendMs) != 0) {
            closeLink();
            message = QStringLiteral("USB握手失败");
            return false;
        }
    }
    unsigned char answer = 0;
    bool hadData = false;
    if (usbLink.readReport(answer, hadData, kUsbAnswerWaitMs + Link::kLateAnswerMs) != 0) {
        lostLink = usbLink.lost();
        closeLink();
        message = QStringLiteral("USB握手失败，芯片没有响应");
        return false;
    }
    if (answer != kAck) {
        closeLink();
        message = QStringLiteral("USB握手失败，应答ACK错误");
        return false;
    }
    return true;
}

// After a reset the chip is a new device on the bus; the old handle is dead.
bool DeviceControler::reopenUsbAfterReset(QString &message)
{
    closeLink();
    const QDeadlineTimer deadline(kUsbReenumerateMs);
    while (!openUsbDevice(message)) {
        if (deadline.hasExpired()) {
            lostLink = true;
            return false;
        }
        QThread::msleep(kUsbReopenPollMs);
    }
    return usbHandshake(message);
}

// Get ID, once more after completing a stray command the handshake may have left.
bool DeviceControler::readIdentity(CommandFrame &frame)
{
    frame.prepare(kGetId, 5, true);
    bool ok = exchange(frame, kStepTimeoutMs);
    if (!ok && strayPossible && isLoneNack(frame.received) && completeStrayCommand()) {
        frame.prepare(kGetId, 5, true);
        ok = exchange(frame, kStepTimeoutMs);
    }
    strayPossible = false;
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
    frame.prepare("01FE", 5, true);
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
