#include "device/link/UsbLink.h"
#include "base/Tr.h"
#include "device/link/UsbDevices.h"

#include <libusb.h>

Link::Traits UsbLink::traits() const
{
    Traits t;
    t.resetDropsWire = true;
    return t;
}

bool UsbLink::open(const ConnectParams &params, QString &message)
{
    lastResult = 0;
    libusb_device_handle *handle =
        openUsbDevice(quint16(params.usbVendorId), quint16(params.usbProductId), params.portName, message);
    if (!handle)
        return false;
    if (libusb_kernel_driver_active(handle, kInterface) == 1)
        libusb_detach_kernel_driver(handle, kInterface);
    if (libusb_claim_interface(handle, kInterface) < 0) {
        message = Tr::tr("USB连接失败, Failed to claim interface");
        libusb_close(handle);
        return false;
    }
    usbHandle = handle;
    return true;
}

int UsbLink::sendReport(unsigned char byte, int timeoutMs)
{
    unsigned char report[kReportSize] = {byte};
    int transferred = 0;
    lastResult = libusb_interrupt_transfer(usbHandle, kOutEndpoint, report, kReportSize, &transferred,
                                           unsigned(timeoutMs));
    return lastResult;
}

int UsbLink::readReport(unsigned char &byte, bool &hadData, int timeoutMs)
{
    unsigned char report[kReportSize] = {};
    int transferred = 0;
    const int result = libusb_interrupt_transfer(usbHandle, kInEndpoint, report, kReportSize,
                                                 &transferred, unsigned(timeoutMs));
    lastResult = result;
    // A transfer can succeed with no bytes; that counts as no data, and byte is then 0 from the
    // cleared buffer.
    hadData = result == 0 && transferred > 0;
    byte = report[0];
    return result;
}

bool UsbLink::write(const QByteArray &bytes, int timeoutMs, QString &errorText)
{
    // The timeout applies to each report, so a long frame may take many times timeoutMs. On
    // failure the bytes before the failing one have already gone out.
    for (char b : bytes) {
        if (sendReport(static_cast<unsigned char>(b), timeoutMs) != 0) {
            errorText = Tr::tr("USB发送数据错误");
            return false;
        }
    }
    return true;
}

QByteArray UsbLink::read(int expected, int deadlineMs)
{
    // A reply of known length is complete when it is all in; waiting out the
    // timeout is only for replies that end early.
    QByteArray data;
    // With expected at 0 or less, only a failed or empty transfer ends the loop. Errors are not
    // reported here: the caller sees a short result and can ask lost().
    while (expected <= 0 || data.size() < expected) {
        unsigned char byte = 0;
        bool hadData = false;
        if (readReport(byte, hadData, deadlineMs) != 0 || !hadData)
            break;
        data.append(char(byte));
    }
    return data;
}

// Nothing waits on the host between transfers: a report is fetched only when
// read. A late report is still in the chip's endpoint, so only waiting drains it.
QByteArray UsbLink::drain(int quietMs)
{
    QByteArray dropped;
    // libusb takes a timeout of 0 as no limit, so a drain without a quiet time must return before
    // it reads.
    if (quietMs <= 0 || !usbHandle)
        return dropped;
    unsigned char byte = 0;
    bool hadData = false;
    while (readReport(byte, hadData, quietMs) == 0 && hadData)
        dropped.append(char(byte));
    return dropped;
}

void UsbLink::close()
{
    if (!usbHandle)
        return;
    if (libusb_kernel_driver_active(usbHandle, kInterface) == 1)
        libusb_detach_kernel_driver(usbHandle, kInterface);
    libusb_release_interface(usbHandle, kInterface);
    libusb_close(usbHandle);
    usbHandle = nullptr;
}

bool UsbLink::lost() const
{
    return lastResult == LIBUSB_ERROR_NO_DEVICE;
}
