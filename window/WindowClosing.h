#pragma once

#include <QObject>
#include <functional>

class DeviceControler;
class LogPane;
class SerialPortWorkThread;
class StationPanel;
class QWidget;

// How the window ends. Every way of closing asks here first through the
// shell: while a job runs the user is asked; a yes stops the job at its next
// block boundary, says in red what the chip now holds, disconnects and closes.
class WindowClosing : public QObject {
    Q_OBJECT
public:
    struct Parts {
        SerialPortWorkThread *work;
        DeviceControler *controller;
        StationPanel *station;
        LogPane *log;
    };
    // `disconnect` asks the worker for the window's own disconnect; false
    // with the refusal.
    WindowClosing(const Parts &parts, std::function<bool(QString &)> disconnect, QWidget *window);

    // True lets the close go ahead.
    bool confirm();
    // The window system destroyed the window without a close: nobody can be
    // asked, so what runs stops and the chip is let go.
    void destroyedFromOutside();
    bool closing() const { return windingDown; }

    // A job of the user's (not the liveness check) or the station is running.
    bool jobRunning() const;
    // Stops what runs at its next block boundary and waits for it to end;
    // its completion is handled before this returns.
    void stopRunningJob();

private:
    void windDown();

    Parts parts;
    std::function<bool(QString &)> disconnect;
    QWidget *window;
    bool windingDown = false;
};
