/*
 * Keeps the fixed table of chip models and answers three questions from it: which row has a given
 * name, how the names read as a list, and which row serves USB. The table lives as long as the
 * program, so the pointers and references handed out stay valid and nobody frees them. Row order
 * matters, because it sets the order of the list and makes the first row the USB fallback.
 */
#include "sim/VirtualModels.h"

namespace {

// A row with two code bits can only reach entries 0 to 3, so VM32E500 fills the rest with 0. Sizes
// may repeat: codes 4 to 7 of VM32D400 all mean 80.
const VirtualModel kModels[] = {
    {
        .name = "VM32C100",
        .bigEndian = true,
        .flashSizeRegister = 0x1FFF1F7C,
        .flashCodeBits = 3,
        .flashKB = {8, 16, 24, 32, 40, 48, 56, 60},
        .optionReadAddress = 0x1FFF1D80,
        .acknowledgesOptionWrite = true,
        .productId = 0x0C10,
        .bootloaderVersion = 0x31,
        .usbVendorId = 0,
        .usbProductId = 0,
    },
    {
        .name = "VM32C200",
        .bigEndian = false,
        .flashSizeRegister = 0x1FFF7B7C,
        .flashCodeBits = 3,
        .flashKB = {4, 8, 12, 16, 20, 24, 28, 28},
        .optionReadAddress = 0x1FFF7980,
        .acknowledgesOptionWrite = false,
        .productId = 0x0C20,
        .bootloaderVersion = 0x31,
        .usbVendorId = 0,
        .usbProductId = 0,
    },
    {
        .name = "VM32C300",
        .bigEndian = true,
        .flashSizeRegister = 0x1FFF7B7C,
        .flashCodeBits = 3,
        .flashKB = {8, 16, 24, 32, 40, 48, 56, 60},
        .optionReadAddress = 0x1FFF7980,
        .acknowledgesOptionWrite = true,
        .productId = 0x0C30,
        .bootloaderVersion = 0x32,
        .usbVendorId = 0,
        .usbProductId = 0,
    },
    {
        .name = "VM32D400",
        .bigEndian = false,
        .flashSizeRegister = 0x1FFF7590,
        .flashCodeBits = 3,
        .flashKB = {16, 32, 48, 64, 80, 80, 80, 80},
        .optionReadAddress = 0x40022020,
        .acknowledgesOptionWrite = false,
        .productId = 0x0D40,
        .bootloaderVersion = 0x22,
        .usbVendorId = 0x4E3B,
        .usbProductId = 0x3509,
    },
    {
        .name = "VM32E500",
        .bigEndian = true,
        .flashSizeRegister = 0x1FFF7B7C,
        .flashCodeBits = 2,
        .flashKB = {16, 20, 24, 28, 0, 0, 0, 0},
        .optionReadAddress = 0x1FFF7980,
        .acknowledgesOptionWrite = true,
        .productId = 0x0E50,
        .bootloaderVersion = 0x10,
        .usbVendorId = 0,
        .usbProductId = 0,
    },
};

} // namespace

// The match is exact and case-sensitive; an unknown name gives nullptr.
const VirtualModel *findVirtualModel(const std::string &name)
{
    for (const VirtualModel &model : kModels) {
        if (name == model.name)
            return &model;
    }
    return nullptr;
}

std::string virtualModelList()
{
    std::string list;
    const size_t count = sizeof kModels / sizeof kModels[0];
    for (size_t i = 0; i < count; ++i) {
        // The separator goes before a name, so three names would read "A, B or C".
        if (i > 0)
            list += i + 1 == count ? " or " : ", ";
        list += kModels[i].name;
    }
    return list;
}

const VirtualModel &virtualUsbModel()
{
    for (const VirtualModel &model : kModels) {
        if (model.usbVendorId != 0)
            return model;
    }
    // A reference cannot be null, so a table without USB rows yields its first row.
    return kModels[0];
}
