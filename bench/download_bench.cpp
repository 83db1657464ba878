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

// Running totals read from the chip; what one run cost is the difference between two snapshots.
struct Traffic {
    // Both directions added up, as if the line carried one character at a time.
    long long chars = 0;
    int64_t busyUs = 0;
};

Traffic traffic(VirtualChip &chip)
{
    return {chip.receivedByteCount() + chip.sentByteCount(), chip.flashBusyUs()};
}

// The multiplier is odd, so the bytes run through all 256 values before repeating: 7, 138, 13 and
// so on. Every full 256-byte block is therefore the same and never blank, so none can pass for
// 0xFF padding.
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

// A ratio of 1.000 means the run took just the time of the wire and the flash; the excess is
// waiting and overhead. With 6.6 s against a limit of 6.0 s it prints 1.100.
void report(const char *what, double seconds, double limit)
{
    std::printf("  %-34s %9.3f s   limit %9.3f s   ratio %.3f\n", what, seconds, limit, seconds / limit);
}

// Runs the download and, if asked, the read of the same range; prints both against their limits.
template <class ChipAccess>
void measure(DeviceControler &controller, ChipAccess chip, const QString &file, int size, double secondsPerChar,
             bool withRead = true)
{
    // The counters also hold the connect and earlier runs, so a snapshot is taken right before
    // each timed step.
    Traffic before = chip();
    QElapsedTimer clock;
    clock.start();
    const JobResult written = controller.download(flashDownload(file, true));
    // A failure is printed but does not stop the figures, which then cover only what was exchanged
    // up to it.
    if (!written.ok)
        std::printf("  download failed: %s\n", qPrintable(written.message));
    double seconds = clock.nsecsElapsed() / 1e9;
    Traffic after = chip();
    // The limit comes from the characters really exchanged, protocol bytes and verify reads
    // included, not from the file size. At 11 / 115200 s, about 95.5 us a character, the 61440
    // bytes of a 60 KB image alone take 5.87 s one way.
    report(qPrintable(QStringLiteral("download %1 KB with verify").arg(size / 1024)), seconds,
           (after.chars - before.chars) * secondsPerChar + (after.busyUs - before.busyUs) / 1e6);
    if (!withRead)
        return;

    before = chip();
    clock.restart();
    const JobResult read = controller.readMemoryRange({0x08000000, quint32(size)});
    if (!read.ok)
        std::printf("  read failed: %s\n", qPrintable(read.message));
    seconds = clock.nsecsElapsed() / 1e9;
    after = chip();
    report(qPrintable(QStringLiteral("read %1 KB").arg(size / 1024)), seconds,
           (after.chars - before.chars) * secondsPerChar + (after.busyUs - before.busyUs) / 1e6);
}

// What an adapter between chip and host does to the replies.
struct Adapter {
    const char *name;
    int64_t latencyUs;
    bool timer;
};

VirtualChip::Config c100()
{
    VirtualChip::Config config;
    config.model = "VM32C100";
    config.traceLimit = 100000; // the phase timings come from the frames
    return config;
}

// A real-time chip behind the adapter.
PtyAdapter::Options pacedThrough(const Adapter &through)
{
    PtyAdapter::Options options;
    options.pace = true;
    options.latencyUs = through.latencyUs;
    options.latencyTimer = through.timer;
    return options;
}

void serial(const QString &dir, const Adapter &through, bool withRead)
{
    const int size = 60 * 1024;
    const QString file = dir + "/image60k.bin";
    writePattern(file, size);

    PtyAdapter adapter(c100(), pacedThrough(through));
    adapter.start();
    DeviceControler controller;
    const JobResult connected = controller.connectDevice(serialChip(adapter, "VM32C100", 115200));
    if (!connected.ok) {
        std::printf("  connect failed: %s\n", qPrintable(connected.message));
        return;
    }
    std::printf("serial, VM32C100 at 115200 baud, real-time chip, %s\n", through.name);
    // The counters are fetched through withChip on each call, so measure gets the chip's state at
    // that moment and not a copy from the start.
    measure(controller, [&] { return adapter.withChip([](VirtualChip &c) { return traffic(c); }); }, file, size,
            11.0 / 115200, withRead);
    controller.disconnectDevice();
}

