#pragma once

#include "sim/Fault.h"
#include "sim/VirtualModels.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// The VM32 ROM bootloader as a state machine: bytes in, bytes out, no event
// loop. Time is passed in by the caller (microseconds on any steady clock), so
// tests can run it at full speed and the adapters in real time.
class VirtualChip {
public:
    enum class Link { Serial, Usb };

    struct Config {
        std::string model = "VM32C100";
        int flashCode = -1;         // -1: the largest code of the model
        int productId = -1;         // -1: the model's default
        int bootloaderVersion = -1; // -1: the model's default
        int64_t pageEraseUs = 10000;
        int64_t wordProgramUs = 30;
        bool lenientSync = false;   // acknowledge a 0x7F received while waiting for a command
        bool programOnlyErased = false; // refuse to program a flash word that is not erased, as many flashes do
        size_t traceLimit = 0;      // frames kept for trace(), the latest; 0 keeps none
        Link link = Link::Serial;
    };

    struct OutByte {
        uint8_t value;
        int64_t readyAt;       // the byte may leave the chip from this time on
        int64_t notBefore = 0; // a delay fault holds it until then, paced or not
    };

    // One completed frame as the chip saw it: step 1 is the command byte and
    // its complement, later steps the frames that follow.
    struct Frame {
        int command;
        int step;
        std::vector<uint8_t> bytes;
        int64_t at = 0; // when its last byte came in
    };

    enum class State { WaitSync, WaitCommand, WaitComplement, WaitFrame, Running };

    static constexpr uint8_t kAck = 0x79;
    static constexpr uint8_t kNack = 0x1F;
    static constexpr uint8_t kSync = 0x7F;
    static constexpr uint32_t kSramSize = 0x1000;
    static constexpr uint32_t kFlashBase = 0x08000000;
    static constexpr uint32_t kPageSize = 1024;
    static constexpr uint32_t kSramBase = 0x20000000;
    static constexpr uint32_t kOptionWriteAddress = 0x40022020;
    static constexpr uint32_t kOptionAreaSize = 16;

    explicit VirtualChip(const Config &config);

    // A byte that has completely arrived at time `now`.
    void receive(uint8_t byte, int64_t now);
    bool hasOutput() const { return !output.empty(); }
    const OutByte &nextOutput() const { return output.front(); }
    OutByte takeOutput();

    // A reset as by the reset pin: the bootloader starts over and waits for a
    // new synchronisation; flash and option bytes stay.
    void reset();
    // A reset with the boot pin low: the program in flash starts instead of
    // the bootloader.
    void resetIntoProgram();

    State state() const { return currentState; }
    bool inBootloader() const { return currentState != State::Running; }
    int resetCount() const { return resets; }
    // How often a command has come so far: a fault for its next one is at this plus one.
    int commandsSeen(uint8_t command) const { return occurrences[command]; }
    long long syncBytesSeen() const { return syncsSeen; }
    // Traffic and flash work so far, for benchmarks.
    long long receivedByteCount() const { return bytesReceived; }
    int64_t firstByteTime() const { return firstByteAt; }
    long long sentByteCount() const { return bytesSent; }
    int64_t flashBusyUs() const { return busyTotalUs; }
    bool unplugged(int64_t now) const;
    // Called when the chip synchronises (the serial adapter takes the baud rate then)
    // and when it resets (it forgets it).
    std::function<void()> onSync;
    std::function<void()> onReset;
    // Called when the program starts (a Go, or a reset into the program),
    // with the address of its vector table.
    std::function<void(uint32_t)> onRun;

    const VirtualModel &model() const { return *chipModel; }
    const Config &config() const { return cfg; }
    uint32_t flashSize() const { return uint32_t(flashMemory.size()); }
    std::vector<uint8_t> &flash() { return flashMemory; }
    std::vector<uint8_t> &sram() { return sramMemory; }
    std::array<uint8_t, 16> &optionArea() { return options; }
    uint16_t productId() const { return pid; }
    uint8_t bootloaderVersion() const { return version; }
    bool readProtected() const { return rdpLatched; }

    void addFault(const Fault &fault) { faults.push_back(fault); }
    void clearFaults() { faults.clear(); }
    // The latest frames, up to Config::traceLimit.
    const std::deque<Frame> &trace() const { return frames; }
    void clearTrace() { frames.clear(); }

    // Flash and option bytes across runs; false when the file does not fit this chip.
    bool saveState(const std::string &path) const;
    bool loadState(const std::string &path);

private:
    bool wordsErased(uint32_t address, const std::vector<uint8_t> &data) const;
    enum class Region { None, Flash, Sram, System, OptionRead, OptionWrite };

    void handleCommand(int64_t at);
    void handleFrame(int64_t at);
    size_t frameLength() const;
    // False when a fault turned the answer into a NACK or silenced the chip:
    // the command then ends as it would on a refusal.
    bool reply(std::vector<uint8_t> bytes, int64_t at);
    void record(Frame frame);
    // Answers a synchronisation byte; false when the chip did not take it.
    bool acknowledgeSync(int64_t at);
    void armCommandUnplug();
    void finishCommand() { currentState = State::WaitCommand; }
    void doReset(bool clearOutput);

    uint32_t decodeAddress(const std::vector<uint8_t> &frame) const;
    Region regionOf(uint32_t address, uint32_t length) const;
    uint8_t *memoryAt(uint32_t address);
    bool canRead(uint32_t address, uint32_t length) const;
    bool canWriteAt(uint32_t address) const;
    void frameAddress(int64_t at);
    void frameRead(int64_t at);
    void frameWrite(int64_t at);
    void frameErase(int64_t at);
    void writeOptions(const std::vector<uint8_t> &data, int64_t at);

    Config cfg;
    const VirtualModel *chipModel;
    uint16_t pid;
    uint8_t version;
    std::vector<uint8_t> flashMemory;
    std::vector<uint8_t> sramMemory;
    std::vector<uint8_t> systemMemory;
    uint32_t systemBase;
    std::array<uint8_t, 16> options{};

    State currentState = State::WaitSync;
    int command = 0;
    int step = 0;
    uint32_t address = 0;
    std::vector<uint8_t> frame;
    std::deque<OutByte> output;
    int64_t busyUntil = 0;
    bool rdpLatched = false;
    bool silenced = false;
    bool lastWasSync = false;
    bool resetPending = false; // a reset fault hit the reply just sent
    int resets = 0;

    std::vector<Fault> faults;
    std::array<int, 256> occurrences{};
    std::array<int, 256> commandBytesSeen{}; // command bytes taken, valid or not
    long long bytesReceived = 0;
    long long syncsSeen = 0;
    long long bytesSent = 0;
    int64_t busyTotalUs = 0;
    int64_t firstByteAt = -1;
    std::deque<Frame> frames;
};
