/*
 * Answers host bytes as a ROM bootloader would, on a clock that the caller supplies. receive()
 * drives the state machine: a synchronisation, then a command and its complement, then the
 * command's frames, which handleFrame() passes to the address, read, write or erase step. Answers
 * are queued with the time they may leave, and the caller collects them with takeOutput(). Flash
 * work changes memory at once and moves busyUntil forward, which delays the answers that follow.
 * Injected faults are matched by command, step and occurrence in reply(), so those three must be
 * current before any answer is made.
 */
#include "sim/VirtualChip.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

const uint8_t kCmdGet = 0x00, kCmdGetVersion = 0x01, kCmdGetId = 0x02, kCmdRead = 0x11,
              kCmdGo = 0x21, kCmdWrite = 0x31, kCmdErase = 0x44;
// Get reports this list as it stands, while the cases in handleCommand() decide what is accepted,
// so change the two together.
const uint8_t kSupported[] = {kCmdGet, kCmdGetVersion, kCmdGetId, kCmdRead, kCmdGo, kCmdWrite, kCmdErase};

// Must stay a power of two: the constructor finds the block's base by masking with this size minus
// one.
const uint32_t kSystemBlock = 0x1000;
// Has no terminating zero, so sizeof gives exactly the eight bytes that are written and compared.
const char kStateMagic[8] = {'V', 'M', '3', '2', 'S', 'I', 'M', '1'};

// With 3 code bits this gives 7, the last index of the eight-entry flashKB table.
int codeMask(const VirtualModel &model)
{
    return (1 << model.flashCodeBits) - 1;
}

// Only a strictly larger size replaces the best so far, so of two codes with the same size the
// lower one wins.
int largestCode(const VirtualModel &model)
{
    int best = 0;
    for (int code = 0; code <= codeMask(model); ++code) {
        if (model.flashKB[code] > model.flashKB[best])
            best = code;
    }
    return best;
}

uint8_t xorOf(const uint8_t *bytes, size_t n)
{
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i)
        x ^= bytes[i];
    return x;
}

} // namespace

// Throws std::invalid_argument for an unknown model or a flash code above the model's mask. The
// model is looked up first because the defaults and the memory sizes come from it.
VirtualChip::VirtualChip(const Config &config) : cfg(config)
{
    chipModel = findVirtualModel(cfg.model);
    if (!chipModel)
        throw std::invalid_argument("unknown chip model " + cfg.model);
    // Any negative setting selects the model's default, so 0 remains usable as an explicit id or
    // version.
    pid = cfg.productId >= 0 ? uint16_t(cfg.productId) : chipModel->productId;
    version = cfg.bootloaderVersion >= 0 ? uint8_t(cfg.bootloaderVersion) : chipModel->bootloaderVersion;

    if (cfg.flashCode < 0)
        cfg.flashCode = largestCode(*chipModel);
    if (cfg.flashCode > codeMask(*chipModel))
        throw std::invalid_argument("flash-size code out of range for " + cfg.model);
    flashMemory.assign(size_t(chipModel->flashKB[cfg.flashCode]) * 1024, 0xFF);
    sramMemory.assign(kSramSize, 0x00);

    // System memory: the 4 KB ROM block that holds the flash-size register.
    // The code's unused high bits are set, so a reader that forgets the mask
    // fails; every other byte reads as code 0, so a reader at the wrong
    // address sees the smallest flash.
    const uint8_t highBits = uint8_t(~codeMask(*chipModel) & 0xFF);
    // Rounds the register address down to a 4 KB boundary: 0x1FFFF7E0 would give base 0x1FFFF000
    // and offset 0x7E0.
    systemBase = chipModel->flashSizeRegister & ~(kSystemBlock - 1);
    systemMemory.assign(kSystemBlock, highBits);
    // With 3 code bits highBits is 0xF8, so code 5 reads as 0xFD.
    systemMemory[chipModel->flashSizeRegister - systemBase] = uint8_t(cfg.flashCode | highBits);

    // An erased option area: no read protection, flags set, nothing write-protected.
    options = {0xAA, 0xF0, 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00,
               0x00, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x00};
    // Needs the option bytes filled in already, since the reset latches read protection from the
    // first of them.
    doReset(true);
    // The reset above only sets the starting state; resetCount() counts from here.
    resets = 0;
}