// The time of the first frame at or after `from` that matches, on the chip's clock.
int64_t firstFrame(const std::deque<VirtualChip::Frame> &trace, size_t &from, int command, int step = 1)
{
    for (size_t i = from; i < trace.size(); ++i) {
        if (trace[i].command == command && trace[i].step == step) {
            // The caller's index moves to the match, so a chain of calls finds the phases in the
            // order they happened. The matching frame itself stays in range for the next search.
            from = i;
            return trace[i].at;
        }
    }
    // The index is left alone here, so the next search still covers the same frames.
    return -1;
}

// A whole `vmisp-cli write --verify` against a fresh chip, next to the wire
// and flash limit of the bytes it exchanged, with the chip's view of the steps.
void wholeCommand(const QString &dir, int size, const Adapter &through)
{
    const QString file = dir + QStringLiteral("/image%1.bin").arg(size);
    writePattern(file, size);
    PtyAdapter adapter(c100(), pacedThrough(through));
    adapter.start();

    QProcess cli;
    // Process start and exit are taken from the adapter's clock because they are subtracted from
    // the frame times in the chip's trace below.
    const int64_t start = adapter.nowUs();
    cli.start(QStringLiteral(VMISP_CLI_BINARY), {"-p", QString::fromStdString(adapter.portPath()), "-c", "VM32C100",
                                                 "write", file, "--address", "0x08000000", "--verify"});
    cli.waitForFinished(600000);
    const int64_t end = adapter.nowUs();
    if (cli.exitCode() != 0) {
        std::printf("  vmisp-cli failed: %s\n", cli.readAllStandardError().constData());
        return;
    }
    // The trace is read only after the command has exited, when no more frames come in.
    adapter.withChip([&](VirtualChip &c) {
        const Traffic t = traffic(c);
        const double limit = t.chars * 11.0 / 115200 + t.busyUs / 1e6;
        const double seconds = (end - start) / 1e6;
        report(qPrintable(QStringLiteral("%1 KB, %2").arg(size / 1024).arg(through.name)), seconds, limit);
        const auto &trace = c.trace();
        size_t at = 0;
        const int64_t identified = firstFrame(trace, at, 0x02);
        const int64_t erase = firstFrame(trace, at, 0x44);
        const int64_t write = firstFrame(trace, at, 0x31);
        size_t lastWrite = at;
        // Finds the last write request, so that the search for the verify starts behind it. A read
        // made earlier, during identification or between writes, is not taken for the verify.
        for (size_t i = at; i < trace.size(); ++i) {
            if (trace[i].command == 0x31)
                lastWrite = i;
        }
        const int64_t verify = firstFrame(trace, lastWrite, 0x11);
        const int64_t last = trace.empty() ? end : trace.back().at;
        const auto ms = [&](int64_t from, int64_t to) { return (to - from) / 1000.0; };
        // The six phases run from the start of one step to the start of the next, so they add up
        // to the whole time from start to exit. Get ID lies inside the handshake and identify
        // phase and is printed apart, counted from process start.
        std::printf("      start to first 0x7F %7.1f ms   handshake+identify %6.1f ms   erase %6.1f ms\n",
                    ms(start, c.firstByteTime()), ms(c.firstByteTime(), erase), ms(erase, write));
        std::printf("      write %11.1f ms   verify %15.1f ms   last request to exit %6.1f ms (its reply included)"
                    "   (Get ID at %.1f ms)\n",
                    ms(write, verify), ms(verify, last), ms(last, end), ms(start, identified));
        return 0;
    });
}

// One vmisp-cli write on a fresh real-time chip whose flash starts as
// `flash`: its time from process start to exit, and what the chip was asked.
struct WriteRun {
    double seconds = 0;
    int erasedPages = 0; // -1: a mass erase
    // Requests, not bytes: each write command counts once, whatever its length.
    int writes = 0;
    // All read requests of the run, whether they compare the old contents or verify the new ones.
    int reads = 0;
    QString erased;      // the page numbers, comma separated
};

