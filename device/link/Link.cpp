/*
 * Computes the time of one serial character and gives links without line settings a default
 * refusal.
 */
#include "device/link/Link.h"
#include "base/Tr.h"

qint64 Link::characterUs(const ConnectParams &params)
{
    if (params.baudRate <= 0)
        return 0;
    const int bits = 1 + params.dataBits + (params.parity == kNoParity ? 0 : 1)
                     + (params.stopBits == kTwoStop ? 2 : 1);
    // 8 data bits, even parity and one stop make 11 bits; at 115200 baud, 95.5 us becomes 96.
    return (qint64(bits) * 1000000 + params.baudRate - 1) / params.baudRate;
}

bool Link::setLine(const ConnectParams &, QString &errorText)
{
    errorText = Tr::tr("此连接没有串口设置");
    return false;
}
