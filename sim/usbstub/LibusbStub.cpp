// Stand-in for libusb-1.0 (see UsbStub.h). Only the calls the tool makes exist.
#include "sim/usbstub/UsbStub.h"

#include "sim/ReplyHold.h"

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

// Answers libusb calls from a table of in-memory devices, each pairing a VirtualChip with its
// settings, counters and clock. Listed devices and open handles refer to the table by index and
// carry the generation they were made in, so one from before a re-enumeration can be told apart. A
// client lists or opens, claims interface 0, then transfers: transferOut feeds one byte per report
// to the chip, transferIn brings one back. The table is filled from the environment on first use
// or replaced through the usbstub functions. g_mutex guards it, and transfers release it while
// they sleep.
struct libusb_context {
    int unused;
};

// A snapshot taken when the bus was listed. libusb_open refuses it once the device's generation
// has moved on, so the client has to list again after a reset.
struct libusb_device {
    size_t index;
    int generation;
};

// Holds its own copy of index and generation, so it outlives the device list it was opened from.
// The claim belongs to the handle: a new handle starts unclaimed and cannot transfer until it
// claims.
struct libusb_device_handle {
    size_t index;
    int generation;
    bool claimed = false;
};

namespace {

// Bit 7 of a USB endpoint address gives the direction: clear in 0x02, host to device, and set in
// 0x81, device to host.
const unsigned char kOutEndpoint = 0x02;
const unsigned char kInEndpoint = 0x81;
const int kReportSize = 8;
const int64_t kFrameUs = 1000;         // full-speed interrupt endpoints, polled every ms
const int64_t kInfiniteUs = 60000000;  // libusb's timeout 0 means no limit

// One slot of the simulated bus. Its times are microseconds on the scale of now(), so they compare
// with each other but not with those of another Device. The chip may be swapped for a fresh one
// while the slot, its clock and its stats stay.
struct Device {
    usbstub::Settings settings;
    std::unique_ptr<VirtualChip> chip;
    usbstub::Stats stats;
    int generation = 0;     // bumped whenever the device re-enumerates
    // The chip's reset count as last seen by present(); a difference means the chip has reset
    // since and must be enumerated anew.
    int seenResets = 0;
    bool plugged = true;
    // Starting one frame before zero lets the very first report use frame 0.
    int64_t lastSlot = -kFrameUs; // frame of the last report, either direction
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    ReplyHold hold;
    // Must be cleared whenever the chip's next byte changes (taken, reset, new board), or the old
    // byte's release time would be applied to the new one.
    bool frontKnown = false; // frontAt is the release time of the chip's next byte
    int64_t frontAt = 0;
    // Starts below zero so that a first byte leaving at time 0 still counts as later than the last
    // one taken.
    int64_t lastTakenAt = -1;
    int64_t lastOutAt = 0;
    int64_t goneSince = -1; // off the bus since, while a next board is due
    bool touched = false; // claimed by this process: only then is its state saved

    // When the chip's next byte may reach the host: not before it is ready
    // (paced), not before a delay fault lets it go, and after the hold.
    int64_t frontRelease()
    {
        // Needs a chip that has output; transferIn checks hasOutput() first.
        const VirtualChip::OutByte &next = chip->nextOutput();
        // Unpaced, a reply leaves the chip with the report that asked for it.
        const int64_t leave = std::max(next.notBefore, settings.pace ? next.readyAt : lastOutAt);
        if (!hold.active())
            return leave;
        // The hold is drawn once per byte.
        if (!frontKnown) {
            // The second argument tells the hold whether this byte became ready only after the
            // host took the previous one, or was already waiting behind it.
            frontAt = hold.releaseAt(leave, leave > lastTakenAt);
            frontKnown = true;
        }
        return frontAt;
    }

