#pragma once

#include "threads/WorkTypes.h"

#include <QObject>
#include <QString>

class DeviceControler;
class SerialPortWorkThread;
class QEventLoop;

// The command-line tool's stand-in for the window: it owns the controller and
// the work thread, requests jobs and waits for their notifications. Step
// messages go to stderr, with a progress bar when stderr is a terminal.
class CliSession : public QObject {
    Q_OBJECT
public:
    CliSession();
    ~CliSession() override;

    DeviceControler *controller() const { return device; }
    // Runs one job to its notification; false with the refusal or the job's text.
    bool run(WorkType type, QString &message);

public slots:
    void slotNotify(NotifyType type, bool flag, const QString &message);
    void slotMessage(bool flag, const QString &message);
    void slotUpdateProgress(int value);

private:
    void endProgressLine();

    DeviceControler *device;
    SerialPortWorkThread *workThread;
    QEventLoop *waiting = nullptr;
    bool lastResult = false;
    QString lastMessage;
    bool progressShown = false;
    bool terminal;
};
