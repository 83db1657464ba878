#pragma once

#include "device/link/Link.h"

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

    Traits traits() const override;
    bool open(const ConnectParams &params, QString &message) override;
    bool isOpen() const override { return usbHandle != nullptr; }

    // One report per byte, each sent within timeoutMs.
    bool write(const QByteArray &bytes, int timeoutMs, QString &errorText) override;
    // One report per byte, each within deadlineMs of the one before: reports
    // of a reply follow each other at once.
    QByteArray read(int expected, int deadlineMs) override;
    QByteArray drain(int quietMs) override;
    // Gives interface 0 back and closes the device; safe when nothing is open.
    void close() override;
    bool lost() const override;

private:
    // Sends one report carrying `byte`; the libusb result.
    int sendReport(unsigned char byte, int timeoutMs);
    // Reads one report; the libusb result, the payload byte in `byte` when there was data.
    int readReport(unsigned char &byte, bool &hadData, int timeoutMs);

    libusb_device_handle *usbHandle = nullptr;
    int lastResult = 0; // of the latest transfer
};
