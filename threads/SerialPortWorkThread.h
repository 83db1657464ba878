#pragma once

#include "threads/SerialPortBaseThread.h"

#include <QString>

// Runs the device jobs one at a time. A job is requested with setWorkType,
// which first takes the controller's job claim; the thread gives it back when
// the job has ended.
class SerialPortWorkThread : public SerialPortBaseThread {
    Q_OBJECT
public:
    SerialPortWorkThread(QObject *owner, DeviceControler *controller);

    // Callable from any thread. False with the reason when the job is refused.
    bool setWorkType(WorkType type, QString &message);
    // The refusal setWorkType would give now, without taking the claim:
    // lets a front end speak before it asks the user anything.
    bool wouldAccept(WorkType type, QString &message) const;
    WorkType workType() const { return currentWork.load(); }

protected:
    void run() override;

private:
    void runJob(WorkType type, QString &message);

    std::atomic<WorkType> currentWork{WorkNone};
};
