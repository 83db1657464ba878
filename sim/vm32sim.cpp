// vm32sim: a virtual VM32 chip in its ROM bootloader, served on a pseudo-terminal.
#include "sim/Fault.h"
#include "sim/PtyAdapter.h"
#include "sim/VirtualPortRegistry.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Serves one virtual chip on a pseudo-terminal until a signal ends it. main turns the command line
// into a chip configuration and adapter options, loads state and faults into the adapter, starts
// it, and then publishes the port through the link, the registry and standard output. Signal
// handlers do no more than set the flags below; main's loop polls them and makes the actual reset
// calls. On a stop signal the adapter is stopped first, then the published names are removed and
// the state is saved.
std::atomic<bool> g_stop{false};
std::atomic<bool> g_reset{false};
std::atomic<bool> g_resetIntoProgram{false};

// A handler may interrupt any code, including code that holds a lock, so it only sets a flag and
// leaves the work to the loop in main.
void onStopSignal(int)
{
    g_stop = true;
}

void onResetSignal(int)
{
    g_reset = true;
}

void onProgramResetSignal(int)
{
    g_resetIntoProgram = true;
}

// Exits with status 2 without unwinding main, so its locals are not destroyed. After the link has
// been made nothing calls this any more, so a failed start leaves neither link nor registration
// behind.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "vm32sim: %s\n", qPrintable(message));
    std::exit(2);
}

