#include "threads/SerialPortBaseThread.h"

SerialPortBaseThread::SerialPortBaseThread(QObject *owner, DeviceControler *controller)
    : QThread(owner), controller(controller)
{
    qRegisterMetaType<NotifyType>("NotifyType");
    const char *slot = "slotNotify(NotifyType,bool,QString)";
    if (owner && owner->metaObject()->indexOfSlot(slot) >= 0)
        connect(this, SIGNAL(sigNotify(NotifyType, bool, QString)), owner,
                SLOT(slotNotify(NotifyType, bool, QString)));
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
