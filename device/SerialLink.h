#pragma once

#include "device/ControlLines.h"
#include "device/Link.h"

#include <QSerialPort>
#include <memory>

// The bootloader over a serial port. The link opens its QSerialPort in the
// thread that connects; every later call comes from the thread holding the job claim.
class SerialLink : public Link, public ControlLines {
public:
    bool open(const ConnectParams &params, QString &message) override;
    bool handshake(SyncProbe &probe, QString &message) override;
    // The chip keeps the port and the baud rate it measured: only the handshake again.
    bool reconnectAfterReset(SyncProbe &probe, QString &message) override { return handshake(probe, message); }
    QString handshakeStartText() const override { return QStringLiteral("自动波特率握手..."); }
    bool strayCommandPossible() const override { return stray; }
    bool metSynchronisedChip() const override { return synchronisedBefore; }
    bool resetDropsWire() const override { return false; }
    ControlLines *controlLines() override { return this; }
    bool isOpen() const override { return serialPort && serialPort->isOpen(); }

    bool send(const QByteArray &bytes, int timeoutMs, QString &errorText) override;
    QByteArray receive(int expected, int timeoutMs) override;
    QByteArray discard(int quietMs) override;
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
    bool stray = false;
    bool synchronisedBefore = false;
    qint64 charUs = 0;
    int lastSentLength = 0;
};
