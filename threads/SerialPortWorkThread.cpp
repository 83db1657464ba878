#include "threads/SerialPortWorkThread.h"
#include "base/Tr.h"

#include "threads/DeviceControler.h"

#include <QThread>
#include <utility>


namespace {

const int kClaimWaitMs = 300;
const int kBusyProbeMs = 100;
const unsigned long kIdleWakeMs = 1000;

QString busyText(WorkType running)
{
    switch (running) {
    case WorkConnect: return Tr::tr("设备忙：正在连接设备，请稍后重试");
    case WorkDisconnect: return Tr::tr("设备忙：正在断开连接，请稍后重试");
    case WorkDownload: return Tr::tr("设备忙：正在下载文件，请稍后重试");
    case WorkReadMemory: return Tr::tr("设备忙：正在读Memory，请稍后重试");
    case WorkLoadOptionBytes: return Tr::tr("设备忙：正在加载可选字节配置，请稍后重试");
    case WorkWriteOptionBytes: return Tr::tr("设备忙：正在配置可选字节，请稍后重试");
    case WorkEraseFlash: return Tr::tr("设备忙：正在擦除Flash，请稍后重试");
    case WorkVerifyImage: return Tr::tr("设备忙：正在校验，请稍后重试");
    case WorkListenDevice: return Tr::tr("设备忙：正在监听设备，请稍后重试");
    case WorkRunProgram: return Tr::tr("设备忙：正在启动程序，请稍后重试");
    case WorkTerminal: return Tr::tr("设备忙：串口终端已打开，请先关闭");
    // Also reached with WorkNone: the claim can be held while currentWork is not yet set or is
    // already cleared.
    default: return Tr::tr("设备忙：未知工作类型");
    }
}

// The request kind each job takes.
bool requestFits(WorkType type, const JobRequest &request)
{
    // This match is what lets runJob call std::get without an exception. Jobs under default must
    // carry no input, so a request of any other kind is refused for them.
    switch (type) {
    case WorkConnect: return std::holds_alternative<ConnectRequest>(request);
    case WorkDownload:
    case WorkVerifyImage: return std::holds_alternative<DownloadRequest>(request);
    case WorkReadMemory: return std::holds_alternative<ReadRequest>(request);
    case WorkEraseFlash: return std::holds_alternative<EraseRequest>(request);
    case WorkRunProgram: return std::holds_alternative<GoRequest>(request);
    case WorkWriteOptionBytes: return std::holds_alternative<OptionWriteRequest>(request);
    case WorkTerminal: return std::holds_alternative<TerminalRequest>(request);
    default: return std::holds_alternative<std::monostate>(request);
    }
}

} // namespace

SerialPortWorkThread::SerialPortWorkThread(QObject *owner, DeviceControler *controller)
    : SerialPortBaseThread(owner, controller)
{
    qRegisterMetaType<JobResult>("JobResult");
    qRegisterMetaType<WorkType>("WorkType");
}

bool SerialPortWorkThread::setWorkType(WorkType type, const JobRequest &jobRequest, QString &message, QObject *context,
                                       Completion done)
{
    if (type != WorkConnect && type != WorkTerminal && !controller->isConnected()) {
        message = Tr::tr("设备未连接，请先连接设备");
        return false;
    }
    // A request of another kind is the caller's mistake: nothing runs.
    if (!requestFits(type, jobRequest)) {
        message = Tr::tr("内部错误：请求与工作类型不符");
        return false;
    }
    if (!tryClaim(kClaimWaitMs)) {
        QMutexLocker lock(&handOver);
        if (type != WorkListenDevice && currentWork.load() == WorkListenDevice && queuedWork == WorkNone) {
            queuedRequest = jobRequest;
            queuedRequester = {context, std::move(done)};
            queuedWork = type;
            return true;
        }
        // The claim may have come free while the lock was awaited.
        if (!claim.tryAcquire(1)) {
            message = busyText(queuedWork != WorkNone ? queuedWork : currentWork.load());
            return false;
        }
    }
    request = jobRequest; // a copy: later changes of the requester's never reach the job
    requester = {context, std::move(done)};
    controller->clearJobStop(); // a stop asked of an earlier job does not reach this one
    currentWork = type;
    wakeUp(); // the idle loop sleeps until a job arrives
    return true;
}

void SerialPortWorkThread::waitUntilIdle() const
{
    // WorkNone appears just before the token is released, so a request made right after this
    // returns may still wait briefly in tryClaim. Called from within a job, this would never
    // return, as the job itself keeps currentWork set.
    while (workType() != WorkNone)
        QThread::msleep(1);
}

bool SerialPortWorkThread::isBusy()
{
    // Takes the token for a moment to learn whether it is free, so the answer can be outdated once
    // it is returned. A job that ends within the 100 ms counts as not busy.
    if (!claim.tryAcquire(1, kBusyProbeMs))
        return true;
    claim.release();
    return false;
}

bool SerialPortWorkThread::wouldAccept(WorkType type, QString &message) const
{
    if (type != WorkConnect && type != WorkTerminal && !controller->isConnected()) {
        message = Tr::tr("设备未连接，请先连接设备");
        return false;
    }
    const WorkType running = currentWork.load();
    // A running device check is no refusal here, because setWorkType waits for the claim; a check
    // that outlasts that wait still makes setWorkType refuse.
    if (running != WorkNone && running != WorkListenDevice) {
        message = busyText(running);
        return false;
    }
    return true;
}

void SerialPortWorkThread::run()
{
    for (;;) {
        if (stopRequested) {
            if (controller->isConnected())
                controller->disconnectDevice();
            return;
        }
        const WorkType type = currentWork.load();
        if (type == WorkNone) {
            // Woken by setWorkType or requestStop; the timeout is only a safety net.
            sleepWhile([this] { return currentWork.load() == WorkNone; }, kIdleWakeMs);
            continue;
        }
        runJob(type);
        QMutexLocker lock(&handOver);
        if (queuedWork != WorkNone) {
            // The job that waited for this probe runs next, on the same claim.
            request = queuedRequest;
            queuedRequest = JobRequest();
            requester = std::exchange(queuedRequester, Requester());
            controller->clearJobStop();
            currentWork = queuedWork;
            queuedWork = WorkNone;
            continue;
        }
        // Cleared before the claim is released: the next claimant finds no job.
        currentWork = WorkNone;
        endWork();
    }
}

void SerialPortWorkThread::finish(WorkType type, const JobResult &result)
{
    const Requester told = std::exchange(requester, Requester());
    if (told.context && told.done)
        QMetaObject::invokeMethod(told.context, [done = told.done, result] { done(result); }, Qt::QueuedConnection);
    emit jobDone(type, result);
}

void SerialPortWorkThread::runJob(WorkType type)
{
    switch (type) {
    case WorkConnect:
    case WorkDisconnect:
    case WorkDownload:
    case WorkReadMemory:
    case WorkLoadOptionBytes:
    case WorkWriteOptionBytes:
    case WorkRunProgram:
    case WorkEraseFlash:
    case WorkVerifyImage:
    case WorkTerminal:
        return finish(type, controller->run(type, request));
    case WorkListenDevice:
        requester = Requester();
        if (!controller->checkDevice())
            emit chipLost(Tr::tr("设备断开连接"));
        return;
    default:
        requester = Requester();
        return; // not a job: cleared without a word
    }
}
