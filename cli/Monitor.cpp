#include "cli/Monitor.h"
#include "base/Processes.h"
#include "base/Tr.h"
#include "cli/CliSession.h"
#include "cli/ConsoleInput.h"
#include "cli/StopSignal.h"
#include "device/jobs/TerminalChannel.h"
#include "frontend/ConnectRequests.h"
#include "frontend/NumberParsing.h"
#include "terminal/AddressNames.h"

#include <QFile>
#include <QTime>
#include <QElapsedTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

QStringList monitorFlags()
{
    return {QStringLiteral("--raw"), QStringLiteral("--hex"), QStringLiteral("--timestamps")};
}

QStringList monitorValued()
{
    return {QStringLiteral("--monitor-baud"), QStringLiteral("--duration"), QStringLiteral("--log"),
            QStringLiteral("--elf"), QStringLiteral("--eol")};
}

namespace {

const char kCtrlRightBracket = 0x1D;
const char kCtrlC = 0x03;
const int kInputPollMs = 50;
const quint32 kMaxDurationS = 7 * 24 * 3600;

struct EolName {
    const char *name;
    TerminalLineEnding eol;
};
const EolName kEols[] = {{"none", TerminalLineEnding::None}, {"cr", TerminalLineEnding::Cr},
                         {"lf", TerminalLineEnding::Lf}, {"crlf", TerminalLineEnding::CrLf}};

// Passing empty text with hex off leaves just the line ending in the result.
QByteArray ending(TerminalLineEnding eol)
{
    QByteArray bytes;
    QString ignored;
    terminalSendBytes(QString(), false, eol, bytes, ignored);
    return bytes;
}

} // namespace

// The contents of m count only when ExitDone is returned, since a later check can fail after
// earlier fields are set.
int monitorSettings(const Options &o, MonitorSettings &m)
{
    const QMap<QString, QString> &set = o.set;
    if (set.contains("--json"))
        return usageError(Tr::tr("--monitor把程序的输出打印到标准输出；不能与--json一起使用"));
    if (o.usb)
        return usageError(Tr::tr("--monitor用于串口；USB Bootloader没有串口终端"));
    m = MonitorSettings();
    m.baud = o.baud;
    if (set.contains("--monitor-baud")) {
        quint32 baud = 0;
        if (!parseNumber(set["--monitor-baud"], baud) || baud == 0 || baud > 12000000)
            return usageError(Tr::tr("--monitor-baud %1：波特率，1到12000000").arg(set["--monitor-baud"]));
        m.baud = int(baud);
    }
    m.raw = set.contains("--raw");
    m.view.hex = set.contains("--hex");
    m.view.timestamps = set.contains("--timestamps");
    if (set.contains("--duration")) {
        bool ok = false;
        const double seconds = set["--duration"].toDouble(&ok);
        if (!ok || seconds <= 0 || seconds > kMaxDurationS)
            return usageError(Tr::tr("--duration %1：秒数，大于0，最多%2").arg(set["--duration"]).arg(kMaxDurationS));
        // Zero means no limit in runMonitor, so a tiny value is raised to 1: 0.0004 s gives
        // int(0.4) = 0, then 1 ms. The upper bound gives 604800000 ms, which fits an int.
        m.durationMs = qMax(1, int(seconds * 1000));
    }
    m.logPath = set.value("--log");
    m.elfPath = set.value("--elf");
    if (set.contains("--eol")) {
        bool known = false;
        for (const EolName &e : kEols) {
            // The match is exact and case-sensitive, so "CRLF" is refused.
            if (set["--eol"] == QLatin1String(e.name)) {
                m.eol = e.eol;
                known = true;
            }
        }
        if (!known)
            return usageError(Tr::tr("--eol %1：none、cr、lf或crlf").arg(set["--eol"]));
    }
    if (m.view.hex && !m.elfPath.isEmpty())
        return usageError(Tr::tr("--elf为文本中的地址命名；--hex时不适用"));
    // Both files are tried now, before any traffic.
    QString error;
    AddressNames names;
    if (!m.elfPath.isEmpty() && !names.load(m.elfPath, error))
        return usageError(error);
    QFile log(m.logPath);
    // Append mode keeps an existing log intact during this trial opening, though a missing file is
    // created.
    if (!m.logPath.isEmpty() && !log.open(QIODevice::WriteOnly | QIODevice::Append))
        return usageError(Tr::tr("无法打开日志文件：%1").arg(m.logPath));
    return ExitDone;
}

