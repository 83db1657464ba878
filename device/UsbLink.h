#pragma once

#include "device/Link.h"

struct libusb_device_handle;

// The bootloader over USB: interface 0, interrupt endpoints 0x02 (out) and
// 0x81 (in), one frame byte in the first position of each 8-byte report.
class UsbLink : public Link {
public:
    static constexpr int kInterface = 0;
    static constexpr unsigned char kOutEndpoint = 0x02;
    static constexpr unsigned char kInEndpoint = 0x81;
    static constexpr int kReportSize = 8;

    ~UsbLink() override { close(); }

    bool open(const ConnectParams &params, QString &message) override;
    bool handshake(SyncProbe &probe, QString &message) override;
    // The reset makes the chip a new device on the bus; the old handle is dead.
    bool reconnectAfterReset(SyncProbe &probe, QString &message) override;
    QString handshakeStartText() const override { return QStringLiteral("USB握手..."); }
    QString handshakeDoneText() const override { return QStringLiteral("USB握手成功"); }
    bool resetDropsWire() const override { return true; }
    bool isOpen() const override { return usbHandle != nullptr; }

    bool send(const QByteArray &bytes, int timeoutMs, QString &errorText) override;
    QByteArray receive(int expected, int timeoutMs) override;
    QByteArray discard(int quietMs) override;
    // Gives interface 0 back and closes the device; safe when nothing is open.
    void close() override;
    bool lost() const override;

private:
    // Sends one report carrying `byte`; the libusb result.
    int sendReport(unsigned char byte, int timeoutMs);
    // Reads one report; the libusb result, the payload byte in `byte` when there was data.
    int readReport(unsigned char &byte, bool &hadData, int timeoutMs);

    libusb_device_handle *usbHandle = nullptr;
    quint16 vendorId = 0;
    quint16 productId = 0;
    int lastResult = 0; // of the latest transfer
};
