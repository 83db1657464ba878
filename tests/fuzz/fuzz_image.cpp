// libFuzzer entry for one format, chosen when it is built (FUZZ_FORMAT).
#include "ImageFuzzing.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString fault = readImageChecked(ImageFormat::FUZZ_FORMAT,
                                           QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(fault));
        std::abort();
    }
    return 0;
}
