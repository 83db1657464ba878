#pragma once

#include "device/link/PortScanner.h"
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

    // "<name> <description>" per port, those of the scanner's extra sources included.
    QStringList currentPortList();
    // The owner hands it extra sources before the thread starts.
    PortScanner &scanner() { return portScanner; }

signals:
    // The list has been read: first, the first scan's; else it changed.
    void portsListed(bool first);

protected:
    void run() override;

private:
    bool waitPeriod(int periodMs);
    QStringList rescan();

    QMutex portListMutex;
    QStringList portList;
    SerialPortWorkThread *workThread;
    PortScanner portScanner; // listen thread only, once started
};
