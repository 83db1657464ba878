/*
 * Link's defaults: character timing, a refusal of line settings, and a steady clock, which
 * WireMark reads, with a matching sleep.
 */
#include "device/link/Link.h"
#include "base/Tr.h"

#include <QThread>
#include <chrono>

qint64 Link::characterUs(const ConnectParams &params)
{
    if (params.baudRate <= 0)
        return 0;
    const int bits = 1 + params.dataBits + (params.parity == kNoParity ? 0 : 1)
                     + (params.stopBits == kTwoStop ? 2 : 1);
    // Adding baudRate - 1 rounds up: 8 data bits, even parity and one stop bit make 11 bits, which
    // at 115200 baud take 95.5 us and return 96.
    return (qint64(bits) * 1000000 + params.baudRate - 1) / params.baudRate;
}

bool Link::setLine(const ConnectParams &, QString &errorText)
{
    errorText = Tr::tr("此连接没有串口设置");
    return false;
}

qint64 Link::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Link::pause(int ms)
{
    if (ms > 0)
        QThread::msleep(unsigned(ms));
}

void WireMark::start(const Link &link)
{
    at = link.nowMs();
}

qint64 WireMark::elapsed(const Link &link) const
{
    return link.nowMs() - at;
}
