/*
 * Supplies a station's wording and keeps its counts for the current run and for the shift. A
 * result goes into both sets of counts and to the front of a short list of recent boards. Time is
 * added only when a run ends, so the rate methods take the running time from the caller. The
 * shift's counts can be saved as a map and read back.
 */
#include "production/StationTally.h"
#include "base/Tr.h"

QString verdictText(BoardVerdict verdict)
{
    switch (verdict) {
    case BoardVerdict::Passed: return Tr::tr("通过");
    case BoardVerdict::AlreadyProgrammed: return Tr::tr("已编程");
    case BoardVerdict::Failed: break;
    }
    return Tr::tr("失败");
}

QString waitingText()
{
    return Tr::tr("等待芯片");
}

QString takeBoardText()
{
    return Tr::tr("请取下板卡");
}

QString nextBoardText()
{
    return Tr::tr("请放入下一块板卡");
}

double boardsPerHour(int boards, qint64 workedMs)
{
    const double hours = double(workedMs) / 3600000.0;
    // No time worked gives a rate of 0 instead of a division by zero; 30 boards in 1800000 ms give
    // 60.
    return hours > 0 ? double(boards) / hours : 0.0;
}

QString totalsLine(int passed, int failed, int alreadyProgrammed, qint64 workedMs)
{
    return Tr::tr("通过%1块，失败%2块，已编程%3块，每小时%4块")
        .arg(passed)
        .arg(failed)
        .arg(alreadyProgrammed)
        .arg(boardsPerHour(passed + failed, workedMs), 0, 'f', 1);
}

void StationTally::beginRun()
{
    runCounts = StationCounts();
}

void StationTally::record(const StationBoard &board)
{
    for (StationCounts *counts : {&runCounts, &shiftCounts}) {
        (board.verdict == BoardVerdict::Passed     ? counts->passed
         : board.verdict == BoardVerdict::Failed ? counts->failed
                                                 : counts->alreadyProgrammed)++;
    }
    recentBoards.prepend(board);
    while (recentBoards.size() > kRecentBoards)
        recentBoards.removeLast();
}

void StationTally::endRun(qint64 ranMs)
{
    runCounts.workedMs = ranMs;
    // The run's time is replaced but the shift's grows, so a second call for the same run would
    // count its time twice.
    shiftCounts.workedMs += ranMs;
}

void StationTally::clearShift()
{
    shiftCounts = StationCounts();
    recentBoards.clear();
}

double StationTally::runPerHour(qint64 runningMs) const
{
    // Once the run has ended the caller passes 0, and the time stored by endRun() is used.
    return boardsPerHour(runCounts.passed + runCounts.failed, runningMs > 0 ? runningMs : runCounts.workedMs);
}

double StationTally::shiftPerHour(qint64 runningMs) const
{
    return boardsPerHour(shiftCounts.passed + shiftCounts.failed, shiftCounts.workedMs + runningMs);
}

QVariantMap StationTally::shiftState() const
{
    return {{QStringLiteral("passed"), shiftCounts.passed},
            {QStringLiteral("failed"), shiftCounts.failed},
            {QStringLiteral("alreadyProgrammed"), shiftCounts.alreadyProgrammed},
            {QStringLiteral("workedMs"), shiftCounts.workedMs}};
}

void StationTally::restoreShift(const QVariantMap &state)
{
    // Counts that do not read as numbers of their own are no shift of ours.
    StationCounts counts;
    bool ok = true;
    const auto number = [&](const char *key) {
        bool read = false;
        const qlonglong value = state.value(QLatin1String(key)).toLongLong(&read);
        // A missing key fails the conversion too, and one bad value spoils the whole map, so the
        // present counts stay untouched.
        ok = ok && read && value >= 0;
        return value;
    };
    counts.passed = int(number("passed"));
    counts.failed = int(number("failed"));
    counts.alreadyProgrammed = int(number("alreadyProgrammed"));
    counts.workedMs = number("workedMs");
    if (ok)
        shiftCounts = counts;
}