// The queue must not be empty; check hasOutput() first. A byte counts as sent when it is taken, so
// output dropped by a reset is not counted.
VirtualChip::OutByte VirtualChip::takeOutput()
{
    OutByte b = output.front();
    output.pop_front();
    ++bytesSent;
    return b;
}

void VirtualChip::reset()
{
    doReset(true);
}

// The state is set after doReset(), which would otherwise leave the chip in WaitSync. onReset
// therefore runs before onRun.
void VirtualChip::resetIntoProgram()
{
    doReset(true);
    currentState = State::Running;
    if (onRun)
        onRun(kFlashBase);
}

// clearOutput is false when an answer already queued must still reach the host. Faults, their
// counters and busyUntil survive a reset, so a synchronisation sent while the option page is being
// rewritten is answered only when that work is done.
void VirtualChip::doReset(bool clearOutput)
{
    currentState = State::WaitSync;
    frame.clear();
    if (clearOutput)
        output.clear();
    // Protection follows the option bytes only from a reset on; changing them through optionArea()
    // has no effect on reads until then.
    rdpLatched = options[0] != 0xAA;
    silenced = false;
    lastWasSync = false;
    ++resets;
    if (onReset)
        onReset();
}

// Only reports the cut: receive() does not consult it, so the caller has to ask. The millisecond
// form runs from the first byte received, so a count of 5 is reached 5000 us after it, and never
// before any byte has come.
bool VirtualChip::unplugged(int64_t now) const
{
    for (const Fault &f : faults) {
        if (f.kind == Fault::Kind::UnplugAfterBytes && bytesReceived >= f.count)
            return true;
        if (f.kind == Fault::Kind::UnplugAfterMs && firstByteAt >= 0
            && now - firstByteAt >= f.count * 1000)
            return true;
    }
    return false;
}

void VirtualChip::receive(uint8_t byte, int64_t now)
{
    if (firstByteAt < 0)
        firstByteAt = now;
    ++bytesReceived;
    // A byte that arrives during flash work is answered after it: received at 5000 with busyUntil
    // at 12000, its answer is timed 12000. The trace still records the arrival time.
    const int64_t at = std::max(now, busyUntil);
    const bool sync = byte == kSync;

    switch (currentState) {
    case State::Running:
        break;
    // If the synchronisation is ignored or answered with something other than an ACK, the state
    // stays here and the next 0x7F is tried again.
    case State::WaitSync:
        // Anything but the synchronisation byte is line noise to a bootloader
        // that has not yet measured the baud rate.
        if (sync && acknowledgeSync(at)) {
            currentState = State::WaitCommand;
            if (onSync)
                onSync();
        }
        break;
    case State::WaitCommand:
        if (sync && cfg.link == Link::Usb) {
            // Over USB every synchronisation report is answered once; the
            // second of a pair is ignored.
            if (!lastWasSync)
                acknowledgeSync(at);
            break;
        }
        // Without this setting, on a serial link, 0x7F is taken as a command byte; another 0x7F
        // after it is not the complement 0x80 and gets a NACK.
        if (sync && cfg.lenientSync) {
            acknowledgeSync(at);
            break;
        }
        command = byte;
        step = 1;
        currentState = State::WaitComplement;
        armCommandUnplug();
        break;
    case State::WaitComplement:
        // Command 0x11, for example, must be followed by 0xEE.
        if (byte != (command ^ 0xFF)) {
            reply({kNack}, at);
            finishCommand();
        } else {
            step = 1;
            // Counted before the command is handled, so occurrence 1 in a fault means the first
            // valid command. One with a wrong complement is not counted here, though
            // commandBytesSeen has it.
            ++occurrences[command];
            record({command, 1, {uint8_t(command), byte}, now});
            handleCommand(at);
        }
        break;
    case State::WaitFrame:
        frame.push_back(byte);
        // The length is worked out again after each byte, because the first bytes of an erase or
        // write frame decide how long it is.
        if (frame.size() >= frameLength()) {
            record({command, step, frame, now});
            handleFrame(at);
            frame.clear();
        }
        break;
    }
    lastWasSync = sync;
    // The reset waits until the handlers are done: they call finishCommand() after reply(), which
    // would put the state back to WaitCommand. It also has to clear lastWasSync after the line
    // above has set it.
    if (resetPending) {
        resetPending = false;
        doReset(false);
    }
}

