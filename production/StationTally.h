#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

// A board's result as a station shows it.
enum class BoardVerdict { Passed, Failed, AlreadyProgrammed };

// What a station says, for both front ends: the big word, and what the
// operator does next.
QString verdictText(BoardVerdict verdict);  // 通过, 失败, 已编程
QString waitingText();                      // 等待芯片
QString takeBoardText();                    // after a board: 请取下板卡
QString nextBoardText();                    // the fixture is free: 请放入下一块板卡
// A station's last line: the counts and the rate; the rate counts the new
// boards, passed and failed, over `workedMs`.
QString totalsLine(int passed, int failed, int alreadyProgrammed, qint64 workedMs);
// Boards per hour over `workedMs`.
double boardsPerHour(int boards, qint64 workedMs);

struct StationBoard {
    QDateTime at;        // when its result came
    QString serial;      // the serial number it got; empty without one
    BoardVerdict verdict = BoardVerdict::Failed;
    double seconds = 0;  // from its connect to its result
    QString reason;      // a failure's one short line
};

struct StationCounts {
    int passed = 0;
    int failed = 0;
    int alreadyProgrammed = 0;
    qint64 workedMs = 0; // the time the station ran

    int boards() const { return passed + failed + alreadyProgrammed; }
};

// The counters of a station: the run's (from its start) and the shift's
// (across stops and starts, until cleared), and its last boards. A shift's
// rate is over the time the station ran, so a break with the station
// stopped does not lower it. No clock of its own: the owner says how long
// the run has gone.
class StationTally {
public:
    static constexpr int kRecentBoards = 10;

    void beginRun();
    void record(const StationBoard &board);
    // The run has gone `ranMs` in all; counted into the shift's time once, at its end.
    void endRun(qint64 ranMs);
    void clearShift();

    const StationCounts &run() const { return runCounts; }
    const StationCounts &shift() const { return shiftCounts; }
    // Newest first.
    const QList<StationBoard> &recent() const { return recentBoards; }
    // With the running run's time so far (0 when none runs).
    double runPerHour(qint64 runningMs) const;
    double shiftPerHour(qint64 runningMs) const;

    // The shift's counts, to keep across restarts of the program.
    QVariantMap shiftState() const;
    void restoreShift(const QVariantMap &state);

private:
    StationCounts runCounts;
    StationCounts shiftCounts;
    QList<StationBoard> recentBoards;
};