WriteRun timedWrite(const QByteArray &flash, const QString &file, const QStringList &options)
{
    PtyAdapter adapter(c100(), pacedThrough({"", 0, false}));
    adapter.start();
    // The flash is filled before the clock starts, so this costs the run nothing. An image shorter
    // than the flash leaves the rest as the fresh chip had it; a longer one would run past its
    // end.
    adapter.withChip([&](VirtualChip &c) {
        std::copy(flash.begin(), flash.end(), c.flash().begin());
        return 0;
    });
    QProcess cli;
    const int64_t start = adapter.nowUs();
    cli.start(QStringLiteral(VMISP_CLI_BINARY), QStringList{"-p", QString::fromStdString(adapter.portPath()), "-c",
                                                            "VM32C100", "write", file, "--address", "0x08000000"}
                                                    + options);
    cli.waitForFinished(600000);
    WriteRun run;
    run.seconds = (adapter.nowUs() - start) / 1e6;
    if (cli.exitCode() != 0)
        std::printf("  vmisp-cli failed: %s\n", cli.readAllStandardError().constData());
    adapter.withChip([&](VirtualChip &c) {
        QStringList pages;
        const auto &trace = c.trace();
        for (size_t i = 0; i < trace.size(); ++i) {
            const VirtualChip::Frame &f = trace[i];
            // Step 1 is the command itself, so a command that takes several frames is counted
            // once. The comparison adds 0 or 1.
            run.writes += f.command == 0x31 && f.step == 1;
            run.reads += f.command == 0x11 && f.step == 1;
            // Only the second frame of an erase carries the page list.
            if (f.command != 0x44 || f.step != 2)
                continue;
            // Two 0xFF bytes in place of a page count ask for a mass erase, which has no page
            // numbers to list.
            if (f.bytes[0] == 0xFF && f.bytes[1] == 0xFF) {
                run.erasedPages = -1;
                continue;
            }
            // The first two bytes are the count and are skipped; page numbers follow, high byte
            // first. For the bytes 00 00 00 10 10 only at = 2 passes the check and gives page
            // 0x0010 = 16; the odd byte at the end is left out. Several erase commands add to the
            // same total.
            for (size_t at = 2; at + 1 < f.bytes.size(); at += 2, ++run.erasedPages)
                pages << QString::number(f.bytes[at] << 8 | f.bytes[at + 1]);
        }
        run.erased = pages.join(',');
        return 0;
    });
    return run;
}

void printRun(const char *what, const WriteRun &run, double against, const char *againstName)
{
    const QString erased = run.erasedPages < 0 ? QStringLiteral("all") : QString::number(run.erasedPages);
    // The factor is this run's time over the baseline's, so a baseline passed against itself
    // prints 1.000x. A page list over nine characters is cut to six and three dots to keep the
    // column: 16,17,18,19 becomes 16,17,...
    std::printf("  %-44s %7.2f s  %.3fx %-7s erased %-3s pages (%-9s)  writes %-4d reads %d\n", what, run.seconds,
                run.seconds / against, againstName, qPrintable(erased),
                qPrintable(run.erased.size() > 9 ? run.erased.left(6) + "..." : run.erased), run.writes, run.reads);
}

