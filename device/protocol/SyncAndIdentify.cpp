// Waking the bootloader: the 0x7F synchronisation over either wire, and again
// after the chip reset itself; then who it is. The wire says only how (its traits); the
// protocol's answers and texts live here.
#include "device/protocol/ChipCatalogue.h"
#include "base/Tr.h"
#include "device/protocol/CommandCodes.h"
#include "device/protocol/Bootloader.h"

#include <QtDebug>

#include <functional>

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

bool isLoneNack(const QByteArray &reply)
{
    return reply == QByteArray(1, char(kNack));
}

} // namespace

int Bootloader::lateAnswerWaitMs() const
{
    return wire->wireMs(2) + lateMarginMs(kLateAnswerMs);
}

int Bootloader::lateReplyDrainMs() const
{
    return kStepTimeoutMs + lateAnswerWaitMs();
}

// The frame and its reply need their time on the wire before the chip's own
// answer time counts, and the wire may hold the reply a while: a slow line
// or a held reply must not look like a short reply.
QByteArray Bootloader::readReply(int expected, int sent, int timeoutMs)
{
    const int margin = lateMarginMs(wire->traits().latencyMs);
    const int deadlineMs = timeoutMs + wire->wireMs(sent + qMax(expected, 0)) + margin;
    WireMark clock;
    clock.start(*wire);
    // While bringing the chip back in step, a NACK is a whole answer: with
    // nothing owed, a refusal of a longer reply is not waited on to its
    // (widened) deadline. Elsewhere a late NACK to an earlier 0x7F may come
    // in front of the reply, which then follows it.
    const bool refusalEnds = recoveringStep && expected > 1 && owedBytes == 0;
    QByteArray reply = wire->read(refusalEnds ? 1 : expected, deadlineMs);
    if (refusalEnds && !reply.isEmpty() && reply.size() < expected && !(reply.size() == 1 && isRefusal(reply)))
        reply.append(wire->read(expected - int(reply.size()), qMax<int>(0, deadlineMs - int(clock.elapsed(*wire)))));
    // What an earlier exchange still owes may have come first, with the rest
    // of this reply right behind it.
    if (owedBytes > 0 && reply.size() >= expected && reply.size() < expected + owedBytes)
        reply.append(wire->read(expected + owedBytes - int(reply.size()), wire->wireMs(owedBytes) + margin));
    return reply;
}

bool Bootloader::synchronise(QString &message)
{
    strayPossible = false;
    synchronisedBefore = false;
    replyOutstanding = false;
    // A chip an earlier run left inside a command would take the 0x7F for the
    // rest of its frame: complete that frame first, with bytes it refuses
    // (a chip that still waits for its 0x7F takes them as noise).
    writeFrameBreak();
    // A chip in step refuses the break's pairs at once: those refusals must
    // not pass for the answer to the first 0x7F, which such a chip takes as
    // a command byte and leaves open.
    wire->drain(wire->traits().autoBaud ? lateAnswerWaitMs() : kStepTimeoutMs + kLateAnswerMs);
    if (wire->traits().autoBaud ? synchroniseAutoBaud(message) : synchroniseBurst(message))
        return true;
    lostLink = lostLink || wire->lost();
    return false;
}

