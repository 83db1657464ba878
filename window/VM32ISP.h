#pragma once

#include <QWidget>

namespace Ui {
class VM32ISPClass;
}
class DeviceControler;
class SerialPortWorkThread;
class DeviceListenThread;

// The working window: chip selector, work pages, connection panel and log pane.
class VM32ISP : public QWidget {
    Q_OBJECT
public:
    explicit VM32ISP(QWidget *parent = nullptr);
    ~VM32ISP() override;

    // Asked by the window shell before it closes; true lets the close go ahead.
    bool confirmClose();

    DeviceControler *deviceControler() const { return controller; }
    SerialPortWorkThread *workThreadObject() const { return workThread; }
    DeviceListenThread *listenThreadObject() const { return listenThread; }

private:
    Ui::VM32ISPClass *ui;
    DeviceControler *controller = nullptr;
    SerialPortWorkThread *workThread = nullptr;
    DeviceListenThread *listenThread = nullptr;
    bool optionBytesLoaded = false;
};