// Skip-unchanged against the plain download of the same file. A plain
// write --verify stands in for a flasher without skip-unchanged: it erases,
// writes and reads back every page the image touches.
void skip(const QString &dir)
{
    const int size = 32 * 1024;
    const QByteArray firmware = pattern(size);
    QByteArray changed = firmware;
    // 0x4100 is 16640, which is 256 bytes into page 16 when a page is 1 KB (16 * 1024 = 16384).
    // XOR with a nonzero value changes every byte of the block.
    for (int i = 0x4100; i < 0x4200; ++i) // one 256-byte block, in page 16
        changed[i] = char(changed[i] ^ 0x5A);
    QByteArray fresh(size, '\0');
    // Byte 0 is 11 here and 7 in the firmware. Both patterns repeat every 256 bytes, so that
    // difference comes back in every block.
    for (int i = 0; i < size; ++i)
        fresh[i] = char((i * 37 + 11) & 0xFF); // another firmware: every page differs
    // The file is closed, and so fully written, when the lambda returns; the command that reads it
    // starts later in another process.
    const auto save = [&dir](const char *name, const QByteArray &bytes) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    };
    const QString changedFile = save("changed32k.bin", changed);
    const QString sameFile = save("same32k.bin", firmware);
    const QString freshFile = save("fresh32k.bin", fresh);
    const QByteArray onChip = firmware; // the rest of the 60 KB flash stays erased

    std::printf("skip-unchanged: whole vmisp-cli write at 115200 baud, real-time chip holding a 32 KB firmware\n");
    // Each run gets its own chip holding the old firmware, so no run profits from what an earlier
    // one wrote.
    const WriteRun plainChanged = timedWrite(onChip, changedFile, {"--verify"});
    printRun("one block changed, plain --verify", plainChanged, plainChanged.seconds, "plain");
    printRun("one block changed, --verify --skip-unchanged", timedWrite(onChip, changedFile, {"--verify", "--skip-unchanged"}),
             plainChanged.seconds, "plain");
    // The plain write of the changed file serves as baseline here too: it has the same size, and a
    // plain write does the same work whichever of the two it sends.
    printRun("unchanged, --verify --skip-unchanged", timedWrite(onChip, sameFile, {"--verify", "--skip-unchanged"}),
             plainChanged.seconds, "plain");
    // Runs without --verify need a baseline without it, otherwise the time of the read-back would
    // pass for a gain.
    const WriteRun plainNew = timedWrite(onChip, freshFile, {});
    printRun("new firmware, plain", plainNew, plainNew.seconds, "plain");
    printRun("new firmware, --skip-unchanged", timedWrite(onChip, freshFile, {"--skip-unchanged"}), plainNew.seconds,
             "plain");
    const WriteRun plainNewVerify = timedWrite(onChip, freshFile, {"--verify"});
    printRun("new firmware, plain --verify", plainNewVerify, plainNewVerify.seconds, "plain");
    printRun("new firmware, --verify --skip-unchanged", timedWrite(onChip, freshFile, {"--verify", "--skip-unchanged"}),
             plainNewVerify.seconds, "plain");

    // Before blank blocks were skipped every block went out: a 60 KB file
    // with no 0xFF block costs what the padded one cost then.
    QByteArray padded = pattern(60 * 1024);
    // 60 KB is 240 blocks of 256 bytes. Blanking every second one, 0 to 238, leaves 120 with data.
    for (int block = 0; block < 240; block += 2)
        padded.replace(block * 256, 256, QByteArray(256, char(0xFF)));
    const QString paddedFile = save("padded60k.bin", padded);
    const QString denseFile = save("dense60k.bin", pattern(60 * 1024));
    // The flash starts as zeros, not 0xFF, so it holds no erased byte and neither run meets a page
    // that is already blank.
    const QByteArray old(60 * 1024, char(0x00));
    std::printf("60 KB BIN, half of its blocks 0xFF padding, plain write (no verify)\n");
    const WriteRun dense = timedWrite(old, denseFile, {});
    printRun("every block sent (as before)", dense, dense.seconds, "before");
    printRun("0xFF blocks not sent (today)", timedWrite(old, paddedFile, {}), dense.seconds, "before");
}

// vmisp-cli on `boards` real-time chips at once; the wall time from start to
// exit and the CPU time of vmisp-cli and the per-board runs it started.
struct BoardsRun {
    double seconds = 0;
    // The sum over all boards of the run; boards() divides it.
    double cpuSeconds = 0;
    bool ok = false;
};

// RUSAGE_CHILDREN counts only children that have ended and been waited for, along with the
// descendants they waited for in turn. It must therefore be read after waitForFinished, and it
// keeps growing over the life of this program.
double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

