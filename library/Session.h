#pragma once

#include "base/Language.h"
#include "device/jobs/JobRequests.h"
#include "device/jobs/WorkTypes.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class Bootloader;
class ControlLines;
class Link;
class TerminalChannel;

// How a session's call ended, as values: the stable code of vmisp-cli's
// --json output ("" when it went well), what the failure met, the job's own
// text and what to do about it; `job` is everything the job found.
struct SessionResult {
    bool ok = false;
    QString code;
    QString kind;
    QString message;
    QString hint;
    JobResult job;
};

// One chip over one link. Each call blocks on the caller's thread until its
// job ends; several sessions run on several threads at once, each on its own
// port, without a QCoreApplication. A library session speaks its own
// language, and nothing of it goes to stdout, stderr or the process's Qt
// message handler: its lines and progress go to its callbacks, on the calling
// thread. A session of VMISP's own window or CLI speaks the program's
// language and leaves Qt's messages to the program.
class Session {
public:
    // One step of a job ("connect", "write", "verify", "read", "erase", "go",
    // "options"): its percentage, the bytes of its passes done and in all,
    // and the rate so far.
    struct Step {
        QString job;
        int percent = 0;
        qint64 done = 0;
        qint64 total = 0;
        qint64 bytesPerSecond = 0;
    };
    using Progress = std::function<void(const Step &step)>;
    enum class Level { Debug = 0, Info = 1, Warning = 2 };
    using Log = std::function<void(Level level, const QString &text)>;

    // Messages and hints in `language`, whatever the process speaks.
    explicit Session(Language language = systemLanguage());
    struct OfProgram {};
    // A session of this program's own front end.
    explicit Session(OfProgram);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void setProgress(Progress progress);
    void setLog(Log log);
    // Asked just before the first block that carries a download's serial
    // number goes out (a front end records what is about to reach the
    // board); false, with its reason, keeps that block and every later one back.
    void setBeforeSerial(std::function<bool(QString &)> gate);
    // The lines boot and exit sequences drive, when not the link's own.
    void setControlLines(ControlLines *lines);
    // Makes the links the session opens, when not the ones their parameters name.
    void setLinkMaker(std::function<std::unique_ptr<Link>(const ConnectParams &)> maker);

    // Opens the link and identifies the chip; an open session is closed
    // first. A failed open leaves nothing behind but the link settings of
    // the latest open that succeeded (the chip keeps that one's baud rate).
    SessionResult open(const ConnectRequest &request);
    void close();
    // The latest open succeeded and its chip has not left the bootloader to a terminal.
    bool isConnected() const;
    bool isOpen() const;
    ChipIdentity identity() const;
    QString model() const;
    const ConnectParams &connectParams() const;
    // The time one byte takes at the latest serial open's baud rate.
    int singleByteTimeout() const;
    // The commands of the open chip; null when none is open.
    Bootloader *bootloader() const;
    // Whether the chip still answers; one that does not is closed. True
    // without traffic when nothing is open or the chip runs its program.
    bool answers();
    // The latest call started the program: the chip no longer answers as a bootloader.
    bool programStarted() const;

    // An image from its file, as vmisp-cli write does: erase, write and, with
    // request.verify, the flash read back and compared.
    SessionResult write(const DownloadRequest &request);
    SessionResult verify(const DownloadRequest &request);
    SessionResult read(const ReadRequest &request);
    SessionResult read(quint32 start, quint32 size, QByteArray &data);
    SessionResult erase(const EraseRequest &request);
    SessionResult go(const GoRequest &request);
    SessionResult readOptionBytes();
    SessionResult writeOptionBytes(const OptionWriteRequest &records);
    // A serial terminal on the chip's port until cancel(): bytes go both ways
    // through terminalChannel(). It holds the port alone: the chip's
    // connection ends with it (after a Go its link goes on as the
    // terminal's), and the port is closed when it ends.
    SessionResult terminal(const TerminalRequest &request);
    TerminalChannel &terminalChannel();
    // One job by its kind and its request, as the front ends ask for them; a
    // disconnect closes. A kind that is no job of the chip's does nothing.
    SessionResult run(WorkType type, const JobRequest &request);

    // From any thread: the running call, or the next one if none runs, ends
    // at its next block with the code "interrupted", as Ctrl-C ends
    // vmisp-cli's. It holds until clearCancel().
    void cancel();
    void clearCancel();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
