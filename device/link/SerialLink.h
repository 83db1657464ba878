#pragma once

#include "device/link/ControlLines.h"
#include "device/link/Link.h"

#include <QSerialPort>
#include <memory>

// The bootloader over a serial port. The link opens its QSerialPort in the
// thread that connects; every later call comes from the thread holding the job claim.
class SerialLink : public Link, public ControlLines {
public:
    Traits traits() const override;
    bool open(const ConnectParams &params, QString &message) override;
    ControlLines *controlLines() override { return this; }
    bool isOpen() const override { return serialPort && serialPort->isOpen(); }

    bool write(const QByteArray &bytes, int timeoutMs, QString &errorText) override;
    QByteArray read(int expected, int deadlineMs) override;
    QByteArray drain(int quietMs) override;
    void clear() override;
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
