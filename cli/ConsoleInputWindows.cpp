#include "cli/ConsoleInput.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

// A console or a pipe is read by a thread of its own, since neither can be
// waited on with a timeout the same way; the thread is left to the process's
// end, blocked in its read.
struct ConsoleInput::State {
    HANDLE in = INVALID_HANDLE_VALUE;
    bool console = false;
    DWORD savedMode = 0;
    std::mutex mutex;
    std::condition_variable arrived;
    QByteArray pending;
    bool ended = false;
};

namespace {

void readLoop(std::shared_ptr<ConsoleInput::State> state)
{
    for (;;) {
        char buffer[4096];
        DWORD n = 0;
        const BOOL ok = ReadFile(state->in, buffer, sizeof buffer, &n, nullptr);
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!ok || n == 0) {
            state->ended = true;
            state->arrived.notify_all();
            return;
        }
        QByteArray bytes(buffer, int(n));
        if (state->console)
            bytes.replace("\r\n", "\n");
        state->pending += bytes;
        state->arrived.notify_all();
    }
}

} // namespace

ConsoleInput::ConsoleInput(bool raw) : state(std::make_shared<State>())
{
    state->in = GetStdHandle(STD_INPUT_HANDLE);
    state->console = GetConsoleMode(state->in, &state->savedMode) != 0;
    if (state->console && raw) {
        // Keys as they are pressed; Ctrl+C is a key then, not a signal.
        SetConsoleMode(state->in,
                       state->savedMode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
    }
    std::thread(readLoop, state).detach();
}

ConsoleInput::~ConsoleInput()
{
    if (state->console)
        SetConsoleMode(state->in, state->savedMode);
}

bool ConsoleInput::interactive() const
{
    return state->console;
}

QByteArray ConsoleInput::read(int ms)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    state->arrived.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return !state->pending.isEmpty() || state->ended; });
    QByteArray bytes;
    bytes.swap(state->pending);
    return bytes;
}

bool ConsoleInput::atEnd() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->ended && state->pending.isEmpty();
}
