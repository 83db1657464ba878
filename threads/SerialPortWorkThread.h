#pragma once

#include "device/jobs/JobRequests.h"
#include "threads/SerialPortBaseThread.h"

#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <functional>

// Runs the device jobs one at a time. A job is requested with setWorkType,
// which first takes the controller's job claim and then copies the request;
// the thread gives the claim back when the job has ended.
class SerialPortWorkThread : public SerialPortBaseThread {
    Q_OBJECT
public:
    SerialPortWorkThread(QObject *owner, DeviceControler *controller);

    // Callable from any thread. False with the reason when the job is refused.
    // The request is the job's own kind; jobs without input (disconnect,
    // option load) take none. A job asked for while a liveness probe runs
    // (which may wait seconds for a late answer) is not refused: it runs
    // right after the probe, which hands its claim on to it.
    // `done` is the request's one completion: it gets the job's result on the
    // thread of `context`, unless context has gone by then.
    using Completion = std::function<void(const JobResult &result)>;
    bool setWorkType(WorkType type, const JobRequest &request, QString &message, QObject *context = nullptr,
                     Completion done = {});
    bool setWorkType(WorkType type, QString &message, QObject *context = nullptr, Completion done = {})
    {
        return setWorkType(type, JobRequest(), message, context, std::move(done));
    }
    // The refusal setWorkType would give now, without taking the claim:
    // lets a front end speak before it asks the user anything.
    bool wouldAccept(WorkType type, QString &message) const;
    WorkType workType() const { return currentWork.load(); }
    // Blocks the caller until no job runs; every job ends, each of its steps
    // having a deadline.
    void waitUntilIdle() const;

    // The job claim: one token, taken by a requester in setWorkType and given
    // back when its job has ended. No two device operations ever overlap.
    bool tryClaim(int timeoutMs) { return claim.tryAcquire(1, timeoutMs); }
    void endWork() { claim.release(); }
    int claimTokens() const { return claim.available(); }
    // The claim cannot be taken within 100 ms.
    bool isBusy();

signals:
    // Every job's result as it ends, for whoever watches the thread.
    void jobDone(WorkType type, const JobResult &result);
    // The liveness probe found the connected chip gone: it is disconnected.
    void chipLost(const QString &message);

protected:
    void run() override;

private:
    void runJob(WorkType type);
    void finish(WorkType type, const JobResult &result);

    struct Requester {
        QObject *context = nullptr;
        Completion done;
    };

    std::atomic<WorkType> currentWork{WorkNone};
    QSemaphore claim{1};
    // The job waiting for a probe to end, and the lock under which the probe
    // either hands the claim on to it or gives it back.
    QMutex handOver;
    WorkType queuedWork = WorkNone;
    JobRequest queuedRequest;
    Requester queuedRequester;
    // Written by the requester while it holds the claim and no job runs;
    // read by the job it starts.
    JobRequest request;
    Requester requester;
};
