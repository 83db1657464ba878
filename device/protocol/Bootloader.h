#pragma once

#include "device/protocol/CommandFrame.h"
#include "device/link/ConnectParams.h"
#include "device/protocol/ChipIdentity.h"
#include "device/protocol/FailureKind.h"
#include "device/link/Link.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct ChipModel;

// The ROM bootloader's protocol over one link, for one catalogue model: the
// 0x7F synchronisation and every command, each a short list of acknowledged
// steps. It keeps only what the wire and the chip told it (what is still in
// flight, the flash size the chip reported); jobs build on it.
class Bootloader {
public:
    static constexpr int kEraseTimeoutMs = 2000;
    // The most a reply may come later than its wire time and still be waited
    // for: a link a second slow works, and a dead chip is found in seconds.
    static constexpr int kMaxLateMs = 4000;
    // Once the retries are used up, a reply that comes within this long of
    // its frame makes the failure a late reply rather than silence.
    static constexpr int kLateVerdictMs = 1500;
    // A page erase's budget, and the most any erase is given.
    static constexpr int kPageEraseMs = 80;
    static constexpr int kMaxEraseMs = 60000;
    // Where the commands' progress lines go ("正在擦除Flash…").
    using Say = std::function<void(const QString &)>;

    Bootloader(std::unique_ptr<Link> link, const ChipModel &row, Say say = {});
    ~Bootloader();
    Bootloader(const Bootloader &) = delete;
    Bootloader &operator=(const Bootloader &) = delete;

    const ChipModel &model() const { return row; }
    Link &link() { return *wire; }
    const Link &link() const { return *wire; }

    // Lets in an answer that may still come to the latest frame, for as long
    // as any reply may be late, and drops it.
    void letLateReplyIn() { awaitLateReply(kMaxLateMs); }

    // One frame to the chip and its reply, with the log lines of both.
    bool exchange(CommandFrame &frame, int timeout);

    // A command that failed on a lost, late or short reply may have left the
    // chip inside it, waiting for the rest of a frame: this completes that
    // frame with bytes it refuses and asks Get ID until the chip is in step.
    // Every command does it before its first step, and the link's owner
    // before it lets go of the chip. Nothing is sent to a program that may run.
    void settle();
    bool commandMayBeOpen() const { return pendingCommand; }

    // Wakes the bootloader, as the wire's traits say it goes.
    bool synchronise(QString &message);
    // After the chip reset itself: the wire again if the reset took it, then
    // the synchronisation. `params` open the wire again.
    bool reconnectAfterReset(const ConnectParams &params, QString &message);
    // Get ID, Get Version and the flash-size register; `message` says which failed.
    bool identify(ChipIdentity &identity, QString &message);
    // Get ID, once more at once after a late answer: whether the chip still answers.
    bool answers();

    // A block read, block write or erase whose reply was lost is tried again,
    // up to the retries set, once the chip is back to waiting for a command.
    void setRetries(int retries) { retryLimit = retries; }
    // The identify's step lines at the debug level instead of info.
    void setQuietSteps(bool on) { quietSteps = on; }
    bool readMemory(quint32 address, int length, QByteArray &data, QString &error);
    bool writeMemory(quint32 address, const QByteArray &data, QString &error);
    // One write, not tried again (the option area: the chip may reset before
    // it answers). dataSent, when given, tells whether the data frame went out whole.
    // Once the data frame has gone out nothing follows it (an option write
    // may have reset the chip); before that a failure settles the chip.
    bool writeMemoryOnce(quint32 address, const QByteArray &data, QString &error, bool checkDataAck,
                         bool *dataSent = nullptr);
    // With massErase the whole flash goes at once; `pages` must then be every
    // page. A list longer than the command carries is refused whole.
    static constexpr size_t kMaxErasePages = 256;
    bool erasePages(const std::vector<quint32> &pages, bool massErase, QString &error);
    bool go(quint32 address, QString &error);
    // What the program sent right behind the Go's acknowledgement, in the
    // same read: its first output, kept for a terminal that follows.
    // A Go succeeded: the chip runs its program and the bootloader is gone.
    bool programStarted() const { return started; }
    QByteArray takeProgramOutput()
    {
        QByteArray bytes;
        bytes.swap(programOutput);
        return bytes;
    }

    // The flash size the chip reported at identify (0 before).
    quint32 flashSize() const { return flashBytes; }

