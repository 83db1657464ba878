#pragma once

#include "device/link/ControlLines.h"
#include "device/link/Link.h"
#include "device/link/Telnet.h"

#include <QTcpSocket>
#include <memory>

// A serial port served over the network: "socket://HOST:PORT" is raw TCP
// (the server sets the line), "rfc2217://HOST:PORT" telnet with the
// COM-PORT-OPTION, which sets baud rate, frame and the DTR/RTS lines from here.
bool isNetworkPort(const QString &port);
// The host and port of such a name; false (with the reason) when it is none.
bool parseNetworkPort(const QString &port, QString &host, quint16 &tcpPort, bool &telnet, QString &reason);

class NetworkLink : public Link, public ControlLines {
public:
    Traits traits() const override;
    bool open(const ConnectParams &params, QString &message) override;
    bool isOpen() const override;
    ControlLines *controlLines() override { return telnet ? this : nullptr; }

    bool write(const QByteArray &bytes, int timeoutMs, QString &errorText) override;
    QByteArray read(int expected, int deadlineMs) override;
    QByteArray drain(int quietMs) override;
    void clear() override;
    // socket:// leaves the line to the server; rfc2217:// sets it there.
    bool setLine(const ConnectParams &params, QString &reason) override;
    void close() override;
    bool lost() const override { return gone; }
    int wireMs(int chars) const override { return int((qint64(chars) * charUs + 999) / 1000); }

    bool setDtr(bool asserted) override;
    bool setRts(bool asserted) override;

private:
    // What has come in, as data (telnet commands taken out and answered).
    QByteArray takeIncoming(QList<TelnetCodec::Answer> *answers = nullptr);
    bool waitForData(int ms);
    bool sendRaw(const QByteArray &bytes, int timeoutMs);
    bool setComPort(const ConnectParams &params, bool opening, QString &reason);
    bool control(unsigned char value);

    std::unique_ptr<QTcpSocket> socket;
    TelnetCodec codec;
    QByteArray pending; // data read from the socket and not yet handed on
    bool telnet = false;
    bool gone = false;
    qint64 charUs = 0;
};
