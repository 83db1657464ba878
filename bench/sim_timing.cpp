// Measures the virtual chip's real-time mode against the wire it imitates:
// a serial exchange should take (bytes out + bytes in) x 11 bit times plus the
// chip's flash time, a USB exchange one millisecond per report.
#include "sim/SerialClient.h"
#include "sim/PtyAdapter.h"
#include "sim/usbstub/UsbStub.h"

#include <libusb.h>

#include <QElapsedTimer>
#include <cstdio>

namespace {

// One request and the answer expected to it. Both lengths enter the time limit as well as the
// transfer, so replyLength counts every byte that comes back: 257 for a 256-byte read.
struct Step {
    const char *name;
    QByteArray send;
    int replyLength;
    double chipUs; // flash time the chip spends before answering
};

// Runs the steps in order over one connection and returns the elapsed milliseconds; limitMs is
// reset here and comes back as the sum of the steps' ideal times. speed and baud must name the
// same rate: speed sets the port, baud only enters the arithmetic.
double measureSerial(speed_t speed, unsigned baud, const std::vector<Step> &steps, double &limitMs)
{
    VirtualChip::Config config;
    config.model = "VM32C100";
    PtyAdapter adapter(config, PtyAdapter::Options::delivery(true));
    adapter.start();
    SerialClient client;
    client.open(QString::fromStdString(adapter.portPath()), speed);
    // Done before the clock starts, so this byte and its answer count in neither figure.
    client.exchange(QByteArray::fromHex("7f"), 1);
    // Microseconds per 11-bit character: about 95.5 at 115200 baud and 1145.8 at 9600.
    const double charUs = 11e6 / baud;
    limitMs = 0;
    QElapsedTimer clock;
    clock.start();
    for (const Step &s : steps) {
        const QByteArray reply = client.exchange(s.send, s.replyLength, 10000);
        if (reply.size() != s.replyLength)
            std::printf("  %s: short reply (%d of %d bytes)\n", s.name, int(reply.size()), s.replyLength);
        // Get ID sends 2 bytes and gets 5, so at 115200 baud it adds 7 x 95.5 us, about 0.67 ms.
        limitMs += ((s.send.size() + s.replyLength) * charUs + s.chipUs) / 1000.0;
    }
    return clock.nsecsElapsed() / 1e6;
}

QByteArray withXor(QByteArray bytes)
{
    char x = 0;
    for (char b : bytes)
        x ^= b;
    return bytes.append(x);
}

void serial()
{
    // The leading 0xFF is the data length less one. The 256 equal bytes cancel out in the XOR, so
    // the checksum is 0xFF too and the block is 258 bytes long.
    const QByteArray block = withXor(QByteArray(1, char(0xFF)) + QByteArray(256, char(0x5A)));
    const std::vector<Step> steps = {
        {"get id", QByteArray::fromHex("02fd"), 5, 0},
        {"read cmd", QByteArray::fromHex("11ee"), 1, 0},
        {"read addr", QByteArray::fromHex("0800000008"), 1, 0},
        {"read 256", QByteArray::fromHex("ff00"), 257, 0},
        {"erase cmd", QByteArray::fromHex("44bb"), 1, 0},
        {"erase 1 page", QByteArray::fromHex("0000000000"), 1, 10000},
        {"write cmd", QByteArray::fromHex("31ce"), 1, 0},
        {"write addr", QByteArray::fromHex("0800000008"), 1, 0},
        {"write 256", block, 1, 64 * 30},
    };
    std::printf("serial, real-time mode: Get ID, a 256-byte read, a page erase and a 256-byte write\n");
    std::printf("  %-8s %12s %12s %8s\n", "baud", "measured ms", "limit ms", "ratio");
    // The B constants are termios codes, not bit rates, so the plain number travels beside each.
    // The steps move 552 bytes and add 11.92 ms of flash time, which puts the limits near 64.6 ms
    // and 644.4 ms.
    for (auto [speed, baud] : {std::pair{B115200, 115200u}, std::pair{B9600, 9600u}}) {
        double limit = 0;
        const double measured = measureSerial(speed, baud, steps, limit);
        std::printf("  %-8u %12.2f %12.2f %8.3f\n", baud, measured, limit, measured / limit);
    }
}

void usb()
{
    usbstub::Settings settings;
    settings.pace = true;
    usbstub::configure(settings);
    libusb_init(nullptr);
    libusb_device_handle *h = libusb_open_device_with_vid_pid(nullptr, 0x4E3B, 0x3509);
    libusb_claim_interface(h, 0);
    unsigned char report[8] = {};
    int n = 0;
    auto send = [&](const QByteArray &bytes) {
        for (char b : bytes) {
            // Each report carries a single protocol byte, so byte counts and report counts are the
            // same.
            report[0] = uint8_t(b);
            libusb_interrupt_transfer(h, 0x02, report, 8, &n, 100);
        }
    };
    auto receive = [&](int count) {
        for (int i = 0; i < count; ++i)
            libusb_interrupt_transfer(h, 0x81, report, 8, &n, 100);
    };
    send(QByteArray::fromHex("7f"));
    receive(1);
    QElapsedTimer clock;
    clock.start();
    const int rounds = 20;
    for (int i = 0; i < rounds; ++i) {
        send(QByteArray::fromHex("02fd"));
        receive(5);
    }
    const double measured = clock.nsecsElapsed() / 1e6;
    // Two reports out and five in, at 1 ms each, make 7 ms a round and 140 ms for the 20 rounds.
    const double limit = rounds * (2 + 5) * 1.0;
    std::printf("usb, real-time mode: %d Get ID exchanges (7 reports each)\n", rounds);
    std::printf("  measured %.2f ms, limit %.2f ms, ratio %.3f\n", measured, limit, measured / limit);
    libusb_close(h);
    libusb_exit(nullptr);
}

} // namespace

int main()
{
    serial();
    usb();
    return 0;
}
