// Download and read-back against a real-time virtual chip, next to the limit
// of the wire and the chip's flash: characters x 11 bit times at the baud rate
// (one report per millisecond over USB) plus the chip's erase and programming
// time. Also the peak memory of downloads that the space check refuses.
#include "BenchSetup.h"
#include "image/HexWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

struct Traffic {
    long long chars = 0;
    int64_t busyUs = 0;
};

Traffic traffic(VirtualChip &chip)
{
    return {chip.receivedByteCount() + chip.sentByteCount(), chip.flashBusyUs()};
}

QByteArray pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + 7) & 0xFF);
    return data;
}

void writePattern(const QString &path, int size)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(pattern(size));
}

void report(const char *what, double seconds, double limit)
{
    std::printf("  %-34s %9.3f s   limit %9.3f s   ratio %.3f\n", what, seconds, limit, seconds / limit);
}

// Runs the download and the read of the same range; prints both against their limits.
template <class ChipAccess>
void measure(DeviceControler &controller, ChipAccess chip, const QString &file, int size, double secondsPerChar)
{
    controller.setProgramParams(file, 0x08000000, false, true, false);
    Traffic before = chip();
    QElapsedTimer clock;
    clock.start();
    QString result;
    if (!controller.download(result))
        std::printf("  download failed: %s\n", qPrintable(result));
    double seconds = clock.nsecsElapsed() / 1e9;
    Traffic after = chip();
    report(qPrintable(QStringLiteral("download %1 KB with verify").arg(size / 1024)), seconds,
           (after.chars - before.chars) * secondsPerChar + (after.busyUs - before.busyUs) / 1e6);

    controller.setReadMemParams(0x08000000, quint32(size));
    before = chip();
    clock.restart();
    if (!controller.readMemoryRange(result))
        std::printf("  read failed: %s\n", qPrintable(result));
    seconds = clock.nsecsElapsed() / 1e9;
    after = chip();
    report(qPrintable(QStringLiteral("read %1 KB").arg(size / 1024)), seconds,
           (after.chars - before.chars) * secondsPerChar + (after.busyUs - before.busyUs) / 1e6);
}

void serial(const QString &dir)
{
    const int size = 60 * 1024;
    const QString file = dir + "/image60k.bin";
    writePattern(file, size);

    VirtualChip::Config config;
    config.model = "VM32C100";
    PtyAdapter adapter(config, {true, 0, 0});
    adapter.start();
    DeviceControler controller;
    aimAtSerialChip(controller, adapter, "VM32C100", 115200);
    QString message;
    if (!controller.connectDevice(message)) {
        std::printf("  connect failed: %s\n", qPrintable(message));
        return;
    }
    std::printf("serial, VM32C100 at 115200 baud, real-time chip\n");
    measure(controller, [&] { return adapter.withChip([](VirtualChip &c) { return traffic(c); }); }, file, size,
            11.0 / 115200);
    controller.disconnectDevice();
}

void usb(const QString &dir)
{
    const int size = 2 * 1024;
    const QString file = dir + "/image2k.bin";
    writePattern(file, size);

    DeviceControler controller;
    aimAtPacedUsbChip(controller);
    QString message;
    if (!controller.connectDevice(message)) {
        std::printf("  connect failed: %s\n", qPrintable(message));
        return;
    }
    std::printf("usb, VM32D400, one 8-byte report per millisecond\n");
    measure(controller, [] {
        Traffic t;
        usbstub::withChip([&](VirtualChip &c) { t = traffic(c); });
        return t;
    }, file, size, 0.001);
    controller.disconnectDevice();
}

// Child: one download of `file` against an unpaced chip; prints the peak RSS.
int refuse(const QString &file)
{
    VirtualChip::Config config;
    config.model = "VM32D400";
    PtyAdapter adapter(config, {});
    adapter.start();
    DeviceControler controller;
    aimAtSerialChip(controller, adapter, "VM32D400", 115200);
    QString message;
    controller.connectDevice(message);
    controller.setProgramParams(file, 0x08000000, false, true, false);
    controller.download(message);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld %s\n", usage.ru_maxrss, qPrintable(message));
    return 0;
}

void memory(const QString &dir)
{
    const QString sparse = dir + "/sparse1g.bin";
    {
        QFile f(sparse);
        f.open(QIODevice::WriteOnly);
        f.resize(1024LL * 1024 * 1024);
    }
    const QString hex = dir + "/big100m.hex";
    {
        // 16-byte records at rising addresses, a new 04 record every 64 KB.
        QFile f(hex);
        f.open(QIODevice::WriteOnly);
        const QByteArray data = pattern(16);
        for (quint16 upper = 0x0800; f.size() < 100LL * 1024 * 1024; ++upper) {
            QByteArray segment = hexRecord(4, 0, QByteArray().append(char(upper >> 8)).append(char(upper)));
            for (int offset = 0; offset < 0x10000; offset += 16)
                segment += hexRecord(0, quint16(offset), data);
            f.write(segment);
        }
    }
    const QString small = dir + "/small.bin";
    writePattern(small, 1024);
    const QString bin60 = dir + "/image60k.bin", hex60 = dir + "/image60k.hex";
    writePattern(bin60, 60 * 1024);
    {
        QFile f(hex60);
        f.open(QIODevice::WriteOnly);
        f.write(toIntelHex(pattern(60 * 1024), 0x08000000));
    }
    const QString both = dir + "/flash-and-sram.hex";
    {
        QFile f(both);
        f.open(QIODevice::WriteOnly);
        f.write(toIntelHex(pattern(16), 0x08000000).replace(":00000001FF\n", "") + toIntelHex(pattern(16), 0x20000000));
    }
    std::printf("peak memory of one download (whole process, refused files are not read into memory)\n");
    for (const auto &[name, path] : {std::pair{"1 KB BIN (baseline)", small}, std::pair{"60 KB BIN", bin60},
                                     std::pair{"60 KB HEX", hex60}, std::pair{"HEX in flash and SRAM", both},
                                     std::pair{"1 GB sparse BIN", sparse}, std::pair{"100 MB HEX", hex}}) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--refuse", path});
        child.waitForFinished(600000);
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        std::printf("  %-22s peak RSS %6.1f MB   %s\n", name, out.section(' ', 0, 0).toDouble() / 1024,
                    qPrintable(out.section(' ', 1)));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (argc == 3 && QByteArray(argv[1]) == "--refuse")
        return refuse(QString::fromLocal8Bit(argv[2]));
    QTemporaryDir dir;
    serial(dir.path());
    usb(dir.path());
    memory(dir.path());
    return 0;
}