// The chip measures the baud rate on 0x7F and answers ACK. Each 0x7F gets the
// time its answer needs through an adapter before the next goes out: a
// synchronised chip takes a second 0x7F as a command byte. When an answer
// comes later than that all the same, the chip is left inside such a command,
// which the first Get ID finds and completes.
bool Bootloader::synchroniseAutoBaud(QString &message)
{
    const int waitMs = lateAnswerWaitMs();
    QString ignored;
    WireMark sinceFirst;
    sinceFirst.start(*wire);
    for (int sent = 1; sent <= kSyncAttempts; ++sent) {
        logSent(QByteArray(1, char(kSync)));
        wire->write(QByteArray(1, char(kSync)), waitMs, ignored);
        const QByteArray answer = wire->read(1, waitMs);
        // Nothing yet: the answer may still be on its way, and is read with
        // the next one. Dropping the input here would lose an ACK that came
        // just after the wait, and make a fresh chip look synchronised before.
        if (answer.isEmpty())
            continue;
        // The first answer tells how late this link's replies come (at most:
        // it may answer a later 0x7F than the first); every later wait follows it.
        if (sent > 1)
            measureReply(int(sinceFirst.elapsed(*wire)) - wire->wireMs(2));
        if (quint8(answer.at(0)) == kAck) {
            // Only a single 0x7F answered by a single ACK leaves nothing behind.
            // The answers to 0x7F bytes sent after the one answered come as
            // late as that answer did: let them all in.
            strayPossible = sent > 1 || answer.size() > 1;
            if (strayPossible) {
                // A fresh chip answers the 0x7F bytes after the one it took
                // with NACKs at most. Anything else is the late reply of a
                // command begun before this connect: the ACK was part of it,
                // and the chip was synchronised all along.
                const QByteArray more = answer.mid(1) + wire->drain(lateReplyDrainMs());
                if (more.count(char(kNack)) != more.size())
                    synchronisedBefore = true;
            }
            return true;
        }
        if (quint8(answer.at(0)) == kNack) {
            if (confirmSynchronised()) {
                synchronisedBefore = true;
                return true;
            }
            wire->clear();
        }
    }
    wire->close();
    message = Tr::tr("自动波特率握手失败");
    return false;
}

bool Bootloader::synchroniseBurst(QString &message)
{
    QString ignored;
    logSent(QByteArray(kSyncReports, char(kSync)));
    if (!wire->write(QByteArray(kSyncReports, char(kSync)), kSyncReportMs, ignored)) {
        wire->close();
        message = Tr::tr("USB握手失败");
        return false;
    }
    const QByteArray answer = wire->read(1, kStepTimeoutMs + kLateAnswerMs);
    if (answer.isEmpty()) {
        wire->close(); // lost() still tells whether the device went away
        message = Tr::tr("USB握手失败，芯片没有响应");
        return false;
    }
    if (quint8(answer.at(0)) != kAck) {
        wire->close();
        message = Tr::tr("USB握手失败，应答ACK错误");
        return false;
    }
    return true;
}

// After the chip reset itself: the wire again if the reset took it (the chip
// is a new device on the bus), then the synchronisation. A serial chip keeps
// its port and the baud rate it measured.
bool Bootloader::reconnectAfterReset(const ConnectParams &params, QString &message)
{
    if (wire->traits().resetDropsWire) {
        wire->close();
        WireMark closed;
        closed.start(*wire);
        while (!wire->open(params, message)) {
            if (closed.elapsed(*wire) >= kReenumerateMs) {
                lostLink = true;
                return false;
            }
            wire->pause(kReopenPollMs);
        }
    }
    return synchronise(message);
}

// A NACK to 0x7F comes from a chip that synchronised before this connect and
// took our 0x7F for a command byte, or from one that refused the byte and
// still waits for its 0x7F. Only the first kind answers Get ID.
bool Bootloader::confirmSynchronised()
{
    wire->drain(lateAnswerWaitMs());
    CommandFrame frame;
    frame.prepare(kGetId, kIdReplyLength, true);
    if (exchange(frame, kStepTimeoutMs))
        return true;
    if (isLoneNack(frame.received))
        return completeStrayCommand();
    // Late NACKs to 0x7F pairs sent earlier may come in front of the reply:
    // the chip is in step all the same.
    QByteArray reply = frame.received;
    int nacks = 0;
    while (nacks < reply.size() && quint8(reply.at(nacks)) == kNack)
        ++nacks;
    if (nacks > 0 && reply.size() > nacks) {
        reply.append(readReply(nacks + frame.expectedLength - reply.size(), frame.sendHex.size() / 2, kStepTimeoutMs));
        if (reply.size() == nacks + frame.expectedLength && reply.at(nacks) == char(kAck)) {
            replyOutstanding = false;
            return true;
        }
    }
    // A chip still waiting for 0x7F answers nothing; a late answer in front of
    // the reply means more are on their way. Let them in and start over.
    wire->drain(lateReplyDrainMs());
    replyOutstanding = false;
    return false;
}

