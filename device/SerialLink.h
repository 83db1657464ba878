#pragma once

#include "device/ControlLines.h"
#include "device/Link.h"

#include <QSerialPort>
#include <memory>

// The bootloader over a serial port. The QSerialPort belongs to the work thread,
// which creates it and hands it over; every call comes from that thread.
class SerialLink : public Link, public ControlLines {
public:
    void setPort(std::shared_ptr<QSerialPort> newPort) { serialPort = std::move(newPort); }
    QSerialPort *port() const { return serialPort.get(); }
    // Wire time of `chars` characters at the port's baud rate, in whole ms rounded up.
    int wireMs(int chars) const { return int((qint64(chars) * charUs + 999) / 1000); }

    // Opens the port and sets the line; false with the port's error text.
    bool open(const QString &name, int baudRate, int dataBits, int parity, int stopBits,
              QString &errorText);

    bool send(const QByteArray &bytes, int timeoutMs, QString &errorText) override;
    QByteArray receive(int expected, int timeoutMs) override;
    QByteArray discard(int quietMs) override;
    void close() override;
    bool lost() const override;

    bool setDtr(bool asserted) override;
    bool setRts(bool asserted) override;

private:
    bool portWentAway() const;
    void askForLowLatency();

    std::shared_ptr<QSerialPort> serialPort;
    bool gone = false;
    qint64 charUs = 0;
    int lastSentLength = 0;
};
