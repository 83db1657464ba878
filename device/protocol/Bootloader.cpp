// The bootloader commands, each a short list of acknowledged steps.
#include "device/protocol/ChipCatalogue.h"
#include "base/Tr.h"
#include "device/protocol/CommandCodes.h"
#include "device/protocol/Bootloader.h"

#include <QtDebug>

#include <algorithm>
#include <functional>

namespace {

using namespace CommandCodes;

const int kMaxTransfer = 256;

// While the chip is brought back in step: its probes are no measure of the link.
struct Recovering {
    explicit Recovering(bool &on) : flag(on) { flag = true; }
    ~Recovering() { flag = false; }
    bool &flag;
};

char xorOf(const QByteArray &bytes)
{
    char x = 0;
    for (char b : bytes)
        x ^= b;
    return x;
}

} // namespace

Bootloader::Bootloader(std::unique_ptr<Link> link, const ChipModel &chipRow, Say say)
    : wire(std::move(link)), row(chipRow), sayLine(std::move(say))
{
}

Bootloader::~Bootloader() = default;

void Bootloader::say(const QString &line) const
{
    if (sayLine)
        sayLine(line);
}

bool Bootloader::exchange(CommandFrame &frame, int timeout)
{
    const bool ok = transfer(frame, timeout);
    // Only a lone NACK surely ends the command: anything else may leave the
    // chip waiting for the rest of a frame.
    if (!ok && !recoveringStep && !(refusedStep && frame.received.size() == 1))
        pendingCommand = true;
    return ok;
}

bool Bootloader::transfer(CommandFrame &frame, int timeout)
{
    qDebug().noquote() << Tr::tr("发送数据（长度： %1 ）： \"%2\"").arg(frame.sendHex.size() / 2).arg(QString::fromLatin1(frame.sendHex));
    const QByteArray bytes = QByteArray::fromHex(frame.sendHex);
    replyMissing = false;
    refusedStep = false;
    kind = FailureKind::None;
    if (!wire->isOpen()) {
        lastFrameSent = false;
        kind = FailureKind::NoReply;
        frame.errorText = Tr::tr("指令发送超时");
        return false;
    }
    dropLateReply();
    lastFrameLength = bytes.size();
    WireMark clock;
    clock.start(*wire);
    lastFrameSent = wire->write(bytes, timeout, frame.errorText);
    if (!lastFrameSent) {
        lostLink = wire->lost();
        kind = lostLink ? FailureKind::LostLink : FailureKind::NoReply;
        return false;
    }
    if (!recoveringStep && !unanswered.isValid())
        unanswered.start(*wire);
    frame.received = readReply(frame.expectedLength, bytes.size(), timeout);
    separateLateReply(frame);
    if (frame.othersFollow && frame.received.size() > frame.expectedLength) {
        frame.following = frame.received.mid(frame.expectedLength);
        frame.received.truncate(frame.expectedLength);
    }
    const int wireTime = wire->wireMs(bytes.size() + frame.expectedLength);
    if (frame.received.size() == frame.expectedLength && timeout == kStepTimeoutMs)
        measureReply(int(clock.elapsed(*wire)) - wireTime);
    if (frame.received.size() >= frame.expectedLength || isRefusal(frame.received))
        unanswered.invalidate();
    lastWaitMs = int(clock.elapsed(*wire)) - wireTime;
    heard = heard || !frame.received.isEmpty();
    noteOwed(frame);
    qDebug().noquote() << Tr::tr("接收数据（长度： %1 ）： \"%2\"")
                               .arg(frame.received.size())
                               .arg(QString::fromLatin1(frame.received.toHex()));
    // A reply we do not check still needs a wire: with the link gone, the
    // bytes may never have reached the chip.
    if (wire->lost()) {
        lostLink = true;
        kind = FailureKind::LostLink;
        frame.errorText = Tr::tr("返回数据长度错误");
        return false;
    }
    if (frame.checkReply) {
        if (frame.received.size() != frame.expectedLength) {
            refusedStep = isRefusal(frame.received);
            replyMissing = !refusedStep;
            kind = refusedStep                 ? FailureKind::Refused
                   : frame.received.isEmpty() ? FailureKind::NoReply
                                              : FailureKind::ShortReply;
            frame.errorText = Tr::tr("返回数据长度错误");
            return false;
        }
        if (quint8(frame.received.at(0)) != CommandCodes::kAck) {
            refusedStep = isRefusal(frame.received);
            kind = refusedStep ? FailureKind::Refused : FailureKind::OutOfStep;
            frame.errorText = Tr::tr("响应应答码错误");
            return false;
        }
    }
    return true;
}

