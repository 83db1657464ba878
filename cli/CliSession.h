#pragma once

#include "device/jobs/JobRequests.h"
#include "threads/WorkTypes.h"

#include <QElapsedTimer>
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
    // Runs one job to its notification; false with the refusal or the job's
    // text in result.message.
    bool run(WorkType type, const JobRequest &request, JobResult &result);
    // Keeps the step messages and the progress bar off stderr.
    void setQuiet(bool on) { quiet = on; }
    // One JSON object per progress step on stderr, instead of the bar.
    void setProgressJson(bool on) { progressJson = on; }

public slots:
    void slotNotify(NotifyType type, bool flag, const QString &message);
    void slotMessage(bool flag, const QString &message);
    void slotUpdateProgress(int value);
    void slotProgressBytes(qint64 done, qint64 total);
    void slotJobResult(WorkType type, const JobResult &result);

private:
    void endProgressLine();

    DeviceControler *device;
    SerialPortWorkThread *workThread;
    QEventLoop *waiting = nullptr;
    JobResult lastResult;
    bool progressShown = false;
    bool terminal;
    bool quiet = false;
    bool progressJson = false;
    WorkType running = WorkNone;
    QElapsedTimer jobClock;
    qint64 lastDone = -1;
};
