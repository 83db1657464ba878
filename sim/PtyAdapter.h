#pragma once

#include "sim/ChipProgram.h"
#include "sim/LineSettings.h"
#include "sim/ReplyHold.h"
#include "sim/VirtualChip.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Puts a virtual chip behind a pseudo-terminal: any serial program can open the
// slave path. Runs the chip on a thread of its own.
//
// In paced mode every character takes its time on the wire at the baud rate
// the client set (11 bit times for 8E1), in both directions, and the chip's
// flash times hold. Unpaced, everything happens as fast as the pty allows.
// The chip keeps the baud rate of its first synchronisation: bytes at another
// rate (or with two stop bits) are garbage to it, and its replies are garbage
// to the client.
class PtyAdapter {
public:
    struct Options {
        bool pace = false;
        size_t chunkSize = 0;  // hand replies over in pieces of this size (0: as they come)
        int64_t chunkGapUs = 0; // at least this long between two pieces
        int64_t latencyUs = 0;  // every reply held this long, as by an adapter's latency timer
        int64_t jitterUs = 0;   // and a random 0..jitterUs more
        uint32_t seed = 1;      // of the jitter, so that a run can be repeated
        bool latencyTimer = false; // hold until the next tick of a free-running timer instead
        // What runs after Go; its line is 8N1 at the rate the bootloader
        // synchronised at (115200 after a reset into the program).
        ChipProgram::Kind program = ChipProgram::Kind::None;
        // Told why another program than the one asked for runs (no QEMU, say).
        std::function<void(const std::string &)> onNote;

        static Options delivery(bool pace, size_t chunkSize = 0, int64_t chunkGapUs = 0)
        {
            Options o;
            o.pace = pace;
            o.chunkSize = chunkSize;
            o.chunkGapUs = chunkGapUs;
            return o;
        }
    };

    PtyAdapter(const VirtualChip::Config &chip, const Options &options);
    ~PtyAdapter();
    PtyAdapter(const PtyAdapter &) = delete;
    PtyAdapter &operator=(const PtyAdapter &) = delete;

    // Opens the pseudo-terminal and starts serving; false with a reason on failure.
    bool start(std::string *error = nullptr);
    void stop();
    const std::string &portPath() const { return slavePath; }
    // The pty was closed by an unplug fault.
    bool isUnplugged() const { return unpluggedFlag; }

    // Runs f on the chip while the serving thread keeps its hands off it.
    template <class F>
    auto withChip(F f)
    {
        std::lock_guard<std::mutex> lock(chipMutex);
        return f(chip);
    }
    // Resets the chip as its reset pin would.
    void resetChip();
    // Resets it with the boot pin low: its program starts.
    void resetIntoProgram();
    // A program runs on the chip (after Go, or a reset into the program).
    bool programRunning();
    // Every byte the client has sent, to the bootloader or to the program.
    long long bytesFromClient() const { return clientBytes; }
    // The adapter's clock, which the chip's times are on.
    int64_t nowUs() const;
    // Changes reply delivery on the fly.
    void setDelivery(size_t chunkSize, int64_t chunkGapUs);

private:
    struct InByte {
        uint8_t value;
        int64_t arrivesAt;
    };
    struct HeldByte {
        uint8_t value;
        int64_t releaseAt;
    };

    void serve();
    void readClient(int64_t now);
    void feedChip(int64_t now);
    void deliver(int64_t now);
    int64_t nextLeaveUs(int64_t now) const;
    size_t releasedCount(int64_t now) const;
    int64_t nextEventUs(int64_t now) const;
    int64_t charTimeUs() const;
    bool lineMatches() const;
    void unplug();
    // A reset drops what is on its way both ways.
    void restart(bool intoProgram);
    void startProgram();
    void pumpProgram(int64_t now);

    VirtualChip chip;
    Options opts;
    std::mutex chipMutex;
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::atomic<bool> unpluggedFlag{false};
    std::atomic<long long> clientBytes{0};
    int master = -1;
    std::string slavePath;
    std::chrono::steady_clock::time_point epoch;

    LineSettings line;
    unsigned syncedBaud = 0; // 0 until the chip has synchronised
    std::deque<InByte> incoming;
    int64_t lastArrival = 0;
    ReplyHold hold;
    std::deque<HeldByte> ready; // bytes that have left the chip, waiting for delivery
    int64_t lastSendEnd = 0;
    int64_t lastPieceAt = -1;

    std::unique_ptr<ChipProgram> program;
    bool programDue = false; // Go answered; the program starts once the answer is out
    uint32_t programEntry = 0;
    unsigned programBaud = 0;
};
