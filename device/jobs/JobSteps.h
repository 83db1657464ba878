#pragma once

// What the jobs share among themselves; not for the front ends.
#include "device/protocol/Bootloader.h"
#include "device/jobs/Jobs.h"

// Drives a line sequence on the hooks' lines, else the link's own.
bool runLines(Bootloader &chip, const LineSequence &sequence, const JobHooks &hooks, QString &message);

// The progress bar of one job: a front end hears of it only when the
// percentage changes, not once per block.
class Progress {
public:
    explicit Progress(const JobHooks &hooks) : hooks(hooks) {}
    void start() { set(0, 0); }
    void report(qint64 done, qint64 total)
    {
        const int percent = int(double(done) / double(total) * 100);
        lastTotal = total;
        if (percent != shown)
            set(percent, done);
    }
    void finish() { set(100, lastTotal); }

private:
    void set(int percent, qint64 done)
    {
        shown = percent;
        if (hooks.progress)
            hooks.progress(percent, done, lastTotal);
    }
    const JobHooks &hooks;
    int shown = 0;
    qint64 lastTotal = 0; // unknown until the first report
};

inline void say(const JobHooks &hooks, const QString &line)
{
    if (hooks.say)
        hooks.say(line);
}

// A job's end: its verdict, its text and what the link said of the failure.
inline JobResult ended(const Bootloader &chip, bool ok, const QString &message, JobResult result = JobResult())
{
    result.ok = ok;
    result.message = message;
    result.linkLost = !ok && chip.linkLost();
    result.readStopped = !ok && chip.readStopped();
    if (ok)
        result.kind = FailureKind::None;
    else if (result.kind == FailureKind::None)
        result.kind = chip.failure();
    return result;
}