// A cut inside a command becomes a cut after a byte count once the command begins.
void VirtualChip::armCommandUnplug()
{
    ++commandBytesSeen[command & 0xFF];
    for (Fault &f : faults) {
        if (f.kind == Fault::Kind::UnplugInCommand && f.command == command
            && commandBytesSeen[command & 0xFF] == f.occurrence) {
            // bytesReceived already includes the command byte, hence the minus one. If that byte
            // is the tenth and keep is 3, the cut comes at 12 bytes: the command byte and two
            // more. Changing the kind also keeps the fault from being armed again.
            f.kind = Fault::Kind::UnplugAfterBytes;
            f.count = bytesReceived - 1 + f.keep;
        }
    }
}

// Queues its answer directly, so the faults tied to a command step do not touch it. Ignored bytes
// count too: with an IgnoreSync count of 2, the third 0x7F is the first to be answered.
bool VirtualChip::acknowledgeSync(int64_t at)
{
    ++syncsSeen;
    uint8_t answer = kAck;
    for (const Fault &f : faults) {
        if (f.kind == Fault::Kind::IgnoreSync && syncsSeen <= f.count)
            return false;
        if (f.kind == Fault::Kind::SyncReply && syncsSeen <= f.count)
            answer = uint8_t(f.value);
    }
    if (!silenced)
        output.push_back({answer, at});
    return answer == kAck;
}

void VirtualChip::record(Frame f)
{
    // Also protects the code below: with a limit of 0 it would pop from an empty deque.
    if (cfg.traceLimit == 0)
        return;
    if (frames.size() >= cfg.traceLimit)
        frames.pop_front();
    frames.push_back(std::move(f));
}

// Faults apply in the order they were added, each to the bytes the earlier ones left. Truncated,
// garbled and delayed answers still return true, so the chip carries on as if the host had
// understood them.
bool VirtualChip::reply(std::vector<uint8_t> bytes, int64_t at)
{
    if (silenced)
        return false;
    bool refused = false;
    bool resetAfter = false;
    int64_t notBefore = 0;
    for (const Fault &f : faults) {
        // A negative command matches any. Command 0x31, step 3, occurrence 2 hits the answer to
        // the data of the second write.
        const bool hit = (f.command < 0 || f.command == command) && f.step == step
                         && occurrences[command & 0xFF] == f.occurrence;
        if (!hit)
            continue;
        switch (f.kind) {
        case Fault::Kind::Nack:
            bytes = {kNack};
            refused = true;
            break;
        case Fault::Kind::Silence:
            // Lasts until the next reset; later commands are still processed, but nothing is
            // queued for them.
            silenced = true;
            return false;
        case Fault::Kind::Truncate:
            bytes.resize(std::min(bytes.size(), size_t(f.keep)));
            break;
        case Fault::Kind::ResetInReply:
            bytes.resize(std::min(bytes.size(), size_t(f.keep)));
            resetAfter = true;
            break;
        case Fault::Kind::Garble:
            for (uint8_t &b : bytes)
                b = uint8_t(~b);
            break;
        case Fault::Kind::Delay:
            notBefore = at + f.count * 1000;
            break;
        default:
            break;
        }
    }
    for (uint8_t b : bytes)
        output.push_back({b, at, notBefore});
    // What left before the reset still goes out; the bootloader starts over
    // once this byte has been handled.
    if (resetAfter) {
        // Returning false ends the command; receive() then carries out the reset.
        resetPending = true;
        return false;
    }
    return !refused;
}

void VirtualChip::handleCommand(int64_t at)
{
    switch (command) {
    case kCmdGet: {
        // The length byte is the number of bytes before the final ACK minus one: the version and
        // seven codes make eight, so 7 is sent.
        std::vector<uint8_t> r{kAck, uint8_t(sizeof kSupported), version};
        r.insert(r.end(), std::begin(kSupported), std::end(kSupported));
        r.push_back(kAck);
        reply(r, at);
        finishCommand();
        return;
    }
    case kCmdGetVersion:
        reply({kAck, version, 0x00, 0x00, kAck}, at);
        finishCommand();
        return;
    case kCmdGetId:
        // The id goes out high byte first whatever the model's address byte order; 0x01 is again
        // the count of two minus one.
        reply({kAck, 0x01, uint8_t(pid >> 8), uint8_t(pid & 0xFF), kAck}, at);
        finishCommand();
        return;
    case kCmdRead:
    case kCmdWrite:
    case kCmdGo:
    case kCmdErase:
        if (!reply({kAck}, at)) {
            finishCommand();
            return;
        }
        // Set only after the ACK, which still belongs to step 1 when faults are matched.
        step = 2;
        frame.clear();
        currentState = State::WaitFrame;
        return;
    default:
        reply({kNack}, at);
        finishCommand();
        return;
    }
}

