#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What runs on the virtual chip once the bootloader has handed over (a Go, or
// a reset with the boot pin low): the program in its flash, talking on the
// UART the bootloader used.
class ChipProgram {
public:
    enum class Kind {
        None,   // the chip answers nothing after Go, as an empty flash would
        StandIn, // a fixed banner with the flash's CRC-32, then an echo
        Qemu,   // the flash itself, run by qemu-system-arm where it can, else the stand-in
    };

    virtual ~ChipProgram() = default;
    // Bytes that reached the program's UART.
    virtual void input(const uint8_t *data, size_t n) = 0;
    // Moves what the program has sent since the last call onto `out`.
    virtual void takeOutput(std::vector<uint8_t> &out) = 0;
    // Readable when the program has sent something; -1 when output only
    // ever follows input.
    virtual int outputFd() const { return -1; }
    // The program stopped by itself (QEMU exited).
    virtual bool ended() const { return false; }
};

// The stand-in's first line; `crc` is the CRC-32 of the whole flash.
std::string standInBanner(uint32_t crc);
// The CRC-32 of zlib and Ethernet.
uint32_t crc32Of(const uint8_t *data, size_t n);
// The qemu-system-arm found on PATH, or "".
std::string findQemu();

// Starts the program of `kind` on a copy of the flash (based at 0x08000000),
// entered through the vector table at `entry`. QEMU runs only a table at
// the flash's first byte; for any other entry, and when QEMU is missing or
// cannot start, the stand-in runs and `note` says why. Null for Kind::None.
std::unique_ptr<ChipProgram> startChipProgram(ChipProgram::Kind kind, const std::vector<uint8_t> &flash,
                                              uint32_t entry, std::string &note);
// Kind::Qemu's own start; null with the reason in `error`.
std::unique_ptr<ChipProgram> startQemuProgram(const std::string &qemu, const std::vector<uint8_t> &flash,
                                              std::string &error);
