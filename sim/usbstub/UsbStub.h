#pragma once

#include "sim/VirtualChip.h"
#include "sim/VirtualModels.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Control of the libusb stand-in: a library that exports the libusb functions
// the tool calls and routes the 8-byte reports of endpoints 0x02 and 0x81 to a
// virtual VM32D400. Programs pick it up instead of libusb at link time (tests)
// or load time (LD_LIBRARY_PATH); it first configures itself from these
// environment variables:
//   VM32SIM_USB_VID, VM32SIM_USB_PID   identifiers it answers to (0x4E3B, 0x3509)
//   VM32SIM_USB_MODEL                  chip model (VM32D400)
//   VM32SIM_USB_FLASH_CODE             flash-size code (largest)
//   VM32SIM_USB_PACE=1                 one report per millisecond each way
//   VM32SIM_USB_STATE=FILE             flash and option bytes kept across processes
//   VM32SIM_USB_DENY=1                 listed on the bus, but opening it is refused
//                                      (a user without the udev rule)
//   VM32SIM_USB_LATENCY_MS=L           every reply held L ms (a busy host or hub)
//   VM32SIM_USB_JITTER_MS=J            and a random 0..J ms more
//   VM32SIM_USB_SEED=N                 seed of the jitter (1)
//   VM32SIM_USB_FAULT=SPEC[,SPEC...]   the chip's faults, as vm32sim --fault takes them
//   VM32SIM_USB_SERIALS=SN[,SN...]     one device per entry, with that USB serial
//                                      number (none for an empty entry), on bus 1
//                                      ports 4, 5, ...; the second keeps its state
//                                      in FILE.2, the third in FILE.3 ...
//                                      (one device on port 4 without it)
//   VM32SIM_USB_REPLUG_MS=N            N ms after a device left the bus (its chip
//                                      runs its program, or it was pulled), a fresh
//                                      board in its bootloader takes its place
namespace usbstub {

struct Settings {
    uint16_t vendorId = virtualUsbModel().usbVendorId;
    uint16_t productId = virtualUsbModel().usbProductId;
    bool pace = false;
    bool kernelDriverActive = false;
    bool claimFails = false;
    bool accessDenied = false;
    std::string stateFile;
    std::string serialNumber; // the string descriptor; none when empty
    uint8_t port = 4;         // on bus 1
    int64_t replugUs = 0;     // the next board comes this long after one went; never at 0
    int64_t latencyUs = 0;
    int64_t jitterUs = 0;
    uint32_t seed = 1;
    std::vector<Fault> faults;
    VirtualChip::Config chip;
    Settings();
};

struct Stats {
    int opens = 0;
    int claims = 0;
    int releases = 0;
    int closes = 0;
    int detaches = 0;
    std::vector<std::array<uint8_t, 8>> outReports; // every report sent to the chip
    int inReads = 0;
    int boards = 0; // fresh boards put in after the first
};

// Replaces the virtual chips and the settings; open handles become stale.
void configure(const Settings &settings);
// Several devices, each with its own chip; the calls below name one by its
// place in this list.
void configureSeveral(const std::vector<Settings> &settings);
void withChip(const std::function<void(VirtualChip &)> &f, size_t device = 0);
void resetChip(size_t device = 0);
// A pulled cable: the device disappears until plugged back in.
void setPlugged(bool plugged, size_t device = 0);
Stats stats(size_t device = 0);
void clearStats();

} // namespace usbstub
