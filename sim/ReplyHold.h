#pragma once

#include <algorithm>
#include <cstdint>
#include <random>

// What lies between the chip and the host program: a USB-serial adapter holds
// what the chip sends until its latency timer runs out (16 ms by default on an
// FTDI), and a busy host or hub adds a varying delay. Each reply is held
// latency plus a random 0..jitter, the same for all its bytes, and no byte
// overtakes another.
//
// As a timer, the hold is what an FTDI adapter does: its latency timer runs
// all the time, and what the chip sent goes to the host at the next expiry,
// so a reply waits 0..latency, not the whole latency.
class ReplyHold {
public:
    enum class Kind { Fixed, Timer };

    ReplyHold(int64_t latencyUs = 0, int64_t jitterUs = 0, uint32_t seed = 0, Kind kind = Kind::Fixed)
        : latency(latencyUs), jitter(jitterUs), random(seed), kind(kind)
    {
    }

    bool active() const { return latency > 0 || jitter > 0; }

    // When a byte that left the chip at `leftAt` reaches the host. A byte
    // that leaves while nothing is held starts a new reply.
    int64_t releaseAt(int64_t leftAt, bool nothingHeld)
    {
        if (nothingHeld) {
            hold = kind == Kind::Fixed ? latency : 0;
            if (jitter > 0)
                hold += std::uniform_int_distribution<int64_t>(0, jitter)(random);
        }
        int64_t release = leftAt;
        if (kind == Kind::Timer && latency > 0)
            release = (leftAt + latency - 1) / latency * latency;
        last = std::max(last, release + hold);
        return last;
    }

private:
    int64_t latency;
    int64_t jitter;
    std::mt19937 random;
    Kind kind;
    int64_t hold = 0;
    int64_t last = 0;
};
