#include "cli/StopSignal.h"

#include <atomic>
#include <windows.h>

namespace {

std::atomic<bool> stopAsked{false};

// Ctrl-C, Ctrl-Break (how a parent asks one board's run to stop) and the
// console closing ask for a stop at the next block; a second one ends the
// process at once, as the system's default handler would.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    return stopAsked.exchange(true) ? FALSE : TRUE;
}

} // namespace

void catchStopSignal()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool stopSignalled()
{
    return stopAsked;
}
