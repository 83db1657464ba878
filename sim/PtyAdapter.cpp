#include "sim/PtyAdapter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

const int64_t kIdleWaitUs = 2000;  // poll granularity when nothing is due
const int64_t kNoClientWaitUs = 2000;
const int64_t kLateWakeUs = 1000; // woken this much past its time: starved
// A program's output waiting for the port; past this the program is not read
// (a UART's sender blocks when nobody takes its bytes).
const size_t kProgramBacklog = 64 * 1024;
const unsigned kProgramDefaultBaud = 115200;

// What a byte looks like after crossing a line at the wrong rate or format.
uint8_t garble(uint8_t b)
{
    return uint8_t(((b << 1) | 1) ^ 0x5A);
}

} // namespace

PtyAdapter::PtyAdapter(const VirtualChip::Config &config, const Options &options)
    : chip(config), opts(options), epoch(std::chrono::steady_clock::now()),
      hold(options.latencyUs, options.jitterUs, options.seed,
           options.latencyTimer ? ReplyHold::Kind::Timer : ReplyHold::Kind::Fixed)
{
    chip.onSync = [this] { syncedBaud = line.baud; };
    chip.onReset = [this] {
        syncedBaud = 0;
        program.reset();
        programDue = false;
    };
    chip.onRun = [this](uint32_t entry) {
        programDue = opts.program != ChipProgram::Kind::None;
        programEntry = entry;
        programBaud = syncedBaud ? syncedBaud : kProgramDefaultBaud;
    };
}

PtyAdapter::~PtyAdapter()
{
    stop();
}

bool PtyAdapter::start(std::string *error)
{
    // Close-on-exec: a program started by the owner must not keep the pty alive after an unplug.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (error)
            *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        if (error)
            *error = "cannot name the pseudo-terminal";
        return false;
    }
    // Raw from the start, so that no line discipline echoes the chip's own
    // bytes back to it while no client holds the port (a client restores
    // what it found when it closes).
    termios raw {};
    if (tcgetattr(master, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(master, TCSANOW, &raw);
    }
    slavePath = name;
    worker = std::thread([this] { serve(); });
    return true;
}

void PtyAdapter::stop()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
    program.reset();
    if (master >= 0) {
        ::close(master);
        master = -1;
    }
}

void PtyAdapter::resetChip()
{
    restart(false);
}

void PtyAdapter::restart(bool intoProgram)
{
    std::lock_guard<std::mutex> lock(chipMutex);
    incoming.clear();
    ready.clear();
    if (intoProgram)
        chip.resetIntoProgram();
    else
        chip.reset();
}

void PtyAdapter::resetIntoProgram()
{
    restart(true);
}

bool PtyAdapter::programRunning()
{
    std::lock_guard<std::mutex> lock(chipMutex);
    return program != nullptr;
}

void PtyAdapter::startProgram()
{
    programDue = false;
    std::string note;
    program = startChipProgram(opts.program, chip.flash(), programEntry, note);
    if (!note.empty() && opts.onNote)
        opts.onNote(note);
}

void PtyAdapter::pumpProgram(int64_t now)
{
    if (!program || ready.size() >= kProgramBacklog)
        return;
    std::vector<uint8_t> sent;
    program->takeOutput(sent);
    const bool matches = lineMatches();
    for (uint8_t value : sent) {
        int64_t release = now;
        if (opts.pace) {
            release = std::max(now, lastSendEnd) + charTimeUs();
            lastSendEnd = release;
        }
        ready.push_back({matches ? value : garble(value), release});
    }
    if (program->ended())
        program.reset(); // the chip stays out of its bootloader, silent, until reset
}

void PtyAdapter::setDelivery(size_t chunkSize, int64_t chunkGapUs)
{
    std::lock_guard<std::mutex> lock(chipMutex);
    opts.chunkSize = chunkSize;
    opts.chunkGapUs = chunkGapUs;
}

int64_t PtyAdapter::nowUs() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now()
                                                                 - epoch)
        .count();
}

int64_t PtyAdapter::charTimeUs() const
{
    const unsigned baud = line.baud ? line.baud : 115200;
    return int64_t(line.bitsPerChar()) * 1000000 / baud;
}

bool PtyAdapter::lineMatches() const
{
    if (chip.state() == VirtualChip::State::Running)
        return line.oneStopBit && line.baud == programBaud;
    return line.bootloaderFormat() && (syncedBaud == 0 || line.baud == syncedBaud);
}

void PtyAdapter::unplug()
{
    ::close(master);
    master = -1;
    unpluggedFlag = true;
}

