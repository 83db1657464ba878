/*
 * Runs jobs on one chip over one link as blocking calls. A job takes the session's mutex, marks
 * the session as the one its thread is in, starts the job clock and hands the device code the
 * callbacks built by hooks(). Its result goes through finish(), which turns a failure into a code,
 * kind and hint. The process-wide Qt message handler and translator look at the thread's mark, so
 * log lines and language follow the session at work. Chip jobs need an earlier open(), and a
 * terminal that has run needs a new one after it. cancel() reaches a running job through an atomic
 * flag.
 */
#include "library/Session.h"

#include "base/Tr.h"
#include "device/jobs/Jobs.h"
#include "device/jobs/TerminalChannel.h"
#include "device/link/ControlLines.h"
#include "device/link/Link.h"
#include "device/link/LinkKinds.h"
#include "device/protocol/Bootloader.h"
#include "frontend/Diagnosis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageLogContext>
#include <QTranslator>
#include <atomic>
#include <cstdio>
#include <mutex>

// Outside any namespace, as Qt's resource initialiser must be.
static void loadTranslationResources()
{
    // When the resources sit in a static library, nothing registers them unless this runs, and the
    // ":/translations" path would not be found.
    Q_INIT_RESOURCE(translations);
}

// The state behind a Session. The mutex covers a whole call, callbacks included, and is not
// recursive: a callback must not call a locking method of its own session, and a method here that
// holds it uses closeChip() rather than close().
struct Session::Impl {
    std::mutex calls; // one call of a session at a time
    bool ofProgram = false;
    std::unique_ptr<Bootloader> chip;
    ConnectRequest lastRequest; // of the latest open, for the diagnosis of its failure
    ConnectParams params;       // of the latest open that succeeded
    ChipIdentity chipIdentity;
    QString model;
    // Atomic because isConnected() reads it without the mutex, possibly while a job runs on
    // another thread.
    std::atomic<bool> connected{false};
    // In milliseconds; holds 100 until a serial open succeeds, and a USB open leaves it as it was.
    int byteTimeout = 100;
    std::atomic<bool> stop{false};
    Language language = Language::Chinese;
    Progress progress;
    Log log;
    std::function<bool(QString &)> beforeSerial;
    // Not owned: whoever sets it keeps it alive for as long as the session may use it.
    ControlLines *lineOverride = nullptr;
    std::function<std::unique_ptr<Link>(const ConnectParams &)> linkMaker;
    TerminalChannel terminal;
    QString job;
    QElapsedTimer jobClock;

    JobHooks hooks();
    void closeChip();
    SessionResult finish(WorkType type, const JobResult &result, const ReadRequest &read = ReadRequest());
};