    // Reports share the bus: each one takes the next free frame.
    int64_t nextSlot()
    {
        // Rounds up to a whole frame, at least one frame after the last. With lastSlot 3000, a
        // call at 5200 gives (5200 + 999) / 1000 * 1000 = 6000; a second call at 5300 gives 7000.
        // The slot is booked before the caller sleeps, so two threads cannot get the same frame.
        const int64_t earliest = std::max(now(), lastSlot + kFrameUs);
        lastSlot = (earliest + kFrameUs - 1) / kFrameUs * kFrameUs;
        return lastSlot;
    }

    // Steady clock, so a change of the system time cannot move deadlines or frames.
    int64_t now() const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - epoch)
            .count();
    }
};

// Not recursive: the helpers in this namespace expect it to be held already and must not lock it
// again.
std::mutex g_mutex;
std::vector<std::unique_ptr<Device>> g_devices;

// Base 0 accepts decimal, 0x hex and octal with a leading 0, so "010" reads as 8. Text with
// anything left over, such as "12ms", yields the fallback as a whole, not 12.
long envNumber(const char *name, long fallback)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 0);
    return *end ? fallback : value;
}

// A fault that cannot be read is left out; the stand-in has no way to complain.
std::vector<Fault> envFaults(const char *name)
{
    std::vector<Fault> faults;
    const char *text = std::getenv(name);
    std::stringstream list(text ? text : "");
    for (std::string item; std::getline(list, item, ',');) {
        if (const auto fault = Fault::parse(item))
            faults.push_back(*fault);
    }
    return faults;
}

// Builds a device that is ready to enumerate at generation 0.
std::unique_ptr<Device> made(const usbstub::Settings &settings)
{
    auto d = std::make_unique<Device>();
    d->settings = settings;
    d->chip = std::make_unique<VirtualChip>(settings.chip);
    d->hold = ReplyHold(settings.latencyUs, settings.jitterUs, settings.seed);
    for (const Fault &f : settings.faults)
        d->chip->addFault(f);
    if (!settings.stateFile.empty())
        d->chip->loadState(settings.stateFile);
    // Read last, so that nothing done while setting up the chip is taken for a reset by the first
    // present().
    d->seenResets = d->chip->resetCount();
    return d;
}

// Caller holds g_mutex. Chips, stats and generations all start over.
void install(const std::vector<usbstub::Settings> &all)
{
    g_devices.clear();
    for (const usbstub::Settings &s : all)
        g_devices.push_back(made(s));
}

// One device per entry of VM32SIM_USB_SERIALS (an empty entry has no serial
// number), on ports 4, 5, ...; the second keeps its state in FILE.2 and so on.
std::vector<usbstub::Settings> settingsFromEnvironment()
{
    usbstub::Settings s;
    s.vendorId = uint16_t(envNumber("VM32SIM_USB_VID", s.vendorId));
    s.productId = uint16_t(envNumber("VM32SIM_USB_PID", s.productId));
    s.pace = envNumber("VM32SIM_USB_PACE", 0) != 0;
    s.accessDenied = envNumber("VM32SIM_USB_DENY", 0) != 0;
    // Set only when the variable exists, which keeps the default model from the Settings
    // constructor.
    if (const char *model = std::getenv("VM32SIM_USB_MODEL"))
        s.chip.model = model;
    s.chip.flashCode = int(envNumber("VM32SIM_USB_FLASH_CODE", -1));
    if (const char *state = std::getenv("VM32SIM_USB_STATE"))
        s.stateFile = state;
    s.latencyUs = envNumber("VM32SIM_USB_LATENCY_MS", 0) * 1000;
    s.jitterUs = envNumber("VM32SIM_USB_JITTER_MS", 0) * 1000;
    s.seed = uint32_t(envNumber("VM32SIM_USB_SEED", 1));
    s.faults = envFaults("VM32SIM_USB_FAULT");
    s.replugUs = envNumber("VM32SIM_USB_REPLUG_MS", 0) * 1000;
    std::vector<std::string> serials;
    if (const char *list = std::getenv("VM32SIM_USB_SERIALS")) {
        std::stringstream entries(list);
        // "A,,B" gives three devices, the middle one without a serial number. A trailing comma
        // adds none: "A," is one device.
        for (std::string item; std::getline(entries, item, ',');)
            serials.push_back(item);
    }
    if (serials.empty())
        return {s};
    std::vector<usbstub::Settings> all;
    for (size_t i = 0; i < serials.size(); ++i) {
        usbstub::Settings one = s;
        one.serialNumber = serials[i];
        // The third entry (i = 2) gets port 6 and, with a state file, FILE.3; the first keeps the
        // plain name, so it shares its state with a run that has no serial list.
        one.port = uint8_t(4 + i);
        if (i > 0 && !s.stateFile.empty())
            one.stateFile = s.stateFile + "." + std::to_string(i + 1);
        all.push_back(one);
    }
    return all;
}