void PtyAdapter::serve()
{
    // A character is 95 us at 115200 baud; the default 50 us of timer slack
    // on every wake would stretch the wire noticeably.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    while (!stopping) {
        int64_t waitUs = kIdleWaitUs;
        {
            std::lock_guard<std::mutex> lock(chipMutex);
            const int64_t now = nowUs();
            if (master >= 0 && chip.unplugged(now))
                unplug();
            if (master < 0) {
                waitUs = kIdleWaitUs;
            } else {
                readLineSettings(master, line);
                feedChip(now);
                deliver(now);
                if (programDue && !chip.hasOutput() && ready.empty())
                    startProgram();
                pumpProgram(now);
                deliver(now);
                waitUs = std::clamp<int64_t>(nextEventUs(now) - now, 0, kIdleWaitUs);
            }
        }
        if (master < 0) {
            usleep(useconds_t(waitUs));
            continue;
        }
        int programFd = -1;
        {
            std::lock_guard<std::mutex> lock(chipMutex);
            if (program && ready.size() < kProgramBacklog)
                programFd = program->outputFd();
        }
        struct pollfd polled[2] = {{master, POLLIN, 0}, {programFd, POLLIN, 0}};
        struct pollfd &p = polled[0];
        const struct timespec timeout {0, long(waitUs * 1000)};
        const int64_t wakeDue = nowUs() + waitUs;
        ppoll(polled, programFd >= 0 ? 2 : 1, &timeout, nullptr);
        const bool hungUp = p.revents & POLLHUP;
        if (p.revents & POLLIN) {
            std::lock_guard<std::mutex> lock(chipMutex);
            // The last bytes of a client that has just closed the port were
            // sent with its settings, not with those it restored on closing.
            if (!hungUp)
                readLineSettings(master, line);
            // Woken long past the time it was due, the stand-in was starved:
            // the bytes were there by then, and the chip's clock catches up
            // instead of running late from here on.
            const int64_t woke = nowUs();
            readClient(woke > wakeDue + kLateWakeUs ? wakeDue : woke);
        }
        if (hungUp) {
            // No client has the port open; the chip stays as it is.
            usleep(kNoClientWaitUs);
        }
    }
}

void PtyAdapter::readClient(int64_t now)
{
    uint8_t buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0)
        return;
    clientBytes += n;
    const bool matches = lineMatches();
    for (ssize_t i = 0; i < n; ++i) {
        // The host's bytes follow each other on the wire one character time apart.
        int64_t at = now;
        if (opts.pace) {
            at = std::max(now, lastArrival) + charTimeUs();
            lastArrival = at;
        }
        incoming.push_back({matches ? buffer[i] : garble(buffer[i]), at});
    }
}

void PtyAdapter::feedChip(int64_t now)
{
    // Past an unplug nothing more reaches the chip, even what is already on its way.
    while (!incoming.empty() && (!opts.pace || incoming.front().arrivesAt <= now) && !chip.unplugged(now)) {
        if (programDue)
            return; // the program takes them once it runs
        const InByte b = incoming.front();
        incoming.pop_front();
        if (program && chip.state() == VirtualChip::State::Running)
            program->input(&b.value, 1);
        else
            chip.receive(b.value, b.arrivesAt);
    }
}

// When the chip's next byte has left it completely, on the wire or not.
int64_t PtyAdapter::nextLeaveUs(int64_t now) const
{
    const VirtualChip::OutByte &next = chip.nextOutput();
    if (!opts.pace)
        return std::max(now, next.notBefore);
    return std::max({next.readyAt, next.notBefore, lastSendEnd}) + charTimeUs();
}

size_t PtyAdapter::releasedCount(int64_t now) const
{
    size_t n = 0;
    while (n < ready.size() && ready[n].releaseAt <= now)
        ++n;
    return n;
}

void PtyAdapter::deliver(int64_t now)
{
    // Bytes leave the chip one character time each, not before they are ready,
    // and then wait out the adapter's hold.
    while (chip.hasOutput()) {
        const int64_t end = nextLeaveUs(now);
        if (end > now)
            break;
        if (opts.pace)
            lastSendEnd = end;
        const uint8_t value = chip.takeOutput().value;
        const int64_t release = hold.active() ? hold.releaseAt(end, ready.empty()) : end;
        ready.push_back({lineMatches() ? value : garble(value), release});
    }
    const size_t released = releasedCount(now);
    if (released == 0)
        return;
    if (opts.chunkSize > 0) {
        const bool replyComplete = !chip.hasOutput() && released == ready.size();
        if (released < opts.chunkSize && !replyComplete)
            return;
        if (lastPieceAt >= 0 && now < lastPieceAt + opts.chunkGapUs)
            return;
    }
    const size_t piece = opts.chunkSize > 0 ? std::min(released, opts.chunkSize) : released;
    uint8_t buffer[4096];
    const size_t n = std::min(piece, sizeof buffer);
    for (size_t i = 0; i < n; ++i)
        buffer[i] = ready[i].value;
    const ssize_t written = ::write(master, buffer, n);
    if (written > 0) {
        ready.erase(ready.begin(), ready.begin() + written);
        lastPieceAt = now;
    }
}

int64_t PtyAdapter::nextEventUs(int64_t now) const
{
    int64_t next = now + kIdleWaitUs;
    if (opts.pace && !incoming.empty())
        next = std::min(next, incoming.front().arrivesAt);
    if (chip.hasOutput())
        next = std::min(next, nextLeaveUs(now));
    if (!ready.empty()) {
        const int64_t released = std::max(now, ready.front().releaseAt);
        if (opts.chunkSize == 0)
            next = std::min(next, released);
        else if (ready.size() >= opts.chunkSize || !chip.hasOutput())
            next = std::min(next, std::max(released, lastPieceAt + opts.chunkGapUs));
    }
    return next;
}
