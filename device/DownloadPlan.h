#pragma once

#include "image/ImageSource.h"

#include <QString>
#include <vector>

// What one download will erase, write and read back, worked out and checked
// before the first byte goes to the chip.
struct DownloadPlan {
    bool inSram = false;
    // Flash pages, counted from the flash base, that hold a byte of the image;
    // empty when nothing is erased.
    std::vector<quint32> erasePages;
    bool massErase = false; // erasePages is every page of the flash
    // At most 256 bytes each, on a 256-byte grid from the image start; bytes
    // the file does not give go out as 0xFF, which cannot change flash.
    std::vector<ByteRun> writeBlocks;
    // At most 256 bytes each; only bytes the file gives are compared.
    std::vector<ByteRun> verifyRanges;
};

inline constexpr int kDownloadBlockSize = 256;

// A page list (rising, each page once) that is every page of the flash: the
// one list that goes out as a mass erase, which clears the whole chip.
bool coversWholeFlash(const std::vector<quint32> &pages, quint32 flashSize);

// The most bytes an image for a chip with flashSize bytes can span: its
// larger region. A HEX file is held in memory only up to this size.
quint64 largestImageSpan(quint32 flashSize);

// Refuses an image that does not lie wholly in the flash of a chip with
// flashSize bytes, or wholly in the SRAM window, with the range checks' texts.
bool planDownload(const ImageLayout &image, quint32 flashSize, bool erase, DownloadPlan &plan, QString &message);