// Caller holds g_mutex.
void ensureDevices()
{
    // An empty table means not configured yet, so configuring an empty list also ends up with the
    // devices of the environment.
    if (g_devices.empty())
        install(settingsFromEnvironment());
}

// Caller holds g_mutex. An index past the end yields the last device, so the result is always a
// valid reference; the table is never empty after ensureDevices().
Device &device(size_t index = 0)
{
    ensureDevices();
    return *g_devices.at(std::min(index, g_devices.size() - 1));
}

// A process that merely lists or opens devices leaves the state file alone, so it cannot overwrite
// what another process stored there.
void saveState(Device &d)
{
    if (d.touched && !d.settings.stateFile.empty())
        d.chip->saveState(d.settings.stateFile);
}

// The device is there while plugged in and its bootloader runs. A reset of the
// chip re-enumerates it, which leaves earlier handles dead.
bool present(Device &d)
{
    if (d.chip->unplugged(d.now()))
        d.plugged = false;
    // What the chip sent before it reset or jumped away still reaches the host.
    if (d.chip->hasOutput())
        return d.plugged;
    // Reached only once the chip's output is drained. Bumping the generation sooner would kill the
    // handle that still has to read the last reply. The state is saved here because a reset may be
    // the last thing a client causes.
    if (d.chip->resetCount() != d.seenResets) {
        d.seenResets = d.chip->resetCount();
        ++d.generation;
        saveState(d);
    }
    const bool there = d.plugged && d.chip->inBootloader();
    if (there || d.settings.replugUs <= 0) {
        d.goneSince = -1;
        return there;
    }
    // The operator takes the board away and puts the next one in.
    if (d.goneSince < 0)
        d.goneSince = d.now();
    // With replugUs at 500000, a device first missed at 2000000 stays away until 2500000. The time
    // runs from the first call that finds it gone, not from the event itself.
    if (d.now() - d.goneSince < d.settings.replugUs)
        return false;
    // The next board is built from the chip configuration alone: the configured faults and the
    // state file are applied in made(), to the first board.
    d.chip = std::make_unique<VirtualChip>(d.settings.chip);
    d.seenResets = d.chip->resetCount();
    d.frontKnown = false;
    d.plugged = true;
    d.goneSince = -1;
    ++d.generation;
    ++d.stats.boards;
    return true;
}

// The order matters: present() may raise the generation that is compared last. A null handle is
// never alive, so callers may use h freely after this check.
bool alive(Device &d, libusb_device_handle *h)
{
    return present(d) && h && h->generation == d.generation;
}

// A null handle maps to device 0 just to have a Device to ask; alive() then rejects the handle.
Device &deviceOf(const libusb_device_handle *h)
{
    return device(h ? h->index : 0);
}

// Gives up g_mutex while waiting so that other threads can read, write, reset or unplug meanwhile.
// Whatever the caller knew about the device may have changed on return and needs checking again. A
// time already past returns without unlocking.
void sleepUntil(Device &d, int64_t at, std::unique_lock<std::mutex> &lock)
{
    const int64_t wait = at - d.now();
    if (wait <= 0)
        return;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(wait));
    lock.lock();
}

