#include "cli/CliSession.h"
#include "base/Processes.h"
#include "production/BoardLog.h"
#include "cli/StopSignal.h"

#include "device/jobs/DeviceControler.h"
#include "threads/SerialPortWorkThread.h"

#include <QEventLoop>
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
    connect(workThread, &SerialPortBaseThread::sigNotify, this, &CliSession::slotNotify);
    connect(workThread, &SerialPortWorkThread::sigJobResult, this, &CliSession::slotJobResult);
    workThread->start();
}

CliSession::~CliSession()
{
    workThread->requestStop();
    workThread->wait();
    endProgressLine();
}

bool CliSession::run(WorkType type, const JobRequest &request, JobResult &result)
{
    result = JobResult();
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
    BoardLog::instance().add(message);
    if (quiet)
        return;
    endProgressLine();
    writeLine(stderr, message);
}

void CliSession::slotUpdateProgress(int value)
{
    if (!terminal || quiet)
        return;
    const int filled = value * kBarWidth / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                 QByteArray(kBarWidth - filled, ' ').constData(), value);
    std::fflush(stderr);
    progressShown = true;
}

void CliSession::endProgressLine()
{
    if (progressShown)
        std::fprintf(stderr, "\n");
    progressShown = false;
}