namespace {

// The session whose call this thread is in: Qt's messages of the device
// code (frames at debug level, a port's low-latency note) go to its log
// instead of the process's handler.
thread_local Session::Impl *g_running = nullptr;
QtMessageHandler g_previousHandler = nullptr;

// Installed for the whole process, so it runs on whichever thread logs; the thread-local mark
// tells whether the message belongs to a library session.
void routeMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    Session::Impl *session = g_running;
    if (session && !session->ofProgram) {
        if (session->log) {
            // Critical and fatal messages have no level of their own here and arrive as Warning.
            const Session::Level level = type == QtDebugMsg ? Session::Level::Debug
                                         : type == QtInfoMsg ? Session::Level::Info
                                                             : Session::Level::Warning;
            session->log(level, text);
        }
        // Returns even when no log is set: the text is dropped rather than let through to the
        // program's handler or stderr.
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// Each session speaks its own language: inside a session's call this
// translator answers in it; elsewhere it stays silent and the program's own
// translators answer.
class SessionTranslator : public QTranslator {
public:
    SessionTranslator()
    {
        loadTranslationResources();
        english.load(QStringLiteral(":/translations/vmisp_en.qm"));
    }
    // Nothing is loaded into the base class, which would therefore report itself empty; the texts
    // come from translate() instead.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *disambiguation, int n) const override
    {
        const Session::Impl *session = g_running;
        // A null string tells Qt that this translator has no answer, so it asks the ones installed
        // earlier.
        if (!session || session->ofProgram)
            return QString();
        if (session->language == Language::English)
            return english.translate(context, source, disambiguation, n);
        // The source text itself is the answer. Returning null here would let the program's own
        // translator put its language into a Chinese session.
        return QString::fromUtf8(source); // the texts are written in Chinese
    }

private:
    QTranslator english;
};

// What every session needs once in the process: the routing of Qt's
// messages, and an application object for the translators when the
// program has none of its own (a C or Python program).
void setUpOnce()
{
    static std::once_flag once;
    // Sessions may be created on several threads at once; the later ones wait here until the first
    // has finished the set-up.
    std::call_once(once, [] {
        g_previousHandler = qInstallMessageHandler(routeMessage);
        if (!QCoreApplication::instance()) {
            // Static because QCoreApplication keeps a reference to argc and uses argv for as long
            // as it lives.
            static int argc = 1;
            static char name[] = "vmisp";
            static char *argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        // Comes after the application object, without which Qt cannot install a translator. The
        // latest one installed is asked first, so this one answers ahead of the program's.
        QCoreApplication::installTranslator(new SessionTranslator);
    });
}

// The call's session for the thread, for as long as the call runs.
class Running {
public:
    // Keeps the mark it replaces instead of assuming null: if a callback of one session calls
    // another session, the outer one is back in force when the inner call returns.
    explicit Running(Session::Impl *session) : before(g_running) { g_running = session; }
    ~Running() { g_running = before; }

private:
    Session::Impl *before;
};

// The strings are part of the library's interface (vmisp_last_kind hands out names such as
// "no_reply"), so renaming one breaks callers that compare them.
QString kindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::None: return QString();
    case FailureKind::Refused: return QStringLiteral("refused");
    case FailureKind::NoReply: return QStringLiteral("no_reply");
    case FailureKind::ShortReply: return QStringLiteral("short_reply");
    case FailureKind::LateReply: return QStringLiteral("late_reply");
    case FailureKind::LostLink: return QStringLiteral("lost_link");
    case FailureKind::OutOfStep: return QStringLiteral("out_of_step");
    case FailureKind::PortOpen: return QStringLiteral("port_open");
    case FailureKind::ControlLines: return QStringLiteral("control_lines");
    case FailureKind::NoSync: return QStringLiteral("no_sync");
    case FailureKind::File: return QStringLiteral("file");
    case FailureKind::Verify: return QStringLiteral("verify");
    case FailureKind::OptionReadback: return QStringLiteral("option_readback");
    case FailureKind::GoUnanswered: return QStringLiteral("go_unanswered");
    }
    return QString();
}

} // namespace

// The callbacks capture this Impl and the stop flag goes by address, so the hooks must not outlive
// the session. The gate and the link maker are copied as they stand when the job starts.
JobHooks Session::Impl::hooks()
{
    JobHooks h;
    h.say = [this](const QString &line) {
        if (log)
            log(Level::Info, line);
    };
    h.progress = [this](int percent, qint64 done, qint64 total) {
        if (!progress)
            return;
        const qint64 ns = jobClock.nsecsElapsed();
        // The rate is the average since the job began, not the current speed: 4096 bytes after
        // 500,000,000 ns give 4096 * 1e9 / 5e8 = 8192 bytes per second. A clock still at 0 ns
        // gives 0 instead of a division by zero.
        progress(Step{job, percent, done, total, ns > 0 ? qint64(double(done) * 1e9 / double(ns)) : 0});
    };
    h.stop = &stop;
    h.lines = lineOverride;
    h.beforeSerial = beforeSerial;
    h.makeLink = linkMaker;
    return h;
}

// Expects the caller to hold the mutex. Settling needs the link, so it comes before the close. The
// chip object itself stays, and a repeated call is allowed.
void Session::Impl::closeChip()
{
    if (chip) {
        // A chip left inside a failed command is not let go that way.
        chip->settle();
        chip->link().close();
    }
    connected = false;
}