bool Bootloader::isRefusal(const QByteArray &reply)
{
    return !reply.isEmpty() && quint8(reply.at(0)) == CommandCodes::kNack;
}

// Replies of a healthy link come this much later than their wire time; the
// estimate rises at once with a late reply and falls back slowly.
void Bootloader::measureReply(int lateMs)
{
    lateMs = qMax(0, lateMs);
    replyLateMs = lateMs >= replyLateMs ? lateMs : replyLateMs - (replyLateMs - lateMs) / 8;
}

int Bootloader::lateMarginMs(int floorMs) const
{
    return qMin(kMaxLateMs, qMax(floorMs, 2 * replyLateMs));
}

// A reply that did not come in the time given may be on its way all the
// same: the link has just shown it can be at least this slow, so the next
// wait (the recovery's and the retry's) gets twice as long.
void Bootloader::widenAfterTimeout(int waitedMs)
{
    replyLateMs = qMin(kMaxLateMs, qMax(replyLateMs, waitedMs));
}

// After a reply went missing: let it come, for as long as the widened
// margin says. What comes tells how late this link's replies can be (the
// first byte answers the oldest frame still owed one), and every later
// deadline follows it. Returns what came.
QByteArray Bootloader::awaitLateReply(int firstByteMs)
{
    QByteArray late = wire->read(1, qMax(firstByteMs, lateReplyDrainMs()));
    if (!late.isEmpty()) {
        if (unanswered.isValid())
            measureReply(int(unanswered.elapsed(*wire)) - wire->wireMs(lastFrameLength + 1));
        late += wire->drain(lateReplyDrainMs());
        lateSeen = true;
        heard = true;
        qDebug().noquote() << Tr::tr("丢弃迟到的数据（长度： %1 ）： \"%2\"").arg(late.size()).arg(QString::fromLatin1(late.toHex()));
    }
    // Only the first bytes after the failure are surely its reply; what comes
    // later may answer the probes, and is no measure of the link.
    unanswered.invalidate();
    replyOutstanding = false;
    owedBytes = 0;
    return late;
}

// A reply that came short or not at all may still come whole: what is owed
// arrives before or with the next reply. A refusal is complete as it is.
void Bootloader::noteOwed(const CommandFrame &frame)
{
    const int expected = qMax(frame.expectedLength, 0);
    replyOutstanding = frame.received.size() != expected;
    owedBytes = frame.received.size() < expected && !isRefusal(frame.received)
                    ? expected - int(frame.received.size())
                    : 0;
}

// A late reply that came in front of this one: more bytes than asked for,
// no more than the earlier exchange still owed. The answer to this question
// is at the end.
void Bootloader::separateLateReply(CommandFrame &frame)
{
    const int extra = int(frame.received.size()) - frame.expectedLength;
    if (frame.expectedLength <= 0 || extra <= 0 || extra > owedBytes)
        return;
    qDebug().noquote() << Tr::tr("丢弃迟到的数据（长度： %1 ）： \"%2\"").arg(extra).arg(QString::fromLatin1(frame.received.left(extra).toHex()));
    frame.received.remove(0, extra);
}

// What comes in between two exchanges answers neither: the rest of a reply
// that came after its exchange gave up. After a short reply, wait until the
// line has been quiet for as long as a held reply could take.
void Bootloader::dropLateReply()
{
    const QByteArray late = wire->drain(replyOutstanding ? lateReplyDrainMs() : 0);
    replyOutstanding = false;
    owedBytes = qMax(0, owedBytes - int(late.size()));
    if (!late.isEmpty())
        qDebug().noquote() << Tr::tr("丢弃迟到的数据（长度： %1 ）： \"%2\"").arg(late.size()).arg(QString::fromLatin1(late.toHex()));
}

// One step: on failure the error is the step's own text followed by the exchange's reason.
bool Bootloader::step(const QByteArray &hex, int expected, bool check, int timeout,
                           const QString &failure, QString &error, CommandFrame *reply)
{
    CommandFrame frame;
    frame.prepare(hex, expected, check);
    const bool ok = exchange(frame, timeout);
    if (!ok)
        error = failure + frame.errorText;
    if (reply)
        *reply = frame;
    return ok;
}

