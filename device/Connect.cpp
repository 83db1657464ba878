// Connect and identify: open the link, wake the bootloader, read who it is.
#include "device/ChipCatalogue.h"
#include "device/DeviceControler.h"
#include "device/LinkType.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>
#include <QtDebug>

#include <libusb.h>

namespace {

const char kSync = 0x7F;
const unsigned char kNack = 0x1F;
const int kSerialAttempts = 50;
const int kSerialAnswerWaitMs = 10;
const int kSerialSettleMs = 20;
const int kUsbSyncReports = 2;
const int kUsbSyncSendMs = 50;
const int kUsbAnswerWaitMs = 100;

} // namespace

bool DeviceControler::connectDevice(QString &message)
{
    // A name outside the catalogue has no byte order or memory map to talk with.
    if (!model()) {
        message = QStringLiteral("芯片型号不存在");
        return false;
    }
    lostLink = false;
    emit sigMessage(true, QStringLiteral("正在连接设备..."));
    const bool opened = linkType() == LinkUsb ? openUsb(message) : openSerial(message);
    return opened && identify(message);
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

    bool synchronised = false;
    for (int attempt = 0; attempt < kSerialAttempts && !synchronised; ++attempt) {
        port->write(QByteArray(1, kSync));
        port->waitForBytesWritten(kSerialAnswerWaitMs);
        if (!port->waitForReadyRead(kSerialAnswerWaitMs)) {
            port->clear(QSerialPort::AllDirections);
            continue;
        }
        const QByteArray answer = port->readAll();
        // NACK means a bootloader that synchronised earlier at this rate took
        // the 0x7F as a command byte: it is ready all the same.
        const auto first = quint8(answer.at(0));
        synchronised = first == kAck || first == kNack;
    }
    if (!synchronised) {
        port->close();
        message = QStringLiteral("自动波特率握手失败");
        return false;
    }

    QEventLoop settle;
    QTimer::singleShot(kSerialSettleMs, &settle, &QEventLoop::quit);
    settle.exec();
    port->readAll();
    port->clear(QSerialPort::AllDirections);

    singleByteTimeout = int(1000.0 / params.baudRate * 11 + 2);
    qDebug() << "单字节等待超时时间：" << singleByteTimeout;
    serialLink.setCharTimeMs(singleByteTimeout);
    return true;
}

bool DeviceControler::openUsb(QString &message)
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
    emit sigMessage(true, QStringLiteral("USB握手..."));

    for (int i = 0; i < kUsbSyncReports; ++i) {
        if (usbLink.sendReport(quint8(kSync), kUsbSyncSendMs) != 0) {
            closeLink();
            message = QStringLiteral("USB握手失败");
            return false;
        }
    }
    unsigned char answer = 0;
    bool hadData = false;
    if (usbLink.readReport(answer, hadData, kUsbAnswerWaitMs) != 0) {
        closeLink();
        message = QStringLiteral("USB握手失败，芯片没有响应");
        return false;
    }
    if (answer != kAck) {
        closeLink();
        message = QStringLiteral("USB握手失败，应答ACK错误");
        return false;
    }
    emit sigMessage(true, QStringLiteral("USB握手成功"));
    return true;
}

bool DeviceControler::identify(QString &message)
{
    qInfo() << "正在获取设备ID";
    CommandFrame frame;
    frame.prepare("02FD", 5, true);
    if (!exchange(frame, kStepTimeoutMs)) {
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
