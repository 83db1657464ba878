#pragma once

#include "device/jobs/JobRequests.h"
#include "library/Session.h"
#include "device/jobs/WorkTypes.h"

#include <QElapsedTimer>
#include <QString>

// The command-line tool's session: each job runs on the calling thread and
// returns with its result. Step messages go to stderr, with a progress bar
// when stderr is a terminal; a stop signal ends the running job at its next block.
class CliSession {
public:
    CliSession();
    ~CliSession();
    CliSession(const CliSession &) = delete;
    CliSession &operator=(const CliSession &) = delete;

    Session &session() { return engine; }
    // Runs one job to its end; false with the job's text in result.message.
    bool run(WorkType type, const JobRequest &request, JobResult &result);
    // Keeps the step messages and the progress bar off stderr.
    void setQuiet(bool on) { quiet = on; }
    // One JSON object per progress step on stderr, instead of the bar.
    void setProgressJson(bool on) { progressJson = on; }

private:
    void message(const QString &line);
    void step(const Session::Step &step);
    void endProgressLine();

    Session engine{Session::OfProgram()};
    bool progressShown = false;
    bool terminal;
    bool quiet = false;
    bool progressJson = false;
    WorkType running = WorkNone;
    QElapsedTimer jobClock;
    qint64 lastDone = -1;
};