// The fallback is returned without a range check, which lets callers use -1 for "not given" while
// the user may enter only 0 and up. Base 0 accepts 0x prefixes, and a leading 0 means octal. Text
// that is no number, or is out of range, ends the program.
long number(const QCommandLineParser &parser, const QString &name, long fallback, long min, long max)
{
    if (!parser.isSet(name))
        return fallback;
    bool ok = false;
    const long value = parser.value(name).toLong(&ok, 0);
    if (!ok || value < min || value > max)
        fail(QStringLiteral("--%1 wants a number from %2 to %3").arg(name).arg(min).arg(max));
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A virtual VM32 chip held in its ROM bootloader, served on a pseudo-terminal.\n"
        "\n"
        "The first line of standard output is the serial port path; open it with any\n"
        "serial program (8 data bits, even parity, one stop bit, any baud rate: the\n"
        "chip keeps the rate of its first 0x7F). The chip serves until SIGINT or SIGTERM.\n"
        "\n"
        "After a Go command the chip runs the program in its flash, on the same port at\n"
        "the rate of the bootloader's synchronisation, 8N1: in qemu-system-arm (machine\n"
        "netduino2, USART1 at 0x40011000) when it is installed and the program's vector\n"
        "table is at 0x08000000, else a stand-in that prints its banner with the CRC-32\n"
        "of the flash and echoes what it receives (--program).\n"
        "\n"
        "Reset: send SIGUSR1 (kill -USR1 PID): the program stops and the bootloader waits\n"
        "for a new synchronisation. SIGUSR2 resets with the boot pin low: the program in\n"
        "flash starts, at 115200 baud. Closing and reopening the port does not reset the\n"
        "chip, as with a real chip that stays powered; after an option-byte write it\n"
        "resets by itself.\n"
        "\n"
        "While it serves, the chip is listed in VMISP's port list: a file in\n"
        "$XDG_RUNTIME_DIR/vm32sim names the port and the model."));
    parser.addHelpOption();
    // Only model and program have their default here. The defaults that the other help texts name,
    // such as 10 ms, 30 us and seed 1, are passed to number() further down, so both places must
    // change together.
    parser.addOptions({
        {"model", QStringLiteral("Chip model: %1.").arg(QString::fromStdString(virtualModelList())), "MODEL",
         "VM32C100"},
        {"flash-code", "Flash-size code the chip reports (default: the largest of the model).", "N"},
        {"pid", "Product id returned by Get ID (default per model).", "ID"},
        {"bootloader-version", "Bootloader version byte, e.g. 0x31 for 3.1 (default per model).", "V"},
        {"pace", "Real-time mode: every character takes 11 bit times at the port's baud rate, and "
                 "flash erase and programming take their time."},
        {"page-erase-ms", "Time to erase one flash page in real-time mode (default 10).", "N"},
        {"word-program-us", "Time to program one flash word in real-time mode (default 30).", "N"},
        {"lenient-sync", "Acknowledge a 0x7F received while waiting for a command, instead of "
                         "taking it as a command byte."},
        {"program", "What runs after Go: qemu (the flash in QEMU, the stand-in where QEMU cannot run "
                    "it; the default), stand-in, or none (the chip answers nothing until reset).",
         "KIND", "qemu"},
        {"state", "Keep flash and option bytes in FILE across runs (read at start, written at exit).", "FILE"},
        {"link", "Also make PATH a symbolic link to the port (removed at exit).", "PATH"},
        {"chunk", "Hand replies to the port in pieces of N bytes, like a USB-serial adapter.", "N"},
        {"chunk-gap-us", "At least N microseconds between two pieces (default 0).", "N"},
        {"latency-ms", "Hold every reply L milliseconds before it reaches the port, like a USB-serial "
                       "adapter's latency timer (16 on an FTDI by default).", "L"},
        {"latency-timer", "Model the latency as an FTDI adapter's free-running timer: a reply waits for "
                          "its next expiry, 0 to L ms, instead of L ms."},
        {"jitter-ms", "Hold every reply a random 0 to J milliseconds more, like a busy host.", "J"},
        {"seed", "Seed of the jitter, so that a run can be repeated (default 1).", "N"},
        {"fault", "Misbehave (repeatable): nack:CMD:N:STEP, silence:CMD:N:STEP, "
                  "truncate:CMD:N:STEP:KEEP, reset:CMD:N:STEP:KEEP (KEEP bytes of the reply, then a reset), garble:CMD:N:STEP, delay:CMD:N:STEP:MS (answer MS ms late), "
                  "unplug-bytes:COUNT, unplug-ms:COUNT, unplug-in:CMD:N:BYTES (cut the link once BYTES bytes "
                  "of the N-th CMD command have come in), "
                  "ignore-sync:COUNT (leave the first COUNT 0x7F unanswered), sync-reply:COUNT:BYTE "
                  "(answer them with BYTE). "
                  "CMD is a command code (-1 not allowed here), N its n-th occurrence, STEP 1 for the "
                  "command byte, 2 and 3 for the frames after it.", "SPEC"},
    });
    // Handles --help and unknown options itself by ending the program, so the code below sees only
    // options that were understood.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    VirtualChip::Config chip;
    chip.model = parser.value("model").toStdString();
    // Looked up before the other options because the range of --flash-code depends on the model.
    const VirtualModel *model = findVirtualModel(chip.model);
    if (!model)
        fail(QStringLiteral("unknown model %1").arg(parser.value("model")));
    // The highest code has all of the model's code bits set: 3 bits would allow 0 to 7. -1 stands
    // for an option that was not given.
    chip.flashCode = int(number(parser, "flash-code", -1, 0, (1 << model->flashCodeBits) - 1));
    chip.productId = int(number(parser, "pid", -1, 0, 0xFFFF));
    chip.bootloaderVersion = int(number(parser, "bootloader-version", -1, 0, 0xFF));
    // Options in milliseconds are turned into microseconds here, so the default 10 becomes 10000;
    // --word-program-us is in microseconds already.
    chip.pageEraseUs = number(parser, "page-erase-ms", 10, 0, 10000) * 1000;
    chip.wordProgramUs = number(parser, "word-program-us", 30, 0, 1000000);
    chip.lenientSync = parser.isSet("lenient-sync");

    PtyAdapter::Options options;
    options.pace = parser.isSet("pace");
    options.chunkSize = size_t(number(parser, "chunk", 0, 0, 4096));
    options.chunkGapUs = number(parser, "chunk-gap-us", 0, 0, 10000000);
    options.latencyUs = number(parser, "latency-ms", 0, 0, 10000) * 1000;
    options.jitterUs = number(parser, "jitter-ms", 0, 0, 10000) * 1000;
    // The upper limit is the largest 32-bit value, so the cast loses nothing.
    options.seed = uint32_t(number(parser, "seed", 1, 0, 0xFFFFFFFFL));
    options.latencyTimer = parser.isSet("latency-timer");
    // Compared exactly, including case; without the option the parser supplies "qemu".
    const QString programKind = parser.value("program");
    if (programKind == "qemu")
        options.program = ChipProgram::Kind::Qemu;
    else if (programKind == "stand-in")
        options.program = ChipProgram::Kind::StandIn;
    else if (programKind == "none")
        options.program = ChipProgram::Kind::None;
    else
        fail(QStringLiteral("--program wants qemu, stand-in or none"));
    // Notes go to standard error because standard output is for the port path, which scripts read
    // as its first line.
    options.onNote = [](const std::string &note) {
        std::fprintf(stderr, "vm32sim: %s\n", note.c_str());
        std::fflush(stderr);
    };

    PtyAdapter adapter(chip, options);
    const std::string stateFile = parser.value("state").toStdString();
    // A missing file is no error: the first run with a new name starts from a fresh chip and
    // creates the file at exit. A file that is there but cannot be loaded ends the program before
    // it could be overwritten.
    if (!stateFile.empty() && QFile::exists(QString::fromStdString(stateFile))) {
        if (!adapter.withChip([&](VirtualChip &c) { return c.loadState(stateFile); }))
            fail(QStringLiteral("%1 does not hold the state of this chip").arg(parser.value("state")));
    }
    // Faults are added before the adapter starts, so they apply from the first byte a client
    // sends. One that cannot be read is fatal here.
    for (const QString &faultText : parser.values("fault")) {
        const auto fault = Fault::parse(faultText.toStdString());
        if (!fault)
            fail(QStringLiteral("cannot read fault %1").arg(faultText));
        adapter.withChip([&](VirtualChip &c) { c.addFault(*fault); });
    }

    std::string error;
    // The port path is asked for only after a successful start.
    if (!adapter.start(&error))
        fail(QString::fromStdString(error));
    const QString linkPath = parser.value("link");
    const QString portPath = QString::fromStdString(adapter.portPath());
    if (!linkPath.isEmpty()) {
        // Only a link whose chip has gone (its pty with it) is taken over:
        // another chip's live link, or anything that is no link, stays.
        const QFileInfo existing(linkPath);
        // Follows the link: an existing target means that its port is still in use.
        if (existing.isSymLink() && QFileInfo::exists(existing.symLinkTarget()))
            fail(QStringLiteral("%1 is the port of another running virtual chip (%2); choose another --link")
                     .arg(linkPath, existing.symLinkTarget()));
        // exists() also follows links, so a dangling link is not caught here but reaches the
        // removal below.
        if (existing.exists() && !existing.isSymLink())
            fail(QStringLiteral("%1 exists and is not a link; choose another --link").arg(linkPath));
        // By now a remaining link can only be a dangling one. It has to go first because
        // QFile::link does not replace an existing name.
        if (existing.isSymLink())
            QFile::remove(linkPath);
        if (!QFile::link(portPath, linkPath))
            fail(QStringLiteral("cannot create the link %1").arg(linkPath));
    }
    // Announced for the tool's port list while we serve.
    const QString registration = VirtualPortRegistry::add(QString::fromStdString(adapter.portPath()),
                                                          parser.value("model"));
    // Printed once the link and the registration have been dealt with, so a script that has read
    // the path can go on to use the link.
    std::printf("%s\n", adapter.portPath().c_str());
    // Standard output is fully buffered when it is a pipe; without the flush a script waiting for
    // the path would not get it while the chip serves.
    std::fflush(stdout);

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGUSR1, onResetSignal);
    std::signal(SIGUSR2, onProgramResetSignal);
    // Checks the flags about every 10 ms.
    while (!g_stop) {
        // exchange() reads and clears in one step, so a signal that arrives during the reset is
        // kept for the next turn. Several within one turn count as one. If both kinds are pending,
        // the reset into the program comes last and decides what runs.
        if (g_reset.exchange(false))
            adapter.resetChip();
        if (g_resetIntoProgram.exchange(false))
            adapter.resetIntoProgram();
        usleep(10000);
    }
    // Stopped before the state is saved below, so the file gets the chip as serving left it.
    adapter.stop();
    // An empty name means that there is no registration file to remove.
    if (!registration.isEmpty())
        QFile::remove(registration);
    // Ours only: another chip may have taken the name since.
    if (!linkPath.isEmpty() && QFileInfo(linkPath).symLinkTarget() == portPath)
        QFile::remove(linkPath);
    // Written even if the file did not exist at the start. withChip is still usable after stop().
    if (!stateFile.empty())
        adapter.withChip([&](VirtualChip &c) { c.saveState(stateFile); });
    return 0;
}