// Success is tested first, so a job that completed although cancel() came late still counts as
// done, with no code. A cancelled failure keeps its kind but gets no diagnosis or hint, since the
// stop explains it.
SessionResult Session::Impl::finish(WorkType type, const JobResult &result, const ReadRequest &read)
{
    SessionResult out;
    out.ok = result.ok;
    out.message = result.message;
    out.job = result;
    if (result.ok)
        return out;
    out.kind = kindName(result.kind);
    if (stop.load()) {
        out.code = QStringLiteral("interrupted");
        return out;
    }
    // The diagnosis weighs the failure against what was asked for: the latest connect request, the
    // range of a read and the flash size the chip reported.
    const Failure failure = failureOf(type, result, lastRequest, read, chipIdentity.flashSize);
    const Diagnosis diagnosis = diagnose(failure, accessOf(failure));
    out.code = diagnosis.code;
    out.hint = diagnosis.hint;
    return out;
}

Session::Session(Language language) : d(std::make_unique<Impl>())
{
    d->language = language;
    setUpOnce();
}

Session::Session(OfProgram) : d(std::make_unique<Impl>())
{
    // Makes the message handler and the translator pass this session over, so its language field
    // has no effect.
    d->ofProgram = true;
    setUpOnce();
}

Session::~Session()
{
    close();
}

void Session::setProgress(Progress progress)
{
    // Waits for a running call to end, so a job never sees its callback replaced halfway; the
    // other setters do the same.
    std::lock_guard<std::mutex> lock(d->calls);
    d->progress = std::move(progress);
}

void Session::setLog(Log log)
{
    std::lock_guard<std::mutex> lock(d->calls);
    d->log = std::move(log);
}

void Session::setBeforeSerial(std::function<bool(QString &)> gate)
{
    std::lock_guard<std::mutex> lock(d->calls);
    d->beforeSerial = std::move(gate);
}

void Session::setControlLines(ControlLines *lines)
{
    std::lock_guard<std::mutex> lock(d->calls);
    d->lineOverride = lines;
}

void Session::setLinkMaker(std::function<std::unique_ptr<Link>(const ConnectParams &)> maker)
{
    std::lock_guard<std::mutex> lock(d->calls);
    d->linkMaker = std::move(maker);
}

void Session::cancel()
{
    // Takes no lock on purpose: the running call holds the mutex until its job ends, so waiting
    // for it would make cancelling pointless.
    d->stop = true;
}

void Session::clearCancel()
{
    // No call resets the flag by itself, so after a cancel this must come before the next job that
    // is meant to run through.
    d->stop = false;
}

bool Session::isConnected() const
{
    return d->connected;
}

bool Session::isOpen() const
{
    // Asks the link as well, because closeChip() closes the link but keeps the chip object.
    return d->chip && d->chip->link().isOpen();
}

ChipIdentity Session::identity() const
{
    return d->chipIdentity;
}

QString Session::model() const
{
    return d->model;
}

const ConnectParams &Session::connectParams() const
{
    // A reference into the session: the next successful open changes what it shows, so copy it to
    // keep the values.
    return d->params;
}

int Session::singleByteTimeout() const
{
    return d->byteTimeout;
}

Bootloader *Session::bootloader() const
{
    // The session keeps ownership. A terminal that has run destroys the object, so don't hold the
    // pointer across calls.
    return d->chip.get();
}

TerminalChannel &Session::terminalChannel()
{
    return d->terminal;
}

bool Session::programStarted() const
{
    return d->chip && d->chip->programStarted();
}

bool Session::answers()
{
    std::lock_guard<std::mutex> lock(d->calls);
    Running running(d.get());
    if (!d->connected || programStarted())
        return true;
    if (d->chip && d->chip->answers())
        return true;
    // This also clears connected, so a second call after a false returns true without traffic: the
    // loss is reported once.
    d->closeChip();
    return false;
}

void Session::close()
{
    std::lock_guard<std::mutex> lock(d->calls);
    Running running(d.get());
    d->closeChip();
}

