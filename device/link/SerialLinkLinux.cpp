#include "device/link/SerialLink.h"
#include "device/link/SystemPorts.h"
#include "base/Tr.h"
#include "device/link/ControlLines.h"
#include "device/link/Link.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QtDebug>

#include <linux/serial.h>
#include <sys/ioctl.h>

// The bootloader over a serial port. The link opens its QSerialPort in the
// thread that connects; every later call comes from the thread holding the job claim.
class SerialLink final : public Link, public ControlLines {
public:
    Traits traits() const override;
    bool open(const ConnectParams &params, QString &message) override;
    ControlLines *controlLines() override { return this; }
    bool isOpen() const override { return serialPort && serialPort->isOpen(); }

    bool write(const QByteArray &bytes, int timeoutMs, QString &errorText) override;
    QByteArray read(int expected, int deadlineMs) override;
    QByteArray drain(int quietMs) override;
    void clear() override;
    bool setLine(const ConnectParams &params, QString &errorText) override;
    void close() override;
    bool lost() const override;
    // Wire time of `chars` characters at the port's baud rate, in whole ms rounded up.
    int wireMs(int chars) const override { return int((qint64(chars) * charUs + 999) / 1000); }

    bool setDtr(bool asserted) override;
    bool setRts(bool asserted) override;

private:
    bool openPort(const ConnectParams &params, QString &errorText);
    bool portWentAway() const;
    void askForLowLatency();

    std::unique_ptr<QSerialPort> serialPort;
    bool gone = false;
    qint64 charUs = 0;
};

Link::Traits SerialLink::traits() const
{
    return serialLinkTraits();
}

bool SerialLink::open(const ConnectParams &params, QString &message)
{
    QString error;
    if (!openPort(params, error)) {
        message = Tr::tr("串口打开失败：") + error;
        return false;
    }
    // The lines at rest at once (the open raised both): DTR first, so that a
    // board wired DTR to reset and RTS to BOOT0 leaves reset before BOOT0
    // drops. A boot sequence, when given, drives them next.
    serialPort->setDataTerminalReady(false);
    serialPort->setRequestToSend(false);
    return true;
}

namespace {

// Qt's texts are the system's English; the common reasons in the program's language.
QString openErrorText(const QSerialPort &port)
{
    switch (port.error()) {
    case QSerialPort::PermissionError: return Tr::tr("没有权限，或串口已被其他程序占用");
    case QSerialPort::DeviceNotFoundError: return Tr::tr("串口不存在");
    case QSerialPort::OpenError: return Tr::tr("串口已被打开");
    case QSerialPort::ResourceError: return Tr::tr("串口不可用，适配器可能已拔出");
    default: return port.errorString();
    }
}

} // namespace

bool SerialLink::openPort(const ConnectParams &params, QString &errorText)
{
    serialPort = std::make_unique<QSerialPort>();
    // A full path (a pseudo-terminal, a virtual chip) works as well as a port name.
    serialPort->setPortName(portPath(params.portName));
    serialPort->setFlowControl(QSerialPort::NoFlowControl);
    if (!serialPort->open(QIODevice::ReadWrite)) {
        errorText = openErrorText(*serialPort);
        return false;
    }
    // The line is set once the port is open. The baud rate must take; the
    // frame format is what the bootloader needs, and a device that cannot
    // carry parity (a pseudo-terminal) is left to prove itself in the handshake.
    if (!setLine(params, errorText)) {
        serialPort->close();
        return false;
    }
    askForLowLatency();
    // Nothing that came in before this open belongs to what we will send.
    serialPort->clear(QSerialPort::AllDirections);
    return true;
}

bool SerialLink::setLine(const ConnectParams &params, QString &errorText)
{
    if (!isOpen() || !serialPort->setBaudRate(params.baudRate)) {
        // The system's text alone does not say that the rate was refused.
        errorText = Tr::tr("波特率%1设置失败：").arg(params.baudRate) + (serialPort ? serialPort->errorString() : QString());
        return false;
    }
    serialPort->setDataBits(QSerialPort::DataBits(params.dataBits));
    serialPort->setParity(QSerialPort::Parity(params.parity));
    serialPort->setStopBits(QSerialPort::StopBits(params.stopBits));
    serialPort->clearError(); // a pseudo-terminal refuses parity; the rate is what counts
    charUs = characterUs(params);
    return true;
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
    qDebug().noquote() << (took ? Tr::tr("串口低延迟模式： 已开启") : Tr::tr("串口低延迟模式： 不支持"));
}

bool SerialLink::write(const QByteArray &bytes, int timeoutMs, QString &errorText)
{
    serialPort->clearError();
    gone = false; // lost() speaks of this exchange only
    serialPort->write(bytes);
    if (!serialPort->waitForBytesWritten(timeoutMs)) {
        gone = portWentAway();
        errorText = Tr::tr("指令发送超时");
        return false;
    }
    return true;
}

QByteArray SerialLink::read(int expected, int deadlineMs)
{
    const qint64 limit = deadlineMs;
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
    // A starved process may wake past its deadline with the reply waiting
    // in the system's buffer: that reply came in time.
    if (data.size() < expected && !gone && serialPort->waitForReadyRead(0))
        data.append(serialPort->readAll());
    return data;
}

QByteArray SerialLink::drain(int quietMs)
{
    QByteArray dropped = serialPort->readAll();
    while (quietMs > 0 && serialPort->waitForReadyRead(quietMs))
        dropped.append(serialPort->readAll());
    if (portWentAway())
        gone = true;
    return dropped;
}

void SerialLink::clear()
{
    serialPort->clear(QSerialPort::AllDirections);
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

std::unique_ptr<Link> makeSerialLink()
{
    return std::make_unique<SerialLink>();
}
