#include "device/link/Link.h"

#include "device/link/NetworkLink.h"
#include "device/link/SerialLink.h"
#include "device/link/UsbLink.h"

#include <QSerialPort>

std::unique_ptr<Link> Link::make(const ConnectParams &params)
{
    if (params.link == LinkKind::Usb)
        return std::make_unique<UsbLink>();
    if (isNetworkPort(params.portName))
        return std::make_unique<NetworkLink>();
    return std::make_unique<SerialLink>();
}

qint64 Link::characterUs(const ConnectParams &params)
{
    if (params.baudRate <= 0)
        return 0;
    const int bits = 1 + params.dataBits + (params.parity == QSerialPort::NoParity ? 0 : 1)
                     + (params.stopBits == QSerialPort::TwoStop ? 2 : 1);
    return (qint64(bits) * 1000000 + params.baudRate - 1) / params.baudRate;
}