int transferOut(Device &d, libusb_device_handle *h, unsigned char *data, int length,
                int *transferred, std::unique_lock<std::mutex> &lock)
{
    if (length != kReportSize)
        return LIBUSB_ERROR_PIPE; // the endpoint stalls on a report of the wrong size
    std::array<uint8_t, 8> report;
    std::copy_n(data, kReportSize, report.begin());
    // Recorded before the paced wait, so a report counts as sent even if the device goes away
    // during that wait.
    d.stats.outReports.push_back(report);
    int64_t at = d.now();
    if (d.settings.pace) {
        at = d.nextSlot();
        sleepUntil(d, at, lock);
        if (!alive(d, h))
            return LIBUSB_ERROR_NO_DEVICE;
    }
    // The first byte of the report is the payload; the other seven show up only in the stats.
    d.chip->receive(data[0], at);
    d.lastOutAt = at;
    if (transferred)
        *transferred = kReportSize;
    return 0;
}

// Each turn of the loop works out when the next byte may go, then takes it, sleeps until then, or
// times out. Liveness is checked anew on every turn because the sleep releases the mutex.
int transferIn(Device &d, libusb_device_handle *h, unsigned char *data, int length,
               int *transferred, unsigned int timeoutMs, std::unique_lock<std::mutex> &lock)
{
    if (length < kReportSize)
        return LIBUSB_ERROR_OVERFLOW;
    ++d.stats.inReads;
    const int64_t deadline = d.now() + (timeoutMs ? int64_t(timeoutMs) * 1000 : kInfiniteUs);
    for (;;) {
        if (!alive(d, h))
            return LIBUSB_ERROR_NO_DEVICE;
        // Unpaced, a chip with nothing to say will not think of something by waiting.
        const int64_t wake = d.chip->hasOutput() ? d.frontRelease() : d.settings.pace ? deadline : -1;
        // Returns at once, without sitting out the timeout, which keeps unpaced runs fast.
        if (wake < 0)
            return LIBUSB_ERROR_TIMEOUT;
        if (wake <= d.now()) {
            // The whole caller buffer is cleared, so the bytes after the first read as zero even
            // when length is above 8.
            std::fill_n(data, length, 0);
            data[0] = d.chip->takeOutput().value;
            d.frontKnown = false;
            d.lastTakenAt = d.now();
            if (d.settings.pace)
                sleepUntil(d, d.nextSlot(), lock);
            if (transferred)
                *transferred = kReportSize;
            return 0;
        }
        // With a deadline of 20000, a byte released at 16000 is slept for and taken on the next
        // turn. One released at 25000 ends in a timeout at 20000 and stays in the chip for a later
        // read, its hold time unchanged.
        if (wake >= deadline) {
            sleepUntil(d, deadline, lock);
            return LIBUSB_ERROR_TIMEOUT;
        }
        sleepUntil(d, wake, lock);
    }
}

} // namespace

usbstub::Settings::Settings()
{
    chip.model = virtualUsbModel().name;
    chip.link = VirtualChip::Link::Usb;
}

void usbstub::configure(const Settings &settings)
{
    configureSeveral({settings});
}

void usbstub::configureSeveral(const std::vector<Settings> &settings)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Settings> all = settings;
    // Applied again here because a caller may have replaced the whole chip configuration that the
    // Settings constructor prepared.
    for (Settings &s : all)
        s.chip.link = VirtualChip::Link::Usb;
    install(all);
}

// The callback runs with g_mutex held, so it must not call usbstub or libusb functions: they would
// deadlock.
void usbstub::withChip(const std::function<void(VirtualChip &)> &f, size_t index)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    f(*device(index).chip);
}

void usbstub::resetChip(size_t index)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    device(index).chip->reset();
    // The byte this release time was drawn for may be gone after the reset.
    device(index).frontKnown = false;
}

void usbstub::setPlugged(bool plugged, size_t index)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device &d = device(index);
    // Raised on removal, so handles from before stay dead after the cable is back in.
    if (!plugged)
        ++d.generation;
    d.plugged = plugged;
}

usbstub::Stats usbstub::stats(size_t index)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return device(index).stats;
}

