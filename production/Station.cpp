/*
 * Picks the next step of a station's loop: port check, connect, program, probe, then the port
 * check again. The methods that return a step do so through next(), where a stop request replaces
 * the step chosen. Counters are updated before that, so a stop loses no result.
 */
#include "production/Station.h"


StationCycle::Next StationCycle::next(Step step, int pauseMs) const
{
    // A board being programmed is finished before this is asked again.
    if (stopAsked)
        return {Step::Stopped, 0};
    return {step, pauseMs};
}

StationCycle::Next StationCycle::start()
{
    return next(Step::WaitPort);
}

StationCycle::Next StationCycle::portChecked(const QString &identity)
{
    if (identity.isEmpty()) {
        silenceCounted = false;
        return next(Step::WaitPort, kPortPollMs);
    }
    boardPort = identity;
    return next(Step::Connect);
}

bool StationCycle::silentTooLong(qint64 silentMs)
{
    // The flag allows one failure per silent stretch; an answered connect or a vanished port
    // clears it.
    if (noAnswerLimitMs <= 0 || silentMs < noAnswerLimitMs || silenceCounted)
        return false;
    silenceCounted = true;
    ++failedCount;
    return true;
}

StationCycle::Next StationCycle::connectTried(bool ok, qint64 elapsedMs)
{
    if (ok) {
        silenceCounted = false;
        return next(Step::Program);
    }
    // No chip yet; a port that failed at once is not tried again at once.
    return next(Step::WaitPort, elapsedMs < 1000 ? kPortPollMs : 0);
}

StationCycle::Next StationCycle::programmed(bool ok, bool alreadyProgrammed)
{
    (!ok ? failedCount : alreadyProgrammed ? unchangedCount : passedCount)++;
    silentProbes = 0;
    return next(Step::Probe, kGonePollMs);
}

StationCycle::Next StationCycle::probed(const QString &identity, bool answered, bool synchronised)
{
    // An answer restarts the count, so with a limit of 3 two silent probes keep the board and the
    // third in a row frees the port.
    silentProbes = answered ? 0 : silentProbes + 1;
    const bool stillThere = sameBoardPort(identity)
                            && (answered ? bootEntry || synchronised : silentProbes < kSilentProbesGone);
    return stillThere ? next(Step::Probe, kGonePollMs) : next(Step::WaitPort);
}