    // The latest command that failed was a read, refused or answered short.
    bool readStopped() const { return readFailed; }
    // The latest identify failed at the flash-size read.
    bool failedAtModelRead() const { return modelReadFailed; }
    // What the latest failed step met, as seen on the wire; a link that went
    // away above all.
    FailureKind failure() const { return lostLink ? FailureKind::LostLink : kind; }
    // The latest failed step was answered with a NACK: the chip refused it.
    bool refused() const { return refusedStep; }
    // The last failure came from a link that went away, not from the chip.
    bool linkLost() const { return lostLink; }
    void forgetLostLink() { lostLink = false; }
    // The latest synchronisation met a chip synchronised since an earlier connect.
    bool metSynchronisedChip() const { return synchronisedBefore; }
    // The latest block asked for with readMemory; after a failed read, the
    // one the chip refused or answered short.
    quint32 lastReadAddress() const { return lastReadStart; }
    int lastReadLength() const { return lastReadSize; }

private:
    bool transfer(CommandFrame &frame, int timeout);
    bool writeOnce(quint32 address, const QByteArray &data, QString &error, bool checkDataAck, bool *dataSent);
    // The send line of bytes that go out outside a frame exchange.
    static void logSent(const QByteArray &bytes);
    // kFrameBreak to the chip, logged as any frame; sendFrameBreak also lets in what it answers.
    void writeFrameBreak();
    void sendFrameBreak();
    // settle() after a failure, keeping what the failure was.
    void settleAfterFailure();
    bool readOnce(quint32 address, int length, QByteArray &data, QString &error);
    bool eraseOnce(const std::vector<quint32> &pages, bool massErase, QString &error);
    int eraseDeadlineMs(size_t pages) const;
    // `once` again while its reply went missing; `landed`, when given, is
    // asked after a failed retry whether the first attempt took after all.
    bool retried(const QString &what, const std::function<bool(QString &)> &once, const std::function<bool()> &landed,
                 QString &error);
    bool backInStep();
    void widenAfterTimeout(int waitedMs);
    QByteArray awaitLateReply(int firstByteMs = 0);
    // Get ID answers, after completing a command that took its bytes.
    bool inStep();
    bool step(const QByteArray &hex, int expected, bool check, int timeout, const QString &failure,
              QString &error, CommandFrame *reply = nullptr);
    bool sendAddress(quint32 address, const QString &failure, QString &error);
    void dropLateReply();
    bool synchroniseAutoBaud(QString &message);
    bool synchroniseBurst(QString &message);
    // After a NACK to 0x7F: true when the chip turns out to be in step.
    bool confirmSynchronised();
    bool completeStrayCommand();
    // Get ID; when a stray command may be open and the chip answers a lone
    // NACK, that command is completed and Get ID asked again.
    bool getIdCompletingStray(CommandFrame &frame, bool strayMayBeOpen);
    bool readIdentity(CommandFrame &frame);
    // A reply of `expected` bytes to a frame of `sent` bytes, the chip given `timeoutMs`.
    QByteArray readReply(int expected, int sent, int timeoutMs);
    static bool isRefusal(const QByteArray &reply);
    void measureReply(int lateMs);
    // How much later than its wire time a reply may come: what this link has
    // shown, twice over, and never less than `floorMs`.
    int lateMarginMs(int floorMs) const;
    void noteOwed(const CommandFrame &frame);
    void separateLateReply(CommandFrame &frame);
    // An answer to one byte: its wire time both ways, plus what an adapter
    // and a busy host add.
    int lateAnswerWaitMs() const;
    // After a reply that came short: as long again as a step may take, so
    // that a reply late by that much is let in and dropped, not read as the next.
    int lateReplyDrainMs() const;
    void say(const QString &line) const;
    void stepLine(const QString &line) const;

    std::unique_ptr<Link> wire;
    const ChipModel &row;
    Say sayLine;
    quint32 flashBytes = 0;
    bool lostLink = false;
    quint32 lastReadStart = 0;
    int lastReadSize = 0;
    // The previous exchange got other than it asked for: more may still come.
    bool replyOutstanding = false;
    // Bytes of earlier replies that may still come.
    int owedBytes = 0;
    // How much later than their wire time this link's replies have come.
    int replyLateMs = 0;
    // The latest checked reply came short or not at all (not a refusal).
    bool replyMissing = false;
    bool refusedStep = false;
    int lastFrameLength = 0;
    // How long the latest exchange waited for its reply beyond the wire time.
    int lastWaitMs = 0;
    // Since the oldest frame still owed its reply was sent; invalid when none is.
    WireMark unanswered;
    // Late bytes came during the latest retried command's recovery.
    bool lateSeen = false;
    // Anything came back since the latest lost reply.
    bool heard = false;
    // Inside backInStep: its probes are no measure of the link.
    bool recoveringStep = false;
    FailureKind kind = FailureKind::None;
    QByteArray programOutput;
    bool started = false;
    bool modelReadFailed = false;
    bool readFailed = false;
    int retryLimit = kDefaultLostReplyRetries;
    // The latest exchange's frame left the host whole.
    bool lastFrameSent = false;
    // The latest synchronisation may have left the chip inside a command
    // (an answer came after a second 0x7F went out), which the first Get ID
    // then finds and completes.
    bool strayPossible = false;
    bool synchronisedBefore = false;
    // A step failed without the chip's clean refusal: it may still be inside the command.
    bool pendingCommand = false;
    bool quietSteps = false;
};
