#pragma once

#include "device/link/ControlLines.h"
#include "device/link/Link.h"
#include "device/link/SerialLink.h"
#include "sim/VirtualChip.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

// A serial line to a virtual chip in this process, on a clock of its own:
// every wait (a read's deadline, a drain's quiet time, a pause) moves the
// clock instead of sleeping, so a case that waits seconds for a late reply
// runs in milliseconds. Characters take their wire time at the line's rate
// both ways, the chip its flash times, and replies may be held as an
// adapter holds them. The chip and the clock outlive each link opened on them.
class VirtualTimeWire {
public:
    explicit VirtualTimeWire(const VirtualChip::Config &config) : chip(config)
    {
        // A reset drops what is on its way.
        chip.onReset = [this] { toHost.clear(); };
    }

    VirtualChip chip;
    // Held by every call of a link on this wire, so that a test's thread
    // may look at the chip while a job's thread talks to it.
    std::recursive_mutex lock;
    int64_t nowUs = 0;
    // Every reply byte comes this much later, as an adapter's latency timer holds it.
    int64_t latencyUs = 0;

    struct InFlight {
        char value;
        int64_t arrivesAt;
    };
    // Bytes the chip sent, on their way to the link.
    std::deque<InFlight> toHost;
    int64_t lastLeftAt = 0;
    int64_t lastSentEnd = 0;

    // What the chip has answered by now goes on its way, each byte after the
    // one before it.
    void collect(int64_t charUs)
    {
        while (chip.hasOutput()) {
            const VirtualChip::OutByte out = chip.takeOutput();
            const int64_t leaves = std::max({out.readyAt, out.notBefore, lastLeftAt + charUs});
            lastLeftAt = leaves;
            toHost.push_back({char(out.value), leaves + charUs + latencyUs});
        }
    }
};

class VirtualTimeLink final : public Link, public ControlLines {
public:
    explicit VirtualTimeLink(VirtualTimeWire &wire) : wire(wire) {}

    Traits traits() const override { return serialLinkTraits(); }
    bool open(const ConnectParams &params, QString &) override
    {
        charUs = std::max<int64_t>(1, characterUs(params));
        opened = true;
        return true;
    }
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }
    bool write(const QByteArray &bytes, int, QString &errorText) override
    {
        std::lock_guard<std::recursive_mutex> guard(wire.lock);
        if (!opened || lost()) {
            errorText = QStringLiteral("virtual line closed");
            return false;
        }
        int64_t at = std::max(wire.nowUs, wire.lastSentEnd);
        for (char b : bytes) {
            at += charUs;
            wire.chip.receive(uint8_t(b), at);
        }
        wire.lastSentEnd = at;
        wire.nowUs = at; // the bytes are on the wire when the write returns
        wire.collect(charUs);
        return true;
    }
    QByteArray read(int expected, int deadlineMs) override
    {
        std::lock_guard<std::recursive_mutex> guard(wire.lock);
        const int64_t deadline = wire.nowUs + int64_t(std::max(0, deadlineMs)) * 1000;
        // Returns when the expected bytes are in, with whatever else has come by then.
        int64_t until = deadline;
        if (expected > 0 && int(wire.toHost.size()) >= expected && wire.toHost[size_t(expected - 1)].arrivesAt <= deadline)
            until = std::max(wire.nowUs, wire.toHost[size_t(expected - 1)].arrivesAt);
        else if (expected <= 0)
            until = wire.nowUs;
        wire.nowUs = until;
        return takeArrived();
    }
    QByteArray drain(int quietMs) override
    {
        std::lock_guard<std::recursive_mutex> guard(wire.lock);
        QByteArray dropped = takeArrived();
        if (quietMs <= 0)
            return dropped;
        const int64_t quiet = int64_t(quietMs) * 1000;
        while (!wire.toHost.empty() && wire.toHost.front().arrivesAt <= wire.nowUs + quiet) {
            wire.nowUs = std::max(wire.nowUs, wire.toHost.front().arrivesAt);
            dropped += takeArrived();
        }
        wire.nowUs += quiet;
        return dropped;
    }
    void clear() override
    {
        std::lock_guard<std::recursive_mutex> guard(wire.lock);
        takeArrived();
    }
    bool setLine(const ConnectParams &params, QString &) override
    {
        charUs = std::max<int64_t>(1, characterUs(params));
        return true;
    }
    ControlLines *controlLines() override { return this; }
    bool lost() const override
    {
        std::lock_guard<std::recursive_mutex> guard(wire.lock);
        return wire.chip.unplugged(wire.nowUs);
    }
    int wireMs(int chars) const override { return int((int64_t(chars) * charUs + 999) / 1000); }
    qint64 nowMs() const override
    {
        std::lock_guard<std::recursive_mutex> guard(wire.lock);
        return wire.nowUs / 1000;
    }
    void pause(int ms) override
    {
        std::lock_guard<std::recursive_mutex> guard(wire.lock);
        wire.nowUs += int64_t(std::max(0, ms)) * 1000;
    }

    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    void hold(int ms) override { pause(ms); }

private:
    QByteArray takeArrived()
    {
        QByteArray got;
        while (!wire.toHost.empty() && wire.toHost.front().arrivesAt <= wire.nowUs) {
            got.append(wire.toHost.front().value);
            wire.toHost.pop_front();
        }
        return got;
    }

    VirtualTimeWire &wire;
    int64_t charUs = 87;
    bool opened = false;
};
