#include "sim/ChipProgram.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const uint32_t kFlashBase = 0x08000000;

// Prints its banner once, then sends back every byte it receives.
class StandInProgram final : public ChipProgram {
public:
    explicit StandInProgram(const std::vector<uint8_t> &flash)
    {
        // The checksum is taken once, here; the flash itself is not kept.
        const std::string banner = standInBanner(crc32Of(flash.data(), flash.size()));
        pending.assign(banner.begin(), banner.end());
    }
    // Input joins the same queue as the banner, so the banner always comes out before any echo.
    void input(const uint8_t *data, size_t n) override { pending.insert(pending.end(), data, data + n); }
    void takeOutput(std::vector<uint8_t> &out) override
    {
        out.insert(out.end(), pending.begin(), pending.end());
        pending.clear();
    }

private:
    std::vector<uint8_t> pending;
};

} // namespace

std::string standInBanner(uint32_t crc)
{
    char line[96];
    std::snprintf(line, sizeof line, "VM32 stand-in program: flash CRC-32 0x%08X, echoing\r\n", unsigned(crc));
    return line;
}

uint32_t crc32Of(const uint8_t *data, size_t n)
{
    // Built on the first call and shared by later ones: each entry is the effect of one byte on
    // the reflected polynomial.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    // With this start value and final inversion, the text 123456789 gives 0xCBF43926.
    return crc ^ 0xFFFFFFFFu;
}

std::string findQemu()
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // Equality is let through so that a trailing colon still yields its last, empty entry, which
    // means the current directory.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/qemu-system-arm";
        struct stat st {};
        // A directory can pass the execute check too, so the regular file test is needed.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

std::unique_ptr<ChipProgram> startChipProgram(ChipProgram::Kind kind, const std::vector<uint8_t> &flash,
                                              uint32_t entry, std::string &note)
{
    note.clear();
    if (kind == ChipProgram::Kind::None)
        return nullptr;
    if (kind == ChipProgram::Kind::StandIn)
        return std::make_unique<StandInProgram>(flash);
    const std::string qemu = findQemu();
    if (qemu.empty()) {
        note = "qemu-system-arm is not installed: the stand-in program runs instead";
    } else if (entry != kFlashBase) {
        note = "QEMU starts only from the vector table at 0x08000000: the stand-in program runs instead";
    } else {
        std::string error;
        if (auto program = startQemuProgram(qemu, flash, error))
            return program;
        note = error + ": the stand-in program runs instead";
    }
    return std::make_unique<StandInProgram>(flash);
}
