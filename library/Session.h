#pragma once

#include "base/Language.h"
#include "device/jobs/JobRequests.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

// How a session's call ended, as values: the stable code of vmisp-cli's
// --json output ("" when it went well), what the failure met, the job's own
// text and what to do about it.
struct SessionResult {
    bool ok = false;
    QString code;
    QString kind;
    QString message;
    QString hint;
};

// One chip over one link, for a program of its own. Each call blocks on the
// caller's thread until its job ends; several sessions run on several
// threads at once, each on its own port, without a QCoreApplication. Nothing
// of a session goes to stdout, stderr or the process's Qt message handler:
// its lines and progress go to its callbacks, on the calling thread.
class Session {
public:
    // The job ("connect", "write", "verify", "read", "erase"), the bytes of
    // its passes done and in all, and the rate so far.
    using Progress = std::function<void(const QString &job, qint64 done, qint64 total, qint64 bytesPerSecond)>;
    enum class Level { Debug = 0, Info = 1, Warning = 2 };
    using Log = std::function<void(Level level, const QString &text)>;

    // Messages and hints in `language`, whatever the process speaks.
    explicit Session(Language language = systemLanguage());
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void setProgress(Progress progress);
    void setLog(Log log);

    // Opens the link and identifies the chip; an open session is closed first.
    SessionResult open(const ConnectRequest &request);
    void close();
    bool isOpen() const;
    ChipIdentity identity() const;
    QString model() const;

    // An image from its file, as vmisp-cli write does: erase, write and, with
    // request.verify, the flash read back and compared.
    SessionResult write(const DownloadRequest &request);
    SessionResult verify(const DownloadRequest &request);
    SessionResult read(quint32 start, quint32 size, QByteArray &data);
    SessionResult erase(const EraseRequest &request);
    SessionResult go(const GoRequest &request);
    SessionResult readOptionBytes(OptionWriteRequest &records);
    SessionResult writeOptionBytes(const OptionWriteRequest &records);

    // From any thread: the running call ends at its next block, with the code
    // "interrupted", as Ctrl-C ends vmisp-cli's.
    void cancel();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
