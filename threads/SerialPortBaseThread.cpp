#include "threads/SerialPortBaseThread.h"

SerialPortBaseThread::SerialPortBaseThread(QObject *owner, DeviceControler *controller)
    : QThread(owner), controller(controller)
{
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