SessionResult Session::open(const ConnectRequest &request)
{
    std::lock_guard<std::mutex> lock(d->calls);
    Running running(d.get());
    // The port of an earlier open is let go before it is opened again.
    d->closeChip();
    // Cleared before the attempt, so a failed open cannot show the previous chip's identity or
    // model.
    d->chipIdentity = ChipIdentity();
    d->model.clear();
    d->job = QStringLiteral("connect");
    d->jobClock.start();
    // Stored before connecting because finish() needs it when the attempt fails; params, in
    // contrast, changes only on success.
    d->lastRequest = request;
    JobHooks hooks = d->hooks();
    if (request.quiet) {
        // A quiet connect still logs its lines, but at debug level.
        hooks.say = [this](const QString &line) {
            if (d->log)
                d->log(Level::Debug, line);
        };
    }
    const JobResult result = connectChip(request, hooks, d->chip);
    if (result.ok) {
        d->params = request.link;
        d->chipIdentity = result.identity;
        d->model = request.model;
        // A USB link has no baud rate to work a byte time out from.
        if (d->params.link != LinkKind::Usb)
            d->byteTimeout = singleByteTimeoutMs(d->params.baudRate);
        d->connected = true;
    }
    return d->finish(WorkConnect, result);
}

namespace {

// The common frame of the chip jobs: lock, mark, name, clock, run, finish. The job name is what
// progress steps carry, and read matters only to the diagnosis of a failed read.
template <class Job>
SessionResult onChip(Session::Impl &d, WorkType type, const char *job, Job run, const ReadRequest &read = ReadRequest())
{
    std::lock_guard<std::mutex> lock(d.calls);
    Running running(&d);
    d.job = QLatin1String(job);
    d.jobClock.start();
    JobResult result;
    // Without an earlier open there is nothing to run on; the message still goes through finish()
    // to get its code.
    if (!d.chip)
        result.message = Tr::tr("设备未连接，请先连接设备");
    else
        result = run(*d.chip, d.hooks());
    return d.finish(type, result, read);
}

} // namespace

SessionResult Session::write(const DownloadRequest &request)
{
    return onChip(*d, WorkDownload, "write",
                  [&](Bootloader &chip, const JobHooks &h) { return downloadImage(chip, request, h); });
}

SessionResult Session::verify(const DownloadRequest &request)
{
    return onChip(*d, WorkVerifyImage, "verify",
                  [&](Bootloader &chip, const JobHooks &h) { return verifyImage(chip, request, h); });
}

SessionResult Session::read(const ReadRequest &request)
{
    // The request goes in twice: the lambda reads with it, and finish() gets it for the diagnosis.
    return onChip(
        *d, WorkReadMemory, "read", [&](Bootloader &chip, const JobHooks &h) { return readRange(chip, request, h); },
        request);
}

SessionResult Session::read(quint32 start, quint32 size, QByteArray &data)
{
    ReadRequest request;
    request.start = start;
    request.size = size;
    SessionResult result = read(request);
    // Assigned on failure too, so the caller's earlier contents are replaced either way; check ok
    // before using the data.
    data = result.job.data;
    return result;
}

SessionResult Session::erase(const EraseRequest &request)
{
    return onChip(*d, WorkEraseFlash, "erase",
                  [&](Bootloader &chip, const JobHooks &h) { return eraseRange(chip, request, h); });
}

SessionResult Session::go(const GoRequest &request)
{
    return onChip(*d, WorkRunProgram, "go",
                  [&](Bootloader &chip, const JobHooks &h) { return runProgram(chip, request, h); });
}

SessionResult Session::readOptionBytes()
{
    return onChip(*d, WorkLoadOptionBytes, "options",
                  [&](Bootloader &chip, const JobHooks &h) { return loadOptionBytes(chip, h); });
}

SessionResult Session::writeOptionBytes(const OptionWriteRequest &records)
{
    return onChip(*d, WorkWriteOptionBytes, "options", [&](Bootloader &chip, const JobHooks &h) {
        // Also hands over the link settings of the latest successful open.
        return saveOptionBytes(chip, records, d->params, h);
    });
}

