#include "threads/DeviceListenThread.h"

#include "app/Config.h"
#include "device/DeviceControler.h"
#include "sim/VirtualPortRegistry.h"
#include "threads/SerialPortWorkThread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSerialPortInfo>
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

QStringList DeviceListenThread::scanSerialPorts()
{
    return hardwarePorts() + VirtualPortRegistry::entries();
}

QStringList DeviceListenThread::hardwarePorts()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.portName() + QLatin1Char(' ') + info.description();
    return ports;
}

// A full port enumeration costs milliseconds of CPU; a serial adapter that
// comes or goes also adds or removes its node in /dev, so the enumeration is
// repeated only when the names there change. Virtual chips are looked up
// every time; that is cheap.
QStringList DeviceListenThread::rescan()
{
    const QDir devices(QStringLiteral("/dev"));
    const QStringList names = devices.exists()
                                  ? devices.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                  : QStringList();
    if (!scannedOnce || names.isEmpty() || names != deviceNames) {
        knownHardwarePorts = hardwarePorts();
        deviceNames = names;
        scannedOnce = true;
    }
    return knownHardwarePorts + VirtualPortRegistry::entries();
}

// Waits out the period while watching for a stop; false when one came.
bool DeviceListenThread::waitPeriod(int periodMs)
{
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
    emit sigNotify(NotifyPortList, true, QString());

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
            emit sigNotify(NotifyPortList, false, QString());

        if (controller->connected && !controller->isBusy()) {
            QString refusal;
            if (!workThread->setWorkType(WorkListenDevice, refusal))
                qDebug() << "发起设备监听失败：" << refusal;
        }
    }
}
