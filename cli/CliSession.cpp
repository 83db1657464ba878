/*
 * Runs device jobs one at a time on the calling thread and turns what the library session reports
 * into stderr output. The constructor routes log lines and progress steps to message() and step(),
 * while run() pairs the blocking engine call with a watcher thread that passes a stop signal on as
 * a cancel. Bar and text share progressShown, so an open bar gets its newline before a message, a
 * JSON line or the end of the job.
 */
#include "cli/CliSession.h"
#include "base/Processes.h"
#include "base/Tr.h"
#include "cli/StopSignal.h"
#include "production/BoardLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {
const int kBarWidth = 40;
// How soon a stop signal reaches a running job.
const int kStopPollMs = 50;

QString jobWord(WorkType type)
{
    switch (type) {
    case WorkDownload: return QStringLiteral("download");
    case WorkVerifyImage: return QStringLiteral("verify");
    case WorkReadMemory: return QStringLiteral("read");
    default: return QStringLiteral("job");
    }
}

// Passes a stop signal on to the session while a job runs: the signal
// handler may only set a flag, which this looks at.
class StopWatch {
public:
    explicit StopWatch(Session &session)
        : watcher([this, &session] {
              std::unique_lock<std::mutex> lock(mutex);
              while (!done) {
                  if (stopSignalled())
                      session.cancel();
                  // The wait releases the mutex, which lets the destructor set done; its notify
                  // then ends the wait at once instead of after up to 50 ms.
                  ended.wait_for(lock, std::chrono::milliseconds(kStopPollMs));
              }
          })
    {
    }
    ~StopWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        ended.notify_one();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // Declared last because members are constructed in declaration order: the thread uses mutex,
    // ended and done as soon as it starts.
    std::thread watcher;
};

} // namespace

CliSession::CliSession() : terminal(stderrIsTerminal())
{
    engine.setLog([this](Session::Level level, const QString &line) {
        if (level == Session::Level::Debug)
            qDebug().noquote() << line;
        else
            message(line);
    });
    engine.setProgress([this](const Session::Step &s) { step(s); });
}

CliSession::~CliSession()
{
    engine.close();
    endProgressLine();
}

bool CliSession::run(WorkType type, const JobRequest &request, JobResult &result)
{
    running = type;
    lastDone = -1;
    jobClock.start();
    // Drops a cancel left by an earlier job. This has to precede the watcher, or it could wipe out
    // a stop just passed on.
    engine.clearCancel();
    {
        StopWatch stop(engine);
        result = engine.run(type, request).job;
    }
    endProgressLine();
    return result.ok;
}

void CliSession::message(const QString &line)
{
    BoardLog::instance().add(line);
    if (quiet)
        return;
    endProgressLine();
    writeLine(stderr, line);
}

void CliSession::step(const Session::Step &s)
{
    if (terminal && !quiet && !progressJson) {
        // Integer division rounds down: 37 percent gives 37 * 40 / 100 = 14 marks and 26 spaces.
        const int filled = s.percent * kBarWidth / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                     QByteArray(kBarWidth - filled, ' ').constData(), s.percent);
        std::fflush(stderr);
        progressShown = true;
    }
    // For a program that follows the job: whole lines, one object each, the
    // last of a job that ends well with done equal to total.
    if (!progressJson || s.total <= 0 || s.done == lastDone)
        return;
    // run() resets this to -1, so a first step with done at 0 is still reported, while a repeated
    // count is dropped.
    lastDone = s.done;
    const double seconds = double(jobClock.nsecsElapsed()) / 1e9;
    const QJsonObject line{{"job", jobWord(running)},
                           {"done", double(s.done)},
                           {"total", double(s.total)},
                           {"bytesPerSecond", seconds > 0 ? qRound64(double(s.done) / seconds) : 0}};
    endProgressLine();
    writeUtf8(stderr, QJsonDocument(line).toJson(QJsonDocument::Compact).append('\n'));
}

void CliSession::endProgressLine()
{
    if (progressShown)
        std::fprintf(stderr, "\n");
    progressShown = false;
}