bool Bootloader::sendAddress(quint32 address, const QString &failure, QString &error)
{
    return step(encodeAddress(row, address).toHex(), 1, true, kStepTimeoutMs, failure, error);
}

bool Bootloader::answers()
{
    // A late answer (a busy host, an adapter's timer) is still an answer: it
    // is waited for as long as any reply may be late, and the link's margin
    // widens with it. Only a chip that also lets the second question go
    // unanswered that long is lost.
    settle();
    QString error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (step(kGetId, kIdReplyLength, true, kStepTimeoutMs, QString(), error))
            return true;
        if (wire->lost())
            break;
        const QByteArray late = awaitLateReply(kMaxLateMs);
        // Get ID has no frame after its command pair: answered late, it is done.
        if (!late.isEmpty() && quint8(late.at(0)) == CommandCodes::kAck) {
            pendingCommand = false;
            return true;
        }
    }
    return false;
}

bool Bootloader::readMemory(quint32 address, int length, QByteArray &data, QString &error)
{
    settle();
    lastReadStart = address;
    lastReadSize = length;
    const bool ok = retried(Tr::tr("读Memory"), [&](QString &e) { return readOnce(address, length, data, e); },
                            {}, error);
    readFailed = !ok && (kind == FailureKind::Refused || kind == FailureKind::ShortReply);
    if (!ok)
        settleAfterFailure();
    return ok;
}

// A block whose first write landed may be refused when written again (flash
// programs only erased words): what the chip holds then decides.
bool Bootloader::writeMemory(quint32 address, const QByteArray &data, QString &error)
{
    const auto landed = [&] {
        QByteArray held;
        QString ignored;
        return readOnce(address, int(data.size()), held, ignored) && held == data;
    };
    settle();
    readFailed = false;
    const bool ok = retried(Tr::tr("写Memory"),
                            [&](QString &e) { return writeOnce(address, data, e, true, nullptr); }, landed, error);
    if (!ok)
        settleAfterFailure();
    return ok;
}

bool Bootloader::retried(const QString &what, const std::function<bool(QString &)> &once,
                         const std::function<bool()> &landed, QString &error)
{
    lateSeen = false;
    // Whatever is still owed when the command ends is no measure for the next.
    struct Forget {
        WireMark &timer;
        ~Forget() { timer.invalidate(); }
    } forget{unanswered};
    for (int attempt = 0;; ++attempt) {
        if (once(error))
            return true;
        const bool missing = replyMissing;
        const FailureKind failed = kind;
        if (attempt > 0 && landed && !lostLink && backInStep() && landed()) {
            qInfo().noquote() << what + Tr::tr("重试前已写入，回读一致");
            return true;
        }
        if (missing && !lostLink && attempt >= retryLimit) {
            // Out of retries: whether the reply came late after all tells a
            // slow link from a silent chip.
            const int waited = unanswered.isValid() ? int(unanswered.elapsed(*wire)) : 0;
            const bool late = !awaitLateReply(kLateVerdictMs - waited).isEmpty() || lateSeen;
            lostLink = wire->lost();
            kind = late ? FailureKind::LateReply : failed;
            return false;
        }
        if (!missing || lostLink)
            return false;
        qInfo().noquote() << what + Tr::tr("应答丢失，正在重试（第%1次，共%2次）：").arg(attempt + 1).arg(retryLimit)
                                 + error;
        // The reply may be on its way: the retry waits twice what the link
        // just failed to answer within, unless nothing at all comes back.
        const int lateBefore = replyLateMs;
        widenAfterTimeout(lastWaitMs);
        heard = false;
        if (!backInStep()) {
            if (!heard)
                replyLateMs = lateBefore;
            // The wire may have gone during the recovery itself. A chip that
            // then said nothing at all stopped answering, however much of the
            // reply came first (a reset pressed mid-reply): one failure, one kind.
            lostLink = lostLink || wire->lost();
            kind = lateSeen ? FailureKind::LateReply : !heard ? FailureKind::NoReply : failed;
            return false;
        }
    }
}

