#pragma once

#include "device/jobs/JobRequests.h"
#include "device/link/ConnectParams.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class Bootloader;
class ControlLines;
class Link;
class TerminalChannel;

// The device jobs: each takes the bootloader of the connected chip and its
// request, and hands back everything it found in a JobResult. They keep
// nothing between calls.

// What a job may use besides its request: where its lines and its progress
// go, whether it has been asked to stop, and the lines the line sequences
// drive when not the link's own.
struct JobHooks {
    std::function<void(const QString &)> say;
    // The percentage, and the bytes of the job's passes done of all of them.
    std::function<void(int percent, qint64 done, qint64 total)> progress;
    const std::atomic<bool> *stop = nullptr;
    ControlLines *lines = nullptr;
    // Asked just before the first block that carries a download's serial
    // number goes to the chip; false, with its reason, keeps it and every
    // later block back.
    std::function<bool(QString &)> beforeSerial;
    // Makes the link a connect opens, when not the one its parameters name.
    std::function<std::unique_ptr<Link>(const ConnectParams &)> makeLink;

    bool stopAsked() const { return stop && stop->load(); }
};

// The time one byte may take at `baudRate`: eleven bit times and a margin.
int singleByteTimeoutMs(int baudRate);

// Opens the request's link, drives its boot sequence, wakes and identifies the
// chip. On success `chip` is the bootloader later jobs use; on failure it is
// empty and the link closed.
JobResult connectChip(const ConnectRequest &request, const JobHooks &hooks, std::unique_ptr<Bootloader> &chip);
// A HEX file goes where its records say; Go (with run) jumps to its lowest address.
JobResult downloadImage(Bootloader &chip, const DownloadRequest &request, const JobHooks &hooks);
// Compares the chip with the request's file; writes nothing.
JobResult verifyImage(Bootloader &chip, const DownloadRequest &request, const JobHooks &hooks);
// The read's bytes, and the block it stopped at, travel in the result.
JobResult readRange(Bootloader &chip, const ReadRequest &request, const JobHooks &hooks);
JobResult eraseRange(Bootloader &chip, const EraseRequest &request, const JobHooks &hooks);
JobResult runProgram(Bootloader &chip, const GoRequest &request, const JobHooks &hooks);
JobResult loadOptionBytes(Bootloader &chip, const JobHooks &hooks);
// Writes the request's records in the connected model's layout; `params`
// open the link again when the model resets before it acknowledges.
JobResult saveOptionBytes(Bootloader &chip, const OptionWriteRequest &request, const ConnectParams &params,
                          const JobHooks &hooks);
// A serial terminal: bytes between the open link and the channel, both ways,
// until the stop is asked or the link goes away. The link is left open.
JobResult runTerminal(Link &link, TerminalChannel &channel, const JobHooks &hooks);