BoardsRun flashBoards(const QString &file, int boards)
{
    // The adapters must outlive the command, since each one is the far end of a port it uses. They
    // go away when the function returns.
    std::vector<std::unique_ptr<PtyAdapter>> chips;
    QStringList args;
    for (int i = 0; i < boards; ++i) {
        chips.push_back(std::make_unique<PtyAdapter>(c100(), pacedThrough({"", 0, false})));
        chips.back()->start();
        // One -p for each board, all in a single command line.
        args << "-p" << QString::fromStdString(chips.back()->portPath());
    }
    args << QStringList{"-c", "VM32C100", "write", file, "--address", "0x08000000", "--verify"};
    // Earlier commands are already in the total, so only the growth belongs to this run.
    const double cpuBefore = childCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QProcess cli;
    cli.start(QStringLiteral(VMISP_CLI_BINARY), args);
    BoardsRun run;
    run.ok = cli.waitForFinished(600000) && cli.exitCode() == 0;
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.cpuSeconds = childCpuSeconds() - cpuBefore;
    if (!run.ok)
        std::printf("  vmisp-cli failed: %s\n", cli.readAllStandardError().constData());
    return run;
}

// Several boards from one command against one board alone.
void boards(const QString &dir)
{
    const int size = 32 * 1024;
    const QString file = dir + QStringLiteral("/boards32k.bin");
    writePattern(file, size);
    std::printf("vmisp-cli write --verify, 32 KB at 115200 baud, real-time chips (mean of 3)\n");
    BoardsRun one, four;
    for (int round = 0; round < 3; ++round) {
        // One board and four take turns within each round, so a slow change in the host's load
        // falls on both.
        const BoardsRun a = flashBoards(file, 1), b = flashBoards(file, 4);
        one.seconds += a.seconds / 3;
        one.cpuSeconds += a.cpuSeconds / 3;
        four.seconds += b.seconds / 3;
        four.cpuSeconds += b.cpuSeconds / 3;
    }
    std::printf("  1 board : %6.2f s wall, %5.2f s CPU per board\n", one.seconds, one.cpuSeconds);
    // CPU time is a sum and is divided by the four boards; wall time is not, because the boards
    // run side by side. Perfect overlap would show as 1.00x in the next line.
    std::printf("  4 boards: %6.2f s wall, %5.2f s CPU per board (vmisp-cli and its per-board runs)\n",
                four.seconds, four.cpuSeconds / 4);
    std::printf("  4 boards take %.2fx the time of one\n", four.seconds / one.seconds);
}

