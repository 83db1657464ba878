// Waking the bootloader: the 0x7F synchronisation over either wire, and again
// after the chip reset itself. The wire says only how (its traits); the
// protocol's answers and texts live here.
#include "device/CommandCodes.h"
#include "device/DeviceControler.h"

#include <QDeadlineTimer>
#include <QThread>

using namespace CommandCodes;

namespace {

// A serial chip gets this many single 0x7F before the connect gives up.
const int kSyncAttempts = 50;
// USB: the 0x7F go out as this many reports, each sent within its time, and
// one answer follows within the step time plus what a busy host adds.
const int kSyncReports = 2;
const int kSyncReportMs = 50;
// A chip that resets leaves the bus and enumerates again; a real one takes
// up to a second or two.
const int kReenumerateMs = 5000;
const int kReopenPollMs = 50;

} // namespace

int DeviceControler::lateAnswerWaitMs() const
{
    return link->wireMs(2) + kLateAnswerMs;
}

int DeviceControler::lateReplyDrainMs() const
{
    return kStepTimeoutMs + lateAnswerWaitMs();
}

// The frame and its reply need their time on the wire before the chip's own
// answer time counts, and the wire may hold the reply a while: a slow line
// or a held reply must not look like a short reply.
QByteArray DeviceControler::readReply(int expected, int sent, int timeoutMs)
{
    return link->read(expected, timeoutMs + link->wireMs(sent + qMax(expected, 0)) + link->traits().latencyMs);
}

bool DeviceControler::synchronise(QString &message)
{
    strayPossible = false;
    synchronisedBefore = false;
    return link->traits().autoBaud ? synchroniseAutoBaud(message) : synchroniseBurst(message);
}

// The chip measures the baud rate on 0x7F and answers ACK. Each 0x7F gets the
// time its answer needs through an adapter before the next goes out: a
// synchronised chip takes a second 0x7F as a command byte. When an answer
// comes later than that all the same, the chip is left inside such a command,
// which the first Get ID finds and completes.
bool DeviceControler::synchroniseAutoBaud(QString &message)
{
    const int waitMs = lateAnswerWaitMs();
    QString ignored;
    for (int sent = 1; sent <= kSyncAttempts; ++sent) {
        link->write(QByteArray(1, char(kSync)), waitMs, ignored);
        const QByteArray answer = link->read(1, waitMs);
        if (answer.isEmpty()) {
            link->clear();
            continue;
        }
        if (quint8(answer.at(0)) == kAck) {
            // Only a single 0x7F answered by a single ACK leaves nothing behind.
            // The answers to 0x7F bytes sent after the one answered come as
            // late as that answer did: let them all in.
            strayPossible = sent > 1 || answer.size() > 1;
            if (strayPossible)
                link->drain(lateReplyDrainMs());
            return true;
        }
        if (quint8(answer.at(0)) == kNack) {
            if (confirmSynchronised()) {
                synchronisedBefore = true;
                return true;
            }
            link->clear();
        }
    }
    link->close();
    message = QStringLiteral("自动波特率握手失败");
    return false;
}

bool DeviceControler::synchroniseBurst(QString &message)
{
    QString ignored;
    if (!link->write(QByteArray(kSyncReports, char(kSync)), kSyncReportMs, ignored)) {
        link->close();
        message = QStringLiteral("USB握手失败");
        return false;
    }
    const QByteArray answer = link->read(1, kStepTimeoutMs + kLateAnswerMs);
    if (answer.isEmpty()) {
        link->close(); // lost() still tells whether the device went away
        message = QStringLiteral("USB握手失败，芯片没有响应");
        return false;
    }
    if (quint8(answer.at(0)) != kAck) {
        link->close();
        message = QStringLiteral("USB握手失败，应答ACK错误");
        return false;
    }
    return true;
}

// After the chip reset itself: the wire again if the reset took it (the chip
// is a new device on the bus), then the synchronisation. A serial chip keeps
// its port and the baud rate it measured.
bool DeviceControler::reconnectAfterReset(QString &message)
{
    if (link->traits().resetDropsWire) {
        link->close();
        const QDeadlineTimer deadline(kReenumerateMs);
        while (!link->open(params, message)) {
            if (deadline.hasExpired()) {
                lostLink = true;
                return false;
            }
            QThread::msleep(kReopenPollMs);
        }
    }
    replyOutstanding = false;
    if (synchronise(message))
        return true;
    lostLink = lostLink || link->lost();
    return false;
}