// Uses one of two links: the chip's own, still open after a Go, or a fresh one on the requested
// port. The mutex is held until the terminal ends, so another thread can use only the calls that
// take no lock, such as cancel() and terminalChannel().
SessionResult Session::terminal(const TerminalRequest &request)
{
    std::lock_guard<std::mutex> lock(d->calls);
    Running running(d.get());
    d->job = QStringLiteral("terminal");
    d->jobClock.start();
    JobResult result;
    std::unique_ptr<Link> fresh;
    Link *link = nullptr;
    QString error;
    // Refused before anything is closed, so an existing connection survives the request.
    if (request.line.link == LinkKind::Usb) {
        result.message = Tr::tr("USB连接没有串口终端");
        return d->finish(WorkTerminal, result);
    }
    // The open link is kept only for the same port after a run; closing and reopening it could
    // lose what the program sends first.
    if (request.afterRun && d->chip && d->chip->link().isOpen() && d->params.portName == request.line.portName) {
        link = &d->chip->link();
        if (!link->setLine(request.line, error)) {
            result.message = Tr::tr("串口终端打开失败：") + error;
            link->close();
            return d->finish(WorkTerminal, result);
        }
    } else {
        // Lets go of the chip's port first, as the fresh link may need that very port.
        d->closeChip();
        fresh = d->linkMaker ? d->linkMaker(request.line) : makeLink(request.line);
        if (!fresh->open(request.line, result.message))
            return d->finish(WorkTerminal, result);
        link = fresh.get();
        ControlLines *lines = d->lineOverride ? d->lineOverride : link->controlLines();
        QString failedLine;
        // An empty exit sequence needs no control lines, so a link without them passes. With a
        // sequence, missing lines or a line that cannot be set end the terminal before it starts.
        if (!request.exitSequence.isEmpty() && (!lines || !runLineSequence(request.exitSequence, *lines, failedLine))) {
            result.message = Tr::tr("串口终端打开失败：此串口不能设置%1").arg(lines ? failedLine : QStringLiteral("DTR/RTS"));
            link->close();
            return d->finish(WorkTerminal, result);
        }
    }
    d->connected = false; // the bootloader has left the port to the terminal
    d->terminal.open();
    if (!fresh && d->chip) {
        // Output of the program that the chip object already took off the link is put into the
        // channel ahead of what runTerminal() receives, which keeps the bytes in order.
        const QByteArray first = d->chip->takeProgramOutput();
        if (!first.isEmpty())
            d->terminal.putReceived(first);
    }
    if (d->log)
        d->log(Level::Info, Tr::tr("串口终端已打开：%1，%2波特").arg(request.line.portName).arg(request.line.baudRate));
    result = runTerminal(*link, d->terminal, d->hooks());
    d->terminal.close();
    // Must precede the reset below: after a Go the link belongs to the chip object, and the
    // pointer dangles once that is gone.
    link->close();
    d->chip.reset();
    d->chipIdentity = ChipIdentity();
    d->model.clear();
    return d->finish(WorkTerminal, result);
}

// Takes no lock itself, since the methods it calls do. The request must hold the type that belongs
// to the kind; std::get throws std::bad_variant_access otherwise.
SessionResult Session::run(WorkType type, const JobRequest &request)
{
    switch (type) {
    case WorkConnect: return open(std::get<ConnectRequest>(request));
    case WorkDisconnect: {
        close();
        SessionResult closed;
        // close() returns nothing, so the result is filled in here, in the outer fields and the
        // job's alike, and a disconnect reports success even when nothing was open.
        closed.ok = closed.job.ok = true;
        closed.message = closed.job.message = Tr::tr("设备断开连接");
        return closed;
    }
    case WorkDownload: return write(std::get<DownloadRequest>(request));
    case WorkVerifyImage: return verify(std::get<DownloadRequest>(request));
    case WorkReadMemory: return read(std::get<ReadRequest>(request));
    case WorkEraseFlash: return erase(std::get<EraseRequest>(request));
    case WorkRunProgram: return go(std::get<GoRequest>(request));
    case WorkLoadOptionBytes: return readOptionBytes();
    case WorkWriteOptionBytes: return writeOptionBytes(std::get<OptionWriteRequest>(request));
    case WorkTerminal: return terminal(std::get<TerminalRequest>(request));
    // The untouched result has ok false and an empty code, which tells an unknown kind from a
    // diagnosed failure.
    default: return SessionResult();
    }
}
