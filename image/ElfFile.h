#pragma once

#include "image/ImageSource.h"

class QIODevice;

// A 32-bit little-endian ARM executable (.elf, Keil's .axf), as the build
// leaves it. Its program headers say what goes to flash: every loadable
// segment with file bytes, at its physical (load) address, for its file size
// only (the rest of its memory size is .bss, cleared at run time). Sections
// are not looked at.
class ElfImageSource : public PlacedImageSource {
public:
    using PlacedImageSource::PlacedImageSource;
    // Refuses a file that is not such an executable, a segment whose bytes
    // lie past the end of the file, and segments whose load addresses overlap.
    bool load(quint64 maxSpan, QString &error) override;
};