void usbstub::clearStats()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ensureDevices();
    for (auto &d : g_devices)
        d->stats = {};
}

extern "C" {

// A null ctx asks for libusb's default context; nothing is allocated then, and libusb_exit deletes
// a null pointer, which does nothing.
int LIBUSB_CALL libusb_init(libusb_context **ctx)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ensureDevices();
    if (ctx)
        *ctx = new libusb_context{0};
    return 0;
}

// The devices stay in the table, so a later libusb_init in the same process meets the same chips.
void LIBUSB_CALL libusb_exit(libusb_context *ctx)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto &d : g_devices)
        saveState(*d);
    delete ctx;
}

// Takes the first match in table order. If that one refuses access the search ends there, even if
// a later device would match too.
libusb_device_handle *LIBUSB_CALL libusb_open_device_with_vid_pid(libusb_context *, uint16_t vendor_id,
                                                                  uint16_t product_id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ensureDevices();
    for (size_t i = 0; i < g_devices.size(); ++i) {
        Device &d = *g_devices[i];
        if (!present(d) || vendor_id != d.settings.vendorId || product_id != d.settings.productId)
            continue;
        // libusb answers a refused open with no handle, as it does for no device.
        if (d.settings.accessDenied)
            return nullptr;
        ++d.stats.opens;
        return new libusb_device_handle{i, d.generation};
    }
    return nullptr;
}

// Absent devices are skipped, so a position in the list can differ from the device's index. The
// caller owns the null-terminated array, and the terminator is not in the returned count.
ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context *, libusb_device ***list)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ensureDevices();
    std::vector<libusb_device *> listed;
    for (size_t i = 0; i < g_devices.size(); ++i) {
        if (present(*g_devices[i]))
            listed.push_back(new libusb_device{i, g_devices[i]->generation});
    }
    *list = new libusb_device *[listed.size() + 1];
    std::copy(listed.begin(), listed.end(), *list);
    (*list)[listed.size()] = nullptr;
    return ssize_t(listed.size());
}

// Frees the entries along with the array, so a device must be opened before its list is freed.
void LIBUSB_CALL libusb_free_device_list(libusb_device **list, int)
{
    if (!list)
        return;
    for (libusb_device **dev = list; *dev; ++dev)
        delete *dev;
    delete[] list;
}

const uint8_t kSerialStringIndex = 3;

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device *dev, struct libusb_device_descriptor *desc)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const Device &d = device(dev->index);
    *desc = {};
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->idVendor = d.settings.vendorId;
    desc->idProduct = d.settings.productId;
    // Index 0 is USB's way of saying that there is no such string.
    desc->iSerialNumber = d.settings.serialNumber.empty() ? 0 : kSerialStringIndex;
    desc->bNumConfigurations = 1;
    return 0;
}

// The stand-ins sit on bus 1, ports 4, 5, ...: "1-4" as the kernel names it.
uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device *)
{
    return 1;
}

// A new address at every enumeration, as the host gives one.
uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device *dev)
{
    // Each device has a block of 40 addresses: index 1 at generation 3 gets 2 + 40 + 3 = 45, and
    // 46 after the next reset.
    return uint8_t(2 + dev->index * 40 + dev->generation % 40);
}

int LIBUSB_CALL libusb_get_port_numbers(libusb_device *dev, uint8_t *port_numbers, int port_numbers_len)
{
    if (port_numbers_len < 1)
        return LIBUSB_ERROR_OVERFLOW;
    std::lock_guard<std::mutex> lock(g_mutex);
    port_numbers[0] = device(dev->index).settings.port;
    return 1;
}

