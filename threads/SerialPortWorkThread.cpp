#include "threads/SerialPortWorkThread.h"

#include "device/DeviceControler.h"


namespace {

const int kClaimWaitMs = 300;
const unsigned long kIdleWakeMs = 1000;

QString busyText(WorkType running)
{
    switch (running) {
    case WorkConnect: return QStringLiteral("设备忙：正在连接设备，请稍后重试");
    case WorkDisconnect: return QStringLiteral("设备忙：正在断开连接，请稍后重试");
    case WorkDownload: return QStringLiteral("设备忙：正在下载文件，请稍后重试");
    case WorkReadMemory: return QStringLiteral("设备忙：正在读Memory，请稍后重试");
    case WorkLoadOptionBytes: return QStringLiteral("设备忙：正在加载可选字节配置，请稍后重试");
    case WorkWriteOptionBytes: return QStringLiteral("设备忙：正在配置可选字节，请稍后重试");
    case WorkEraseFlash: return QStringLiteral("设备忙：正在擦除Flash，请稍后重试");
    case WorkVerifyImage: return QStringLiteral("设备忙：正在校验，请稍后重试");
    case WorkListenDevice: return QStringLiteral("设备忙：正在监听设备，请稍后重试");
    default: return QStringLiteral("设备忙：未知工作类型");
    }
}

} // namespace

SerialPortWorkThread::SerialPortWorkThread(QObject *owner, DeviceControler *controller)
    : SerialPortBaseThread(owner, controller)
{
}

bool SerialPortWorkThread::setWorkType(WorkType type, QString &message)
{
    if (type != WorkConnect && !controller->connected) {
        message = QStringLiteral("设备未连接，请先连接设备");
        return false;
    }
    if (!controller->tryClaim(kClaimWaitMs)) {
        message = busyText(currentWork.load());
        return false;
    }
    currentWork = type;
    wakeUp(); // the idle loop sleeps until a job arrives
    return true;
}

bool SerialPortWorkThread::wouldAccept(WorkType type, QString &message) const
{
    if (type != WorkConnect && !controller->connected) {
        message = QStringLiteral("设备未连接，请先连接设备");
        return false;
    }
    const WorkType running = currentWork.load();
    if (running != WorkNone && running != WorkListenDevice) {
        message = busyText(running);
        return false;
    }
    return true;
}

void SerialPortWorkThread::run()
{
    QString message; // every job writes its result here
    for (;;) {
        if (stopRequested) {
            if (controller->connected)
                controller->disconnectDevice();
            return;
        }
        const WorkType type = currentWork.load();
        if (type == WorkNone) {
            // Woken by setWorkType or requestStop; the timeout is only a safety net.
            sleepWhile([this] { return currentWork.load() == WorkNone; }, kIdleWakeMs);
            continue;
        }
        runJob(type, message);
        // Cleared before the claim is released: the next claimant finds no job.
        currentWork = WorkNone;
        controller->endWork();
    }
}

void SerialPortWorkThread::runJob(WorkType type, QString &message)
{
    switch (type) {
    case WorkConnect: {
        const bool ok = controller->connectDevice(message);
        emit sigNotify(NotifyConnect, ok, message);
        break;
    }
    case WorkDisconnect:
        emit sigNotify(NotifyDisconnect, controller->disconnectDevice(), QStringLiteral("设备断开连接"));
        break;
    case WorkDownload: {
        const bool ok = controller->download(message);
        emit sigNotify(NotifyDownload, ok, message);
        break;
    }
    case WorkReadMemory: {
        const bool ok = controller->readMemoryRange(message);
        emit sigNotify(NotifyReadMemory, ok, message);
        break;
    }
    case WorkLoadOptionBytes: {
        const bool ok = controller->loadOptionBytes(message);
        emit sigNotify(NotifyLoadOptionBytes, ok, message);
        break;
    }
    case WorkWriteOptionBytes: {
        const bool ok = controller->saveOptionBytes(message);
        emit sigNotify(NotifyWriteOptionBytes, ok, message);
        break;
    }
    case WorkRunProgram: {
        const bool ok = controller->runProgram(message);
        emit sigNotify(NotifyRunProgram, ok, message);
        break;
    }
    case WorkEraseFlash: {
        const bool ok = controller->eraseRange(message);
        emit sigNotify(NotifyEraseFlash, ok, message);
        break;
    }
    case WorkVerifyImage: {
        const bool ok = controller->verifyImage(message);
        emit sigNotify(NotifyVerifyImage, ok, message);
        break;
    }
    case WorkListenDevice:
        if (!controller->checkDevice())
            emit sigNotify(NotifyDisconnect, controller->disconnectDevice(), QStringLiteral("设备断开连接"));
        break;
    default:
        break; // not a job: cleared without a word
    }
}
