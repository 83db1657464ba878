#include "device/SerialLink.h"

#include <QElapsedTimer>
#include <QtDebug>

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace {

const int kSyncAttempts = 50;

} // namespace

bool SerialLink::open(const ConnectParams &params, QString &message)
{
    QString error;
    if (!openPort(params, error)) {
        message = QStringLiteral("串口打开失败：") + error;
        return false;
    }
    serialPort->setDataTerminalReady(true);
    return true;
}

bool SerialLink::openPort(const ConnectParams &params, QString &errorText)
{
    const int baudRate = params.baudRate, dataBits = params.dataBits;
    const int parity = params.parity, stopBits = params.stopBits;
    serialPort = std::make_unique<QSerialPort>();
    // A full path (a pseudo-terminal, a virtual chip) works as well as a port name.
    serialPort->setPortName(params.portName);
    serialPort->setFlowControl(QSerialPort::NoFlowControl);
    if (!serialPort->open(QIODevice::ReadWrite)) {
        errorText = serialPort->errorString();
        return false;
    }
    // The line is set once the port is open. The baud rate must take; the
    // frame format is what the bootloader needs, and a device that cannot
    // carry parity (a pseudo-terminal) is left to prove itself in the handshake.
    if (!serialPort->setBaudRate(baudRate)) {
        // The system's text alone does not say that the rate was refused.
        errorText = QStringLiteral("波特率%1设置失败：").arg(baudRate) + serialPort->errorString();
        serialPort->close();
        return false;
    }
    serialPort->setDataBits(QSerialPort::DataBits(dataBits));
    serialPort->setParity(QSerialPort::Parity(parity));
    serialPort->setStopBits(QSerialPort::StopBits(stopBits));
    serialPort->clearError();
    // Start bit, data bits, parity bit, stop bits.
    const int bits = 1 + dataBits + (parity == QSerialPort::NoParity ? 0 : 1) + (stopBits == QSerialPort::TwoStop ? 2 : 1);
    charUs = (qint64(bits) * 1000000 + baudRate - 1) / baudRate;
    askForLowLatency();
    // Nothing that came in before this open belongs to what we will send.
    serialPort->clear(QSerialPort::AllDirections);
    return true;
}

// The chip measures the baud rate on 0x7F and answers ACK. Each 0x7F gets the
// time its answer needs through an adapter before the next goes out: a
// synchronised chip takes a second 0x7F as a command byte. When an answer
// comes later than that all the same, the chip is left inside such a command,
// which the first Get ID finds and completes.
bool SerialLink::handshake(SyncProbe &probe, QString &message)
{
    const int waitMs = lateAnswerWaitMs();
    stray = false;
    synchronisedBefore = false;
    for (int sent = 1; sent <= kSyncAttempts; ++sent) {
        serialPort->write(QByteArray(1, char(kSync)));
        serialPort->waitForBytesWritten(waitMs);
        if (serialPort->bytesAvailable() == 0 && !serialPort->waitForReadyRead(waitMs)) {
            serialPort->clear(QSerialPort::AllDirections);
            continue;
        }
        const QByteArray answer = serialPort->readAll();
        if (quint8(answer.at(0)) == kAck) {
            // Only a single 0x7F answered by a single ACK leaves nothing behind.
            // The answers to 0x7F bytes sent after the one answered come as
            // late as that answer did: let them all in.
            stray = sent > 1 || answer.size() > 1;
            if (stray)
                discard(lateReplyDrainMs());
            return true;
        }
        if (quint8(answer.at(0)) == kNack) {
            if (probe.confirmSynchronised()) {
                synchronisedBefore = true;
                return true;
            }
            serialPort->clear(QSerialPort::AllDirections);
        }
    }
    serialPort->close();
    message = QStringLiteral("自动波特率握手失败");
    return false;
}

// A USB-serial adapter holds short replies for its latency timer (16 ms on an
// FTDI by default), and every acknowledgement waits that out. Drivers that
// know the low-latency flag drop the timer to 1 ms; the others, and a
// pseudo-terminal, refuse it, which costs only time.
void SerialLink::askForLowLatency()
{
    const int fd = int(serialPort->handle());
    struct serial_struct info {};
    bool took = false;
    if (fd >= 0 && ::ioctl(fd, TIOCGSERIAL, &info) == 0) {
        info.flags |= ASYNC_LOW_LATENCY;
        took = ::ioctl(fd, TIOCSSERIAL, &info) == 0;
    }
    qDebug() << "串口低延迟模式：" << (took ? "已开启" : "不支持");
}

bool SerialLink::send(const QByteArray &bytes, int timeoutMs, QString &errorText)
{
    lastSentLength = bytes.size();
    serialPort->clearError();
    gone = false; // lost() speaks of this exchange only
    serialPort->write(bytes);
    if (!serialPort->waitForBytesWritten(timeoutMs)) {
        gone = portWentAway();
        errorText = QStringLiteral("指令发送超时");
        return false;
    }
    return true;
}

QByteArray SerialLink::receive(int expected, int timeoutMs)
{
    // The frame and its reply need their time on the wire before the chip's
    // own answer time counts, and an adapter may hold the reply a while; a
    // slow line or a held reply must not look like a short reply.
    const qint64 limit = qint64(timeoutMs) + wireMs(lastSentLength + qMax(expected, 0)) + kLateAnswerMs;
    QElapsedTimer clock;
    clock.start();
    QByteArray data;
    do {
        if (serialPort->bytesAvailable() == 0
            && !serialPort->waitForReadyRead(int(qMax<qint64>(0, limit - clock.elapsed())))
            && portWentAway()) {
            gone = true;
            break;
        }
        data.append(serialPort->readAll());
    } while (data.size() < expected && clock.elapsed() < limit);
    return data;
}

QByteArray SerialLink::discard(int quietMs)
{
    QByteArray dropped = serialPort->readAll();
    while (quietMs > 0 && serialPort->waitForReadyRead(quietMs))
        dropped.append(serialPort->readAll());
    if (portWentAway())
        gone = true;
    return dropped;
}

void SerialLink::close()
{
    if (serialPort)
        serialPort->close();
}

// An unplugged adapter shows as a resource error; a pseudo-terminal whose
// other end closed reads as end of file, which the port calls a read error.
bool SerialLink::portWentAway() const
{
    const QSerialPort::SerialPortError e = serialPort->error();
    return e == QSerialPort::ResourceError || e == QSerialPort::ReadError || e == QSerialPort::WriteError;
}

bool SerialLink::lost() const
{
    return gone;
}

// A pseudo-terminal, and some adapters, have no modem lines: the port says so.
bool SerialLink::setDtr(bool asserted)
{
    return serialPort && serialPort->isOpen() && serialPort->setDataTerminalReady(asserted);
}

bool SerialLink::setRts(bool asserted)
{
    return serialPort && serialPort->isOpen() && serialPort->setRequestToSend(asserted);
}