// A lone NACK to Get ID from a chip inside a stray command: it refused that
// command at 0x02 and took 0xFD as the next command byte. Sending 0xFD's
// complement ends that one too, with a NACK; then the chip waits for a command.
bool Bootloader::completeStrayCommand()
{
    CommandFrame frame;
    frame.prepare(kGetIdSecondComplement, 1, false);
    return exchange(frame, kStepTimeoutMs) && isLoneNack(frame.received);
}

// Get ID, once more after completing a stray command the handshake may have left.
bool Bootloader::getIdCompletingStray(CommandFrame &frame, bool strayMayBeOpen)
{
    frame.prepare(kGetId, kIdReplyLength, true);
    if (exchange(frame, kStepTimeoutMs))
        return true;
    if (!(strayMayBeOpen && isLoneNack(frame.received) && completeStrayCommand()))
        return false;
    frame.prepare(kGetId, kIdReplyLength, true);
    return exchange(frame, kStepTimeoutMs);
}

bool Bootloader::readIdentity(CommandFrame &frame)
{
    const bool ok = getIdCompletingStray(frame, strayPossible);
    // The chip answered out of step with the commands: it was inside a command
    // begun before this connect. A reply that begins as one (ACK) but came
    // short is late, not out of step.
    if (!ok && !lostLink && !frame.received.isEmpty() && quint8(frame.received.at(0)) != kAck)
        kind = FailureKind::OutOfStep;
    return ok;
}

void Bootloader::stepLine(const QString &line) const
{
    if (quietSteps)
        qDebug().noquote() << line;
    else
        qInfo().noquote() << line;
}

// The chip's answers fill `identity`; the connect closes the link when one fails.
bool Bootloader::identify(ChipIdentity &identity, QString &message)
{
    stepLine(Tr::tr("正在获取设备ID"));
    modelReadFailed = false;
    CommandFrame frame;
    QString error;
    // Each step of the identify is tried again after a lost reply, as the
    // jobs' blocks are; a try's reason is its frame's.
    const auto reason = [&frame](bool ok, QString &e) {
        e = frame.errorText;
        return ok;
    };
    if (!retried(Tr::tr("获取设备ID"), [&](QString &e) { return reason(readIdentity(frame), e); }, {}, error)) {
        message = Tr::tr("获取设备ID失败：") + error;
        return false;
    }
    const int n = quint8(frame.received.at(1)) + 1;
    identity.deviceId = QString::fromLatin1(frame.received.mid(2, n).toHex());

    stepLine(Tr::tr("正在获取BootLoader版本"));
    const auto getVersion = [&](QString &e) {
        frame.prepare(kGetVersion, kIdReplyLength, true);
        return reason(exchange(frame, kStepTimeoutMs), e);
    };
    if (!retried(Tr::tr("获取BootLoader版本"), getVersion, {}, error)) {
        message = Tr::tr("获取BootLoader版本失败：") + error;
        return false;
    }
    const quint8 version = quint8(frame.received.at(1));
    identity.bootloaderVersion = QStringLiteral("%1.%2").arg(version >> 4).arg(version & 0x0F);

    stepLine(Tr::tr("正在获取Flash大小"));
    QByteArray sizeRegister;
    if (!readMemory(row.flashSizeRegister, row.flashSizeReadLength, sizeRegister, message)) {
        modelReadFailed = true;
        message = Tr::tr("获取Flash大小失败：") + message;
        return false;
    }
    const FlashSize size = decodeFlashSize(row, sizeRegister);
    flashBytes = size.bytes;
    identity.flashSize = int(size.bytes);
    identity.flashSizeText = size.text;
    identity.coreName = QString::fromLatin1(row.coreName);
    return true;
}
