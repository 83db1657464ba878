#include "device/SerialLink.h"

#include <QElapsedTimer>

bool SerialLink::open(const QString &name, int baudRate, int dataBits, int parity, int stopBits,
                      QString &errorText)
{
    // A full path (a pseudo-terminal, a virtual chip) works as well as a port name.
    serialPort->setPortName(name);
    serialPort->setFlowControl(QSerialPort::NoFlowControl);
    if (!serialPort->open(QIODevice::ReadWrite)) {
        errorText = serialPort->errorString();
        return false;
    }
    // The line is set once the port is open. The baud rate must take; the
    // frame format is what the bootloader needs, and a device that cannot
    // carry parity (a pseudo-terminal) is left to prove itself in the handshake.
    if (!serialPort->setBaudRate(baudRate)) {
        errorText = serialPort->errorString();
        serialPort->close();
        return false;
    }
    serialPort->setDataBits(QSerialPort::DataBits(dataBits));
    serialPort->setParity(QSerialPort::Parity(parity));
    serialPort->setStopBits(QSerialPort::StopBits(stopBits));
    serialPort->clearError();
    charTimeMs = 0;
    return true;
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
    // own answer time counts; a slow line or an adapter that hands the reply
    // over in pieces must not look like a short reply.
    const int wireMs = charTimeMs * (lastSentLength + qMax(expected, 0));
    const qint64 limit = qint64(timeoutMs) + wireMs;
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