// Covers just the names in the two lists above, so a new monitor option has to be added to one of
// them to be caught here.
int monitorOptionWithout(const Options &o)
{
    for (const QString &name : monitorFlags() + monitorValued()) {
        if (o.set.contains(name))
            return usageError(Tr::tr("%1须与--monitor一起使用").arg(name));
    }
    return ExitDone;
}

int runMonitor(CliSession &session, const Options &o, const MonitorSettings &m, bool afterRun)
{
    catchStopSignal();
    AddressNames names;
    QString error;
    if (!m.elfPath.isEmpty() && !names.load(m.elfPath, error)) {
        writeLine(stderr, error);
        return ExitFailed;
    }
    QFile log(m.logPath);
    if (!m.logPath.isEmpty() && !log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        writeLine(stderr, Tr::tr("无法打开日志文件：%1").arg(m.logPath));
        return ExitFailed;
    }

    Session &engine = session.session();
    TerminalChannel &channel = engine.terminalChannel();
    TerminalText text(m.view, &names);
    const auto show = [](const QByteArray &bytes) {
        if (bytes.isEmpty())
            return;
        writeUtf8(stdout, bytes);
        std::fflush(stdout);
    };
    const auto drain = [&] {
        const QByteArray got = channel.takeReceived();
        if (got.isEmpty())
            return;
        if (log.isOpen()) {
            log.write(got);
            log.flush();
        }
        show(text.add(got, QTime::currentTime()));
    };
    // What arrives is shown on a thread of its own, woken by the job for
    // each batch, and a quiet line's held bytes after a while; it also ends
    // the terminal when the duration has passed.
    std::mutex shown;
    std::condition_variable arrived;
    bool pending = false;
    std::atomic<bool> done{false};
    channel.setOnReceived([&] {
        std::lock_guard<std::mutex> lock(shown);
        pending = true;
        arrived.notify_one();
    });
    QElapsedTimer since;
    since.start();
    std::thread display([&] {
        std::unique_lock<std::mutex> lock(shown);
        while (!done) {
            arrived.wait_for(lock, std::chrono::milliseconds(TerminalText::kHoldMs / 2), [&] { return pending || done; });
            const bool got = pending;
            pending = false;
            lock.unlock();
            if (got)
                drain();
            else
                show(text.flushIfQuiet(QTime::currentTime()));
            if (m.durationMs > 0 && since.hasExpired(m.durationMs))
                engine.cancel();
            lock.lock();
        }
    });

    // Standard input on a thread of its own: a line, a key or a pipe's bytes to the port.
    ConsoleInput input(m.raw);
    if (input.interactive())
        writeLine(stderr, Tr::tr("按Ctrl+]退出"));
    std::thread reader([&] {
        while (!done && !channel.isOpen())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (!done) {
            QByteArray bytes = input.read(kInputPollMs);
            if (bytes.isEmpty()) {
                if (input.atEnd())
                    return; // the pipe is spent; the monitor goes on receiving
                continue;
            }
            int quit = bytes.indexOf(kCtrlRightBracket);
            if (m.raw && input.interactive() && (quit < 0 || bytes.indexOf(kCtrlC) < quit) && bytes.contains(kCtrlC))
                quit = bytes.indexOf(kCtrlC);
            if (quit >= 0)
                bytes.truncate(quit);
            if (input.interactive() && !m.raw && bytes.endsWith('\n'))
                bytes = bytes.left(bytes.size() - 1) + ending(m.eol);
            if (!bytes.isEmpty() && !channel.send(bytes))
                return;
            if (quit >= 0) {
                engine.cancel();
                return;
            }
        }
    });

    TerminalRequest request = makeTerminalRequest(o.port, m.baud, afterRun);
    if (!afterRun)
        request.exitSequence = o.exitSequence;
    JobResult result;
    session.run(WorkTerminal, request, result);
    {
        std::lock_guard<std::mutex> lock(shown);
        done = true;
        arrived.notify_one();
    }
    display.join();
    reader.join();
    channel.setOnReceived({});
    drain();
    show(text.flush(QTime::currentTime()));
    writeLine(stderr, result.message);
    return result.ok ? ExitDone : ExitFailed;
}