// After a lost reply the chip may still be inside the command: let late
// answers in, complete whatever frame it may wait for with bytes it refuses,
// and ask Get ID (completing a command byte the completion left open). Never
// a Get ID first: sent into a frame the chip waits for, its bytes would
// become part of that frame.
bool Bootloader::backInStep()
{
    const Recovering recovering(recoveringStep);
    WireMark sinceFailure;
    sinceFailure.start(*wire);
    // The failed step's own answer, if it comes late, comes before anything else.
    awaitLateReply();
    // Again while the chip's answers come behind our probes. A chip that has
    // said nothing at all may hold its answers (a busy adapter or host) for
    // as long as any reply may be late; after that it is not late but gone.
    for (int tries = 0; tries < 3;) {
        if (wire->lost())
            return false;
        sendFrameBreak();
        if (inStep()) {
            pendingCommand = false;
            return true;
        }
        if (!heard) {
            const int left = kMaxLateMs - int(sinceFailure.elapsed(*wire));
            if (left <= 0 || awaitLateReply(left).isEmpty())
                return false;
            continue;
        }
        ++tries;
    }
    return false;
}

void Bootloader::logSent(const QByteArray &bytes)
{
    qDebug().noquote() << Tr::tr("发送数据（长度： %1 ）： \"%2\"").arg(bytes.size()).arg(QString::fromLatin1(bytes.toHex()));
}

void Bootloader::writeFrameBreak()
{
    logSent(kFrameBreak);
    QString ignored;
    wire->write(kFrameBreak, kStepTimeoutMs + wire->wireMs(int(kFrameBreak.size())), ignored);
}

void Bootloader::sendFrameBreak()
{
    writeFrameBreak();
    awaitLateReply();
}

void Bootloader::settle()
{
    if (!pendingCommand || started || !wire->isOpen() || wire->lost())
        return;
    const Recovering recovering(recoveringStep);
    for (int i = 0; i < 2 && !wire->lost(); ++i) {
        sendFrameBreak();
        if (inStep())
            break;
    }
    pendingCommand = false;
}

void Bootloader::settleAfterFailure()
{
    const FailureKind failed = kind;
    const bool refused = refusedStep;
    const bool missing = replyMissing;
    settle();
    kind = failed;
    refusedStep = refused;
    replyMissing = missing;
}

bool Bootloader::inStep()
{
    CommandFrame frame;
    if (!getIdCompletingStray(frame, true))
        return false;
    // Five bytes that begin with an ACK may be the front of a late read's
    // data: only ACK, one byte count, two bytes and ACK are Get ID's answer.
    const QByteArray &r = frame.received;
    if (quint8(r.at(1)) == 0x01 && quint8(r.at(4)) == kAck)
        return true;
    heard = true;
    return false;
}

bool Bootloader::readOnce(quint32 address, int length, QByteArray &data, QString &error)
{
    // The length travels as one byte, N - 1.
    if (length < 1 || length > kMaxTransfer) {
        error = Tr::tr("读Memory数据长度无效：%1").arg(length);
        return false;
    }
    if (!step(kReadMemory, 1, true, kStepTimeoutMs, Tr::tr("读Memory操作指令执行失败，"), error))
        return false;
    if (!sendAddress(address, Tr::tr("读Memory地址指令执行失败，"), error))
        return false;
    const char n = char(length - 1);
    CommandFrame reply;
    if (!step(QByteArray().append(n).append(char(n ^ 0xFF)).toHex(), length + 1, true,
              kStepTimeoutMs, Tr::tr("读Memory数据长度指令执行失败，"), error, &reply))
        return false;
    data = reply.received.mid(1);
    return true;
}

bool Bootloader::writeMemoryOnce(quint32 address, const QByteArray &data, QString &error, bool checkDataAck,
                                 bool *dataSent)
{
    settle();
    bool sent = false;
    const bool ok = writeOnce(address, data, error, checkDataAck, &sent);
    if (dataSent)
        *dataSent = sent;
    if (sent)
        pendingCommand = false; // the data frame went out whole: nothing is left to complete
    else if (!ok)
        settleAfterFailure();
    return ok;
}

bool Bootloader::writeOnce(quint32 address, const QByteArray &data, QString &error, bool checkDataAck,
                           bool *dataSent)
{
    if (dataSent)
        *dataSent = false;
    if (data.isEmpty() || data.size() > kMaxTransfer) {
        error = Tr::tr("写Memory数据长度无效：%1").arg(data.size());
        return false;
    }
    if (!step(kWriteMemory, 1, true, kStepTimeoutMs, Tr::tr("写Memory操作指令执行失败，"), error))
        return false;
    if (!sendAddress(address, Tr::tr("写Memory地址指令执行失败，"), error))
        return false;
    QByteArray frame;
    frame.append(char(data.size() - 1)).append(data);
    frame.append(xorOf(frame));
    const bool ok = step(frame.toHex(), 1, checkDataAck, kStepTimeoutMs,
                         Tr::tr("写Memory数据指令执行失败，"), error);
    if (dataSent)
        *dataSent = lastFrameSent;
    return ok;
}

