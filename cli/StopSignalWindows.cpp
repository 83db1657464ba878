#include "cli/StopSignal.h"

#include <atomic>
#include <string>
#include <windows.h>

namespace {

std::atomic<bool> stopAsked{false};
HANDLE stopEvent = nullptr;

// Ctrl-C, Ctrl-Break and the console closing ask for a stop at the next
// block; a second one ends the process at once, as the system's default
// handler would.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    return stopAsked.exchange(true) ? FALSE : TRUE;
}

// A parent asks a board's run to stop through an event named for the run's
// process: console events reach whole consoles, not one process.
std::wstring stopEventName(qint64 pid)
{
    return L"Local\\VMISP-stop-" + std::to_wstring(pid);
}

} // namespace

void catchStopSignal()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    if (!stopEvent)
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, stopEventName(GetCurrentProcessId()).c_str());
}

bool stopSignalled()
{
    if (!stopAsked && stopEvent && WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0)
        stopAsked = true;
    return stopAsked;
}

void askChildToStop(qint64 pid)
{
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, stopEventName(pid).c_str());
    if (!event)
        return; // it has ended, or not yet started to listen
    SetEvent(event);
    CloseHandle(event);
}
