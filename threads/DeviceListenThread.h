#pragma once

#include "threads/SerialPortBaseThread.h"

#include <QMutex>
#include <QStringList>

class SerialPortWorkThread;

// Rescans the serial ports and, while a chip is connected and idle, asks the
// work thread to check that it still answers.
class DeviceListenThread : public SerialPortBaseThread {
    Q_OBJECT
public:
    DeviceListenThread(QObject *owner, DeviceControler *controller, SerialPortWorkThread *workThread);

    QStringList currentPortList();
    // "<name> <description>" per port, virtual chips included.
    static QStringList scanSerialPorts();

protected:
    void run() override;

private:
    bool waitPeriod(int periodMs);
    static QStringList hardwarePorts();
    QStringList rescan();

    QMutex portListMutex;
    QStringList portList;
    SerialPortWorkThread *workThread;
    // Listen thread only: the last enumeration and the /dev names it was made for.
    QStringList knownHardwarePorts;
    QStringList deviceNames;
    bool scannedOnce = false;
};
