#pragma once

#include <QString>

// Board after board on one port: the decisions of a production station,
// shared by vmisp-cli's write --station and the window's automatic
// programming. It does no I/O: the caller does what each step says, after
// its pause, and reports what it saw; the cycle answers with the next step.
//
// A board is gone when its port vanished or became another device, or when
// the probes say so: without a boot entry, a chip that answers as a fresh one
// (reset, or another board in its place); with or without one, a chip that
// stays silent over several probes in a row (unplugged, or running). One
// silent probe is not enough: a chip still busy with a late reply of the
// board's own job is silent for a moment too. With a boot entry, which resets
// any board in the fixture into its bootloader, an answering chip is the same
// board.
class StationCycle {
public:
    enum class Step {
        WaitPort, // look whether the port is there: portChecked
        Connect,  // connect (with the boot entry): connectTried
        Program,  // download to the connected chip, then disconnect: programmed
        Probe,    // is the board still there: probed
        Stopped,
    };
    struct Next {
        Step step;
        int pauseMs = 0; // wait this long before the step
    };

    // A port that is not there yet is looked for this often; a port without
    // a chip costs a whole handshake per try (about 2.6 s), which paces the tries.
    static constexpr int kPortPollMs = 500;
    // A board left in the fixture is asked this often whether it is still there.
    static constexpr int kGonePollMs = 1000;
    // This many silent probes in a row, and the board is gone.
    static constexpr int kSilentProbesGone = 3;

    explicit StationCycle(bool bootEntry) : bootEntry(bootEntry) {}

    Next start();
    Next portChecked(const QString &identity);
    Next connectTried(bool ok, qint64 elapsedMs);
    // Counts the board: once, whatever happens to it later. A board that
    // already held the image (reset in its fixture) is no new pass.
    Next programmed(bool ok, bool alreadyProgrammed = false);
    // The port's identity now, and whether a probe connect was answered and
    // met a chip still synchronised by this station (the probe is made only
    // while the identity is the board's).
    Next probed(const QString &identity, bool answered, bool synchronised);
    // With a limit (ms, 0 for none): a port that stays that long without a
    // chip answering a connect gets one failed board, until a chip answers
    // or the port goes. The caller keeps the time since the last answer.
    void setNoAnswerLimit(qint64 ms) { noAnswerLimitMs = ms; }
    // After a failed connect, with the time the port has gone without an
    // answer: true (and the board counted as failed) when the limit was
    // just passed.
    bool silentTooLong(qint64 silentMs);
    // No new board from now on: every later answer is Stopped, a chip just
    // connected is not programmed (the caller disconnects it), and a board
    // being programmed is finished and counted first.
    void stop() { stopAsked = true; }
    bool stopping() const { return stopAsked; }

    // The probe is worth making: the port is still the board's.
    bool sameBoardPort(const QString &identity) const { return !identity.isEmpty() && identity == boardPort; }

    int passed() const { return passedCount; }
    int failed() const { return failedCount; }
    int alreadyProgrammed() const { return unchangedCount; }

private:
    Next next(Step step, int pauseMs = 0) const;

    bool bootEntry;
    bool stopAsked = false;
    QString boardPort; // the port's identity when the board was found
    int silentProbes = 0; // in a row, for the board in hand
    qint64 noAnswerLimitMs = 0;
    bool silenceCounted = false;
    int passedCount = 0;
    int failedCount = 0;
    int unchangedCount = 0;
};
