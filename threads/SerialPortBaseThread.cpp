/*
 * Lets a stop reach a sleeping thread: the flag is set before the wake, so a woken sleeper finds
 * it already true.
 */
#include "threads/SerialPortBaseThread.h"

SerialPortBaseThread::SerialPortBaseThread(QObject *owner, DeviceControler *controller)
    : QThread(owner), controller(controller)
{
    // Notifications cross to the owner's thread queued.
    qRegisterMetaType<NotifyType>("NotifyType");
}

void SerialPortBaseThread::requestStop()
{
    stopRequested = true;
    wakeUp();
}

void SerialPortBaseThread::wakeUp()
{
    QMutexLocker lock(&wakeMutex);
    wakeCondition.wakeAll();
}
