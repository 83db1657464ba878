#pragma once

#include "device/jobs/WorkTypes.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

class DeviceControler;

// A worker thread of the front end: shares the controller; its signals reach
// the owner queued onto the owner's thread.
class SerialPortBaseThread : public QThread {
    Q_OBJECT
public:
    SerialPortBaseThread(QObject *owner, DeviceControler *controller);
    // Also wakes the thread from any wait, so that it ends at once.
    void requestStop();

protected:
    // Sleeps up to ms, or until woken or asked to stop; the idle threads sit
    // here instead of polling. `idle` is looked at under the wake lock, so a
    // wake between the look and the sleep is never lost.
    template <class Idle>
    void sleepWhile(Idle idle, unsigned long ms)
    {
        QMutexLocker lock(&wakeMutex);
        if (!stopRequested && idle())
            wakeCondition.wait(&wakeMutex, ms);
    }
    void wakeUp();

    DeviceControler *controller;
    std::atomic<bool> stopRequested{false};

private:
    QMutex wakeMutex;
    QWaitCondition wakeCondition;
};
