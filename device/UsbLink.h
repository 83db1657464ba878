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

    libusb_device_handle *handle() const { return usbHandle; }
    void setHandle(libusb_device_handle *h)
    {
        usbHandle = h;
        lastResult = 0;
    }

    // Sends one report carrying `byte`; the libusb result.
    int sendReport(unsigned char byte, int timeoutMs);
    // Reads one report; the libusb result, the payload byte in `byte` when there was data.
    int readReport(unsigned char &byte, bool &hadData, int timeoutMs);

    bool send(const QByteArray &bytes, int timeoutMs, QString &errorText) override;
    QByteArray receive(int expected, int timeoutMs) override;
    QByteArray discard(int quietMs) override;
    // Gives interface 0 back and closes the device; safe when nothing is open.
    void close() override;
    bool lost() const override;

private:
    libusb_device_handle *usbHandle = nullptr;
    int lastResult = 0; // of the latest transfer
};