// Gives the length needed as far as the bytes received so far can tell; the result may grow as
// more arrive.
size_t VirtualChip::frameLength() const
{
    if (step == 2 && command == kCmdErase) {
        if (frame.size() < 2)
            return 2;
        if (frame[0] == 0xFF)
            return 3; // special erase codes carry only their checksum
        if (frame[0] != 0x00)
            return 2; // the count is one byte after a zero; anything else is refused at once
        // Two count bytes, two bytes for each page and a checksum. The count is sent minus one, so
        // 00 01 means two pages and 7 bytes in all.
        return 2 + 2 * (size_t(frame[1]) + 1) + 1;
    }
    if (step == 2)
        return 5; // address frame
    if (command == kCmdRead)
        return 2; // length and its complement
    // write data: length byte, N bytes, checksum
    return frame.empty() ? 1 : size_t(frame[0]) + 1 + 2;
}

// Only read and write reach a third step; an erase ends in its second, and a Go leaves the
// bootloader.
void VirtualChip::handleFrame(int64_t at)
{
    if (step == 2 && command == kCmdErase)
        frameErase(at);
    else if (step == 2)
        frameAddress(at);
    else if (command == kCmdRead)
        frameRead(at);
    else
        frameWrite(at);
}

// Address 0x08001000 arrives as 08 00 10 00 on a big-endian model and as 00 10 00 08 on the
// others.
uint32_t VirtualChip::decodeAddress(const std::vector<uint8_t> &f) const
{
    uint32_t a = 0;
    for (int i = 0; i < 4; ++i) {
        const int shift = chipModel->bigEndian ? 24 - 8 * i : 8 * i;
        a |= uint32_t(f[i]) << shift;
    }
    return a;
}

// The whole range must lie in one region; one that crosses an edge gives None. The sum is taken in
// 64 bits so that a range near the top of the address space cannot wrap round and seem to fit.
VirtualChip::Region VirtualChip::regionOf(uint32_t a, uint32_t length) const
{
    const auto within = [a, length](uint32_t base, uint32_t size) {
        return a >= base && uint64_t(a) + length <= uint64_t(base) + size;
    };
    if (within(kFlashBase, flashSize()))
        return Region::Flash;
    if (within(kSramBase, kSramSize))
        return Region::Sram;
    if (within(chipModel->optionReadAddress, kOptionAreaSize))
        return Region::OptionRead;
    if (within(kOptionWriteAddress, kOptionAreaSize))
        return Region::OptionWrite;
    if (within(systemBase, kSystemBlock))
        return Region::System;
    return Region::None;
}

// Valid for the one byte asked about. Returns null outside the readable regions, so frameRead()
// checks the whole range with canRead() first.
uint8_t *VirtualChip::memoryAt(uint32_t a)
{
    switch (regionOf(a, 1)) {
    case Region::Flash: return &flashMemory[a - kFlashBase];
    case Region::Sram: return &sramMemory[a - kSramBase];
    case Region::OptionRead: return &options[a - chipModel->optionReadAddress];
    case Region::System: return &systemMemory[a - systemBase];
    default: return nullptr;
    }
}

bool VirtualChip::canRead(uint32_t a, uint32_t length) const
{
    switch (regionOf(a, length)) {
    case Region::Flash: return !rdpLatched;
    case Region::Sram:
    case Region::OptionRead:
    case Region::System: return true;
    default: return false;
    }
}

// Judges the start address only, as the length is not known until the data frame; frameWrite()
// checks the full range.
bool VirtualChip::canWriteAt(uint32_t a) const
{
    if (a == kOptionWriteAddress)
        return true;
    switch (regionOf(a, 1)) {
    case Region::Flash: return a % 4 == 0; // flash is programmed in whole words
    case Region::Sram: return true;
    default: return false;
    }
}

