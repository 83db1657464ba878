#include "cli/StopSignal.h"

#include <atomic>
#include <csignal>
#include <csignal>

namespace {

std::atomic<bool> stopAsked{false};

// The first signal asks for a stop at the next block; a second one ends the
// process at once.
void onStopSignal(int signal)
{
    if (stopAsked.exchange(true)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

} // namespace

void catchStopSignal()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopSignalled()
{
    return stopAsked;
}

void askChildToStop(qint64 pid)
{
    if (pid > 0)
        ::kill(pid_t(pid), SIGINT);
}