bool Bootloader::erasePages(const std::vector<quint32> &pages, bool massErase, QString &error)
{
    const quint32 flashPages = flashBytes / kFlashPageSize;
    // The list carries the count and each page number in one byte: a list
    // that does not fit is never sent, nor is a page outside the flash, nor a
    // mass erase for less than the whole flash.
    // Mass erase stands for the list of every page, rising, each once.
    const bool everyPage = flashPages > 0 && pages.size() == flashPages && pages.front() == 0
                           && std::adjacent_find(pages.begin(), pages.end(),
                                                 [](quint32 a, quint32 b) { return b != a + 1; })
                                  == pages.end();
    const bool fits = !pages.empty() && pages.size() <= kMaxErasePages
                      && std::all_of(pages.begin(), pages.end(), [&](quint32 p) { return p < flashPages && p <= 0xFF; })
                      && (!massErase || everyPage);
    settle();
    readFailed = false;
    say(Tr::tr("正在擦除Flash，擦除页数：%1，擦除页起始编号：%2")
                              .arg(pages.size())
                              .arg(pages.empty() ? 0 : pages.front()));
    if (!fits) {
        error = Tr::tr("擦除页编号无效");
        return false;
    }
    if (!retried(Tr::tr("擦除Flash"), [&](QString &e) { return eraseOnce(pages, massErase, e); }, {}, error)) {
        settleAfterFailure();
        return false;
    }
    say(Tr::tr("Flash擦除成功"));
    return true;
}

// An erase takes its time per page: the deadline grows with the pages (all
// of them for a mass erase), within a cap that still finds a dead chip.
int Bootloader::eraseDeadlineMs(size_t pages) const
{
    return int(qBound<qint64>(kEraseTimeoutMs, qint64(pages) * kPageEraseMs, kMaxEraseMs));
}

bool Bootloader::eraseOnce(const std::vector<quint32> &pages, bool massErase, QString &error)
{
    if (!step(kExtendedErase, 1, true, kStepTimeoutMs, Tr::tr("擦除Flash操作指令执行失败，"), error))
        return false;
    QByteArray frame;
    if (massErase) {
        frame = QByteArray::fromHex(kMassErase);
    } else {
        frame.append('\0').append(char(pages.size() - 1));
        for (quint32 page : pages)
            frame.append(encodePageNumber(row, page));
        frame.append(xorOf(frame));
    }
    const size_t erased = massErase ? flashBytes / kFlashPageSize : pages.size();
    return step(frame.toHex(), 1, true, eraseDeadlineMs(erased), Tr::tr("擦除Flash页编号指令执行失败，"),
                error);
}

bool Bootloader::go(quint32 address, QString &error)
{
    settle();
    readFailed = false;
    programOutput.clear();
    if (!step(kGo, 1, true, kStepTimeoutMs, Tr::tr("运行程序指令执行失败，"), error)) {
        settleAfterFailure();
        return false;
    }
    // The program starts with the acknowledgement and may speak at once: what
    // comes behind it in the same read is the program's, not a wrong reply.
    CommandFrame frame;
    frame.prepare(encodeAddress(row, address).toHex(), 1, true);
    frame.othersFollow = true;
    if (exchange(frame, kStepTimeoutMs)) {
        programOutput = frame.following;
        started = true;
        return true;
    }
    error = Tr::tr("跳转地址指令执行失败，") + frame.errorText;
    if (!frame.received.isEmpty() || !lastFrameSent || lostLink)
        return false;
    // The address went out whole and nothing came: the acknowledgement may
    // only be late, and the program may already run. Neither a second Go nor
    // a completion may follow it; only a late answer tells.
    pendingCommand = false;
    const QByteArray late = awaitLateReply(kMaxLateMs);
    if (!late.isEmpty() && quint8(late.at(0)) == kAck) {
        programOutput = late.mid(1);
        started = true;
        kind = FailureKind::None;
        error.clear();
        return true;
    }
    if (!late.isEmpty())
        return false;
    started = true;
    kind = FailureKind::GoUnanswered;
    error = Tr::tr("跳转地址指令没有应答，程序可能已经在运行：请看板卡是否在运行程序，"
                   "或让芯片复位进入Bootloader后重试");
    return false;
}
