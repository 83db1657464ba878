#pragma once

#include "threads/WorkTypes.h"

#include <QThread>
#include <atomic>

class DeviceControler;

// A worker thread of the front end: shares the controller and reports to the
// front end's slotNotify, queued onto the front end's thread.
class SerialPortBaseThread : public QThread {
    Q_OBJECT
public:
    SerialPortBaseThread(QObject *owner, DeviceControler *controller);
    void requestStop() { stopRequested = true; }

signals:
    void sigNotify(NotifyType type, bool flag, const QString &msg = QString());

protected:
    DeviceControler *controller;
    std::atomic<bool> stopRequested{false};
};