void VirtualChip::frameAddress(int64_t at)
{
    if (xorOf(frame.data(), 4) != frame[4]) {
        reply({kNack}, at);
        finishCommand();
        return;
    }
    address = decodeAddress(frame);
    bool ok = false;
    if (command == kCmdRead)
        ok = canRead(address, 1);
    else if (command == kCmdWrite)
        ok = canWriteAt(address);
    else if (command == kCmdGo)
        ok = regionOf(address, 4) == Region::Flash || regionOf(address, 4) == Region::Sram;
    // reply() stands first so that a refusal is sent too; with the operands swapped, a bad address
    // would get no answer.
    if (!reply({ok ? kAck : kNack}, at) || !ok) {
        finishCommand();
        return;
    }
    if (command == kCmdGo) {
        // The program starts; the bootloader is gone until the next reset.
        currentState = State::Running;
        if (onRun)
            onRun(address);
        return;
    }
    step = 3;
}

void VirtualChip::frameRead(int64_t at)
{
    // The length is sent minus one, so 0x00 reads 1 byte and 0xFF reads 256. The second byte must
    // be its complement.
    const uint32_t n = uint32_t(frame[0]) + 1;
    if (uint8_t(frame[0] ^ 0xFF) != frame[1] || !canRead(address, n)) {
        reply({kNack}, at);
        finishCommand();
        return;
    }
    std::vector<uint8_t> r{kAck};
    for (uint32_t i = 0; i < n; ++i)
        r.push_back(*memoryAt(address + i));
    reply(r, at);
    finishCommand();
}


// Every word the data programs (not 0xFFFFFFFF) is still erased.
bool VirtualChip::wordsErased(uint32_t address, const std::vector<uint8_t> &data) const
{
    // Needs a range inside flash and a whole number of words, which frameWrite() tests before
    // calling. A word of four 0xFF bytes passes even over programmed flash, since it changes
    // nothing.
    for (size_t w = 0; w + 4 <= data.size(); w += 4) {
        const uint8_t *held = &flashMemory[address - kFlashBase + w];
        const bool programs = !std::all_of(data.begin() + long(w), data.begin() + long(w) + 4,
                                           [](uint8_t b) { return b == 0xFF; });
        if (programs && !std::all_of(held, held + 4, [](uint8_t b) { return b == 0xFF; }))
            return false;
    }
    return true;
}

void VirtualChip::frameWrite(int64_t at)
{
    // A first byte of 3 means 4 data bytes, with the checksum at index 5 covering the length byte
    // and the data.
    const uint32_t n = uint32_t(frame[0]) + 1;
    const bool checksumOk = xorOf(frame.data(), n + 1) == frame[n + 1];
    const std::vector<uint8_t> data(frame.begin() + 1, frame.begin() + 1 + n);
    // Option bytes are written only as a full set of 16; a shorter or longer block at this address
    // goes on to the region check.
    if (checksumOk && address == kOptionWriteAddress && n == uint32_t(kOptionAreaSize)) {
        writeOptions(data, at);
        return;
    }
    const Region region = regionOf(address, n);
    // Flash is programmed in whole words only.
    const bool wholeWords = region != Region::Flash || n % 4 == 0;
    if (!checksumOk || !wholeWords || (region != Region::Flash && region != Region::Sram)
        || (region == Region::Flash && cfg.programOnlyErased && !wordsErased(address, data))) {
        reply({kNack}, at);
        finishCommand();
        return;
    }
    // Programming 0x3C over 0xF0 leaves 0x30.
    if (region == Region::Flash) {
        // Programming can only clear bits.
        for (uint32_t i = 0; i < n; ++i)
            flashMemory[address - kFlashBase + i] &= data[i];
        const int64_t words = (n + 3) / 4;
        // The data is in memory already; only the ACK waits. At the default 30 us a word, 128
        // bytes are 32 words and take 960 us. A fault that spoils this ACK does not undo the
        // programming.
        busyUntil = at + words * cfg.wordProgramUs;
        busyTotalUs += words * cfg.wordProgramUs;
    } else {
        std::copy(data.begin(), data.end(), sramMemory.begin() + (address - kSramBase));
        busyUntil = at;
    }
    reply({kAck}, busyUntil);
    finishCommand();
}

void VirtualChip::writeOptions(const std::vector<uint8_t> &data, int64_t at)
{
    std::copy(data.begin(), data.end(), options.begin());
    busyUntil = at + cfg.pageEraseUs; // the option page is erased and rewritten
    busyTotalUs += cfg.pageEraseUs;
    // Some models acknowledge before they reset, the others reset at once.
    if (chipModel->acknowledgesOptionWrite)
        reply({kAck}, busyUntil);
    // Comes last: it latches protection from the new first byte and, with false, keeps the ACK
    // queued above. The host must synchronise again afterwards.
    doReset(false);
}

