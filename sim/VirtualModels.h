#pragma once

#include <array>
#include <cstdint>
#include <string>

// What the ROM bootloader of each VM32 model does differently, written from
// the chips' own data and kept apart from the tool's catalogue: a wrong row on
// either side then makes the tool and the virtual chip disagree.
struct VirtualModel {
    const char *name;
    bool bigEndian;                  // address bytes and erase page numbers
    uint32_t flashSizeRegister;
    int flashCodeBits;               // the code is the low bits of the register's first byte
    std::array<uint16_t, 8> flashKB; // by code
    uint32_t optionReadAddress;      // where the 16 option bytes can be read
    bool acknowledgesOptionWrite;    // answers the data of an option write before it resets
    uint16_t productId;              // what Get ID reports; ours to choose
    uint8_t bootloaderVersion;
    uint16_t usbVendorId;            // 0: no USB bootloader
    uint16_t usbProductId;
};

const VirtualModel *findVirtualModel(const std::string &name);
// "VM32C100, ..., VM32D400 or VM32E500", for help texts.
std::string virtualModelList();
// The model with a USB bootloader.
const VirtualModel &virtualUsbModel();
