#include "base/Tr.h"
#include "device/jobs/Jobs.h"
#include "device/jobs/TerminalChannel.h"
#include "device/link/Link.h"

#include <QThread>

namespace {
// How long one read waits for the port: what the user sees lags at most this.
const int kReadMs = 20;
const int kReadBytes = 4096;
const int kWriteMs = 2000;
} // namespace

JobResult runTerminal(Link &link, TerminalChannel &channel, const JobHooks &hooks)
{
    JobResult result;
    const auto sendQueued = [&] {
        const QByteArray bytes = channel.takeToSend();
        QString error;
        if (bytes.isEmpty() || link.write(bytes, kWriteMs + link.wireMs(bytes.size()), error))
            return true;
        result.message = Tr::tr("串口终端发送失败：") + error;
        return false;
    };
    while (!hooks.stopAsked()) {
        if (!sendQueued())
            return result;
        if (!channel.roomToReceive()) {
            QThread::msleep(kReadMs); // the front end catches up; the port holds what comes
            continue;
        }
        const QByteArray got = link.read(kReadBytes, kReadMs);
        if (!got.isEmpty())
            channel.putReceived(got);
        if (link.lost()) {
            result.message = Tr::tr("串口终端：串口已断开");
            return result;
        }
    }
    // What was queued before the stop still goes out.
    if (!sendQueued())
        return result;
    result.ok = true;
    result.message = Tr::tr("串口终端已关闭");
    return result;
}