int LIBUSB_CALL libusb_open(libusb_device *dev, libusb_device_handle **handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device &d = device(dev->index);
    // A device listed before a reset is refused here even though the board is back.
    if (!present(d) || dev->generation != d.generation)
        return LIBUSB_ERROR_NO_DEVICE;
    if (d.settings.accessDenied)
        return LIBUSB_ERROR_ACCESS;
    ++d.stats.opens;
    *handle = new libusb_device_handle{dev->index, d.generation};
    return 0;
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle *h, uint8_t desc_index,
                                                   unsigned char *data, int length)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device &d = deviceOf(h);
    if (!alive(d, h))
        return LIBUSB_ERROR_NO_DEVICE;
    if (desc_index != kSerialStringIndex || d.settings.serialNumber.empty())
        return LIBUSB_ERROR_PIPE; // the device stalls a string it does not have
    // Leaves room for the terminator: a 10-character serial in an 8-byte buffer is cut to 7
    // characters and 7 is returned. A length of 0 gives -1 and fails below.
    const int n = std::min(int(d.settings.serialNumber.size()), length - 1);
    if (n < 0)
        return LIBUSB_ERROR_OVERFLOW;
    std::copy_n(d.settings.serialNumber.data(), n, data);
    data[n] = 0;
    return n;
}

int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle *h, int interface_number)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device &d = deviceOf(h);
    if (!alive(d, h))
        return LIBUSB_ERROR_NO_DEVICE;
    if (interface_number != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    return d.settings.kernelDriverActive ? 1 : 0;
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle *h, int interface_number)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device &d = deviceOf(h);
    if (!alive(d, h))
        return LIBUSB_ERROR_NO_DEVICE;
    if (interface_number != 0 || !d.settings.kernelDriverActive)
        return LIBUSB_ERROR_NOT_FOUND;
    // Lasts for the device, not just the handle, so a later claim succeeds from any handle.
    d.settings.kernelDriverActive = false;
    ++d.stats.detaches;
    return 0;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle *h, int interface_number)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device &d = deviceOf(h);
    if (!alive(d, h))
        return LIBUSB_ERROR_NO_DEVICE;
    if (interface_number != 0)
        return LIBUSB_ERROR_NOT_FOUND;
    if (d.settings.claimFails || d.settings.kernelDriverActive)
        return LIBUSB_ERROR_BUSY;
    h->claimed = true;
    // From here on the state file is written at reset, close and exit.
    d.touched = true;
    ++d.stats.claims;
    return 0;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle *h, int interface_number)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device &d = deviceOf(h);
    if (!alive(d, h))
        return LIBUSB_ERROR_NO_DEVICE;
    if (interface_number != 0 || !h->claimed)
        return LIBUSB_ERROR_NOT_FOUND;
    h->claimed = false;
    ++d.stats.releases;
    return 0;
}

// Does not ask whether the handle is alive, since one whose device has gone must still be freed
// and counted.
void LIBUSB_CALL libusb_close(libusb_device_handle *h)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Device &d = deviceOf(h);
    ++d.stats.closes;
    saveState(d);
    delete h;
}

int LIBUSB_CALL libusb_interrupt_transfer(libusb_device_handle *h, unsigned char endpoint,
                                          unsigned char *data, int length, int *transferred,
                                          unsigned int timeout)
{
    // A unique_lock, because the transfer functions have to unlock it while they sleep.
    std::unique_lock<std::mutex> lock(g_mutex);
    Device &d = deviceOf(h);
    // Cleared before any check, so a failed transfer never leaves an old count behind.
    if (transferred)
        *transferred = 0;
    if (!alive(d, h))
        return LIBUSB_ERROR_NO_DEVICE;
    if (!h->claimed || (endpoint != kOutEndpoint && endpoint != kInEndpoint))
        return LIBUSB_ERROR_IO;
    return endpoint == kOutEndpoint ? transferOut(d, h, data, length, transferred, lock)
                                    : transferIn(d, h, data, length, transferred, timeout, lock);
}

const char *LIBUSB_CALL libusb_error_name(int error_code)
{
    switch (error_code) {
    case LIBUSB_SUCCESS: return "LIBUSB_SUCCESS";
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_NOT_FOUND: return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY: return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW: return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE: return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_ACCESS: return "LIBUSB_ERROR_ACCESS";
    default: return "LIBUSB_ERROR_OTHER";
    }
}

} // extern "C"