// Takes a refused two-byte count, a three-byte special code or a page list. The pages are gathered
// and checked before any is erased, so one bad page number refuses the whole command and leaves
// flash as it was.
void VirtualChip::frameErase(int64_t at)
{
    const size_t n = frame.size();
    const bool checksumOk = xorOf(frame.data(), n - 1) == frame[n - 1];
    const uint32_t pageCount = flashSize() / kPageSize;
    std::vector<uint32_t> pages;
    bool ok = checksumOk;
    if (n == 2 && frame[0] != 0xFF) {
        ok = false; // a count that is not one byte after a zero
    } else if (ok && frame[0] == 0xFF) {
        ok = frame[1] == 0xFF; // mass erase; the other special codes are not offered
        for (uint32_t p = 0; ok && p < pageCount; ++p)
            pages.push_back(p);
    } else if (ok) {
        // Takes off the two count bytes and the checksum: a 7-byte frame holds 2 pages.
        const size_t count = (n - 3) / 2;
        ok = count <= pageCount;
        for (size_t i = 0; i < count && ok; ++i) {
            // A page number is one byte; the zero beside it sits where the chip's byte order puts it.
            const uint8_t zero = chipModel->bigEndian ? frame[2 + 2 * i] : frame[3 + 2 * i];
            const uint8_t page = chipModel->bigEndian ? frame[3 + 2 * i] : frame[2 + 2 * i];
            // Page 5 is 00 05 on a big-endian model and 05 00 on the others; in the wrong order
            // the zero test fails.
            ok = zero == 0 && page < pageCount;
            pages.push_back(page);
        }
    }
    if (!ok) {
        reply({kNack}, at);
        finishCommand();
        return;
    }
    for (uint32_t p : pages)
        std::fill_n(flashMemory.begin() + p * kPageSize, kPageSize, 0xFF);
    // A page listed twice is charged twice. Two entries at the default 10000 us hold the ACK back
    // for 20 ms.
    busyUntil = at + int64_t(pages.size()) * cfg.pageEraseUs;
    busyTotalUs += int64_t(pages.size()) * cfg.pageEraseUs;
    reply({kAck}, busyUntil);
    finishCommand();
}

// Writes the magic, a 16-byte model name, the flash size in the host's byte order, the flash and
// the option bytes. SRAM and the state of the protocol are not kept.
bool VirtualChip::saveState(const std::string &path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const uint32_t size = flashSize();
    out.write(kStateMagic, sizeof kStateMagic);
    char name[16] = {};
    // Leaves room for the terminating zero. A model name over 15 characters would be cut, and
    // loadState() would then not match it.
    std::strncpy(name, cfg.model.c_str(), sizeof name - 1);
    out.write(name, sizeof name);
    out.write(reinterpret_cast<const char *>(&size), sizeof size);
    out.write(reinterpret_cast<const char *>(flashMemory.data()), size);
    out.write(reinterpret_cast<const char *>(options.data()), options.size());
    return bool(out);
}

bool VirtualChip::loadState(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    char magic[sizeof kStateMagic];
    char name[16];
    uint32_t size = 0;
    in.read(magic, sizeof magic);
    in.read(name, sizeof name);
    in.read(reinterpret_cast<char *>(&size), sizeof size);
    // The stream is tested first, so a header cut short is refused before its fields are used.
    // strnlen stops at the field's end even if the file has no zero there.
    if (!in || std::memcmp(magic, kStateMagic, sizeof magic) != 0
        || std::string(name, strnlen(name, sizeof name)) != cfg.model || size != flashSize())
        return false;
    // Read into copies, so a file that ends early leaves the chip's flash and options untouched.
    std::vector<uint8_t> flashCopy(size);
    std::array<uint8_t, 16> optionCopy{};
    in.read(reinterpret_cast<char *>(flashCopy.data()), size);
    in.read(reinterpret_cast<char *>(optionCopy.data()), optionCopy.size());
    if (!in)
        return false;
    flashMemory = std::move(flashCopy);
    options = optionCopy;
    // Latches protection as a reset would, but without counting one, calling onReset or changing
    // the protocol state.
    rdpLatched = options[0] != 0xAA;
    return true;
}
