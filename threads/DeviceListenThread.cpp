#include "threads/DeviceListenThread.h"
#include "base/Tr.h"

#include "base/Config.h"
#include "threads/DeviceControler.h"
#include "threads/SerialPortWorkThread.h"

#include <QElapsedTimer>
#include <QtDebug>

namespace {
const int kDefaultPeriodMs = 1000;
} // namespace

DeviceListenThread::DeviceListenThread(QObject *owner, DeviceControler *controller,
                                       SerialPortWorkThread *workThread)
    : SerialPortBaseThread(owner, controller), workThread(workThread)
{
}

QStringList DeviceListenThread::currentPortList()
{
    QMutexLocker lock(&portListMutex);
    return portList;
}

QStringList DeviceListenThread::rescan()
{
    QStringList lines;
    for (const PortEntry &port : portScanner.rescan())
        lines << port.name + QLatin1Char(' ') + port.description;
    return lines;
}

// Waits out the period while watching for a stop; false when one came.
bool DeviceListenThread::waitPeriod(int periodMs)
{
    // Timed from here so that a wake does not restart the period: woken 400 ms into 1000, the loop
    // sleeps the remaining 600.
    QElapsedTimer clock;
    clock.start();
    // requestStop wakes the sleep, so a stop is honoured at once.
    for (qint64 left = periodMs; left > 0 && !stopRequested; left = periodMs - clock.elapsed())
        sleepWhile([] { return true; }, (unsigned long)left);
    return !stopRequested;
}

void DeviceListenThread::run()
{
    {
        const QStringList first = rescan();
        QMutexLocker lock(&portListMutex);
        portList = first;
    }
    emit portsListed(true);

    int periodMs = kDefaultPeriodMs;
    if (!loadDevListenConfig(periodMs))
        periodMs = kDefaultPeriodMs;
    if (periodMs < 0)
        return;

    while (waitPeriod(periodMs)) {
        const QStringList ports = rescan();
        bool changed = false;
        {
            QMutexLocker lock(&portListMutex);
            if (ports != portList) {
                portList = ports;
                changed = true;
            }
        }
        if (changed)
            emit portsListed(false);

        if (controller->isConnected() && !workThread->isBusy()) {
            QString refusal;
            if (!workThread->setWorkType(WorkListenDevice, refusal))
                qDebug().noquote() << Tr::tr("发起设备监听失败： \"%1\"").arg(refusal);
        }
    }
}