void usb(const QString &dir)
{
    // The limit charges 1 ms a character, so 2048 bytes sent once and read back once already come
    // to about 4.1 s, before protocol bytes and the separate read.
    const int size = 2 * 1024;
    const QString file = dir + "/image2k.bin";
    writePattern(file, size);

    DeviceControler controller;
    const JobResult connected = controller.connectDevice(pacedUsbChip());
    if (!connected.ok) {
        std::printf("  connect failed: %s\n", qPrintable(connected.message));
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
    // Runs in a process of its own because the peak RSS never falls: within one process, a large
    // download would hide the peaks of all later ones.
    VirtualChip::Config config;
    config.model = "VM32D400";
    PtyAdapter adapter(config, {});
    adapter.start();
    DeviceControler controller;
    controller.connectDevice(serialChip(adapter, "VM32D400", 115200));
    const QString message = controller.download(flashDownload(file, true)).message;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // One line holding the peak, a space and the download's message; memory() splits it at the
    // first space.
    std::printf("%ld %s\n", usage.ru_maxrss, qPrintable(message));
    return 0;
}

void memory(const QString &dir)
{
    const QString sparse = dir + "/sparse1g.bin";
    {
        QFile f(sparse);
        f.open(QIODevice::WriteOnly);
        // Growing the file without writing data gives it its full length while, on file systems
        // with sparse files, it takes up almost no disk space.
        f.resize(1024LL * 1024 * 1024);
    }
    const QString hex = dir + "/big100m.hex";
    {
        // 16-byte records at rising addresses, a new 04 record every 64 KB.
        QFile f(hex);
        f.open(QIODevice::WriteOnly);
        const QByteArray data = pattern(16);
        // The upper address half starts at 0x0800, the flash base 0x08000000. A 64 KB segment is
        // about 180 KB of text, so some 580 segments reach the size and the 16-bit counter stays
        // far from wrapping. The file ends on a whole segment, slightly over 100 MB.
        for (quint16 upper = 0x0800; f.size() < 100LL * 1024 * 1024; ++upper) {
            // A type 04 record sets the upper 16 address bits, high byte first: 0x0801 goes out as
            // 08 01 and moves the following records to 0x08010000.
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
        // The end record of the first image is removed, as a reader would stop there and never see
        // the SRAM part.
        f.write(toIntelHex(pattern(16), 0x08000000).replace(":00000001FF\n", "") + toIntelHex(pattern(16), 0x20000000));
    }
    std::printf("peak memory of one download (whole process, refused files are not read into memory)\n");
    for (const auto &[name, path] : {std::pair{"1 KB BIN (baseline)", small}, std::pair{"60 KB BIN", bin60},
                                     std::pair{"60 KB HEX", hex60}, std::pair{"HEX in flash and SRAM", both},
                                     std::pair{"1 GB sparse BIN", sparse}, std::pair{"100 MB HEX", hex}}) {
        QProcess child;
        // Starts this same program again; with --refuse and a path, main goes straight to
        // refuse().
        child.start(QCoreApplication::applicationFilePath(), {"--refuse", path});
        child.waitForFinished(600000);
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        // The first word is the peak in kilobytes, as Linux reports it, so 51200 prints as 50.0
        // MB. The remaining words are the message.
        std::printf("  %-22s peak RSS %6.1f MB   %s\n", name, out.section(' ', 0, 0).toDouble() / 1024,
                    qPrintable(out.section(' ', 1)));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // Must come before the first output to stdout, as setvbuf requires.
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come, also into a file
    // The child leaves here, before the temporary folder and the sections, so they add nothing to
    // its peak.
    if (argc == 3 && QByteArray(argv[1]) == "--refuse")
        return refuse(QString::fromLocal8Bit(argv[2]));
    // Holds the images of all sections and is deleted with its contents when main returns.
    QTemporaryDir dir;
    const Adapter direct{"no adapter latency", 0, false};
    const Adapter ftdi{"replies held 16 ms (FTDI latency timer)", 16000, false};
    const Adapter lowLatency{"replies held 1 ms (low-latency mode)", 1000, false};
    const Adapter ftdiTimer{"16 ms free-running latency timer", 16000, true};
    // A section name runs that section alone: download, command, skip, boards, usb, memory.
    const QString only = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Without an argument each section runs. A name that matches none runs nothing, and the
    // program still returns 0.
    const auto runs = [&](const char *section) { return only.isEmpty() || only == QLatin1String(section); };
    if (runs("download")) {
        // Only the direct link also times the separate read; the others stop after the download
        // and its verify.
        serial(dir.path(), direct, true);
        serial(dir.path(), ftdi, false);
        serial(dir.path(), lowLatency, false);
        serial(dir.path(), ftdiTimer, false);
    }
    if (runs("command")) {
        std::printf("whole vmisp-cli write --verify at 115200 baud, fresh real-time chip (process start to exit)\n");
        wholeCommand(dir.path(), 32 * 1024, direct);
        // With 4 KB the fixed cost of start, handshake and erase weighs more than in the 32 KB run
        // above, and so does the delay added to each reply.
        for (const Adapter &through : {direct, ftdi, ftdiTimer, lowLatency})
            wholeCommand(dir.path(), 4 * 1024, through);
    }
    if (runs("skip"))
        skip(dir.path());
    if (runs("boards"))
        boards(dir.path());
    if (runs("usb"))
        usb(dir.path());
    if (runs("memory"))
        memory(dir.path());
    return 0;
}
