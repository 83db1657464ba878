/*
 * Runs one device job at a time on a worker thread and makes it look like a plain blocking call.
 * run() hands over the request and spins a local event loop; messages, progress and the result
 * arrive as signals while it turns, and the final notification ends it. Text, the progress bar and
 * JSON progress share stderr, so an open bar is closed with a line break before anything else is
 * written.
 */
#include "cli/CliSession.h"
#include "base/Processes.h"
#include "production/BoardLog.h"
#include "cli/StopSignal.h"

#include "device/jobs/DeviceControler.h"
#include "threads/SerialPortWorkThread.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>

namespace {
const int kBarWidth = 40;
// How soon a stop signal reaches a running job.
const int kStopPollMs = 50;
} // namespace

CliSession::CliSession() : terminal(stderrIsTerminal())
{
    device = new DeviceControler(this);
    workThread = new SerialPortWorkThread(this, device);
    connect(device, &DeviceControler::sigMessage, this, &CliSession::slotMessage);
    connect(device, &DeviceControler::sigUpdateProgress, this, &CliSession::slotUpdateProgress);
    connect(device, &DeviceControler::sigProgressBytes, this, &CliSession::slotProgressBytes);
    connect(workThread, &SerialPortBaseThread::sigNotify, this, &CliSession::slotNotify);
    connect(workThread, &SerialPortWorkThread::sigJobResult, this, &CliSession::slotJobResult);
    // Started last, when the signals are connected, so nothing the thread reports is missed.
    workThread->start();
}

CliSession::~CliSession()
{
    // The thread was given the device, so it must have ended before the session's objects are
    // destroyed.
    workThread->requestStop();
    workThread->wait();
    endProgressLine();
}

bool CliSession::run(WorkType type, const JobRequest &request, JobResult &result)
{
    result = JobResult();
    running = type;
    // Below any real count, so a first report of 0 bytes is still printed.
    lastDone = -1;
    jobClock.start();
    // A refused request returns here with its reason in result.message, without entering a loop
    // that nothing would end.
    if (!workThread->setWorkType(type, request, result.message))
        return false;
    QEventLoop loop;
    waiting = &loop;
    // A stop signal reaches the running job, which ends at its next block.
    QTimer stopWatch;
    connect(&stopWatch, &QTimer::timeout, this, [this] {
        if (stopSignalled())
            device->requestJobStop();
    });
    stopWatch.start(kStopPollMs);
    loop.exec();
    waiting = nullptr;
    result = lastResult;
    return result.ok;
}

// Comes just before the job's notification, queued the same way.
void CliSession::slotJobResult(WorkType, const JobResult &result)
{
    lastResult = result;
}

// The notification has the last word on ok and message; other details stay as slotJobResult stored
// them. A port list is no job's end and must not stop the loop.
void CliSession::slotNotify(NotifyType type, bool flag, const QString &message)
{
    if (type == NotifyPortList)
        return;
    lastResult.ok = flag;
    lastResult.message = message;
    endProgressLine();
    if (waiting)
        waiting->quit();
}

void CliSession::slotMessage(bool, const QString &message)
{
    // Logged before the quiet test, so quiet silences only stderr.
    BoardLog::instance().add(message);
    if (quiet)
        return;
    endProgressLine();
    writeLine(stderr, message);
}

void CliSession::slotUpdateProgress(int value)
{
    if (!terminal || quiet || progressJson)
        return;
    // Expects a percentage from 0 to 100: 50 fills 20 of the 40 places, and 33 fills 13, rounded
    // down. The carriage return redraws the same line.
    const int filled = value * kBarWidth / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                 QByteArray(kBarWidth - filled, ' ').constData(), value);
    std::fflush(stderr);
    progressShown = true;
}

namespace {

QString jobWord(WorkType type)
{
    switch (type) {
    case WorkDownload: return QStringLiteral("download");
    case WorkVerifyImage: return QStringLiteral("verify");
    case WorkReadMemory: return QStringLiteral("read");
    default: return QStringLiteral("job");
    }
}

} // namespace

// For a program that follows the job: whole lines, one object each, the
// last of a job that ends well with done equal to total.
void CliSession::slotProgressBytes(qint64 done, qint64 total)
{
    if (!progressJson || total <= 0 || done == lastDone)
        return;
    lastDone = done;
    // The rate is the average since the job began: 65536 bytes after 2 seconds give 32768.
    const double seconds = double(jobClock.nsecsElapsed()) / 1e9;
    const QJsonObject step{{"job", jobWord(running)},
                           {"done", double(done)},
                           {"total", double(total)},
                           {"bytesPerSecond", seconds > 0 ? qRound64(double(done) / seconds) : 0}};
    endProgressLine();
    writeUtf8(stderr, QJsonDocument(step).toJson(QJsonDocument::Compact).append('\n'));
}

// Does nothing when no bar is open, so callers need not check first.
void CliSession::endProgressLine()
{
    if (progressShown)
        std::fprintf(stderr, "\n");
    progressShown = false;
}
