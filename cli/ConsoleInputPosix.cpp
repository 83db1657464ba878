/*
 * Reads standard input with a timeout through poll, after switching a terminal to the mode asked
 * for. The constructor saves the terminal's settings, and the destructor puts them back only if
 * the switch succeeded. A pipe or file skips the switch and is read the same way.
 */
#include "cli/ConsoleInput.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
const unsigned char kCtrlRightBracket = 0x1D;
}

struct ConsoleInput::State {
    bool terminal = false;
    bool changed = false;
    bool ended = false;
    termios saved{};
};

ConsoleInput::ConsoleInput(bool raw) : state(std::make_shared<State>())
{
    state->terminal = isatty(STDIN_FILENO) == 1;
    if (!state->terminal || tcgetattr(STDIN_FILENO, &state->saved) != 0)
        return;
    termios t = state->saved;
    if (raw) {
        // Keys as they are pressed, none taken by the terminal; output as before.
        t.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
        t.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    } else {
        // Lines as the terminal edits them; Ctrl+] ends one at once, as Enter does.
        t.c_cc[VEOL] = kCtrlRightBracket;
    }
    state->changed = tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
}

ConsoleInput::~ConsoleInput()
{
    if (state->changed)
        tcsetattr(STDIN_FILENO, TCSANOW, &state->saved);
}

bool ConsoleInput::interactive() const
{
    return state->terminal;
}

QByteArray ConsoleInput::read(int ms)
{
    if (state->ended)
        return {};
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // Zero is a timeout and a negative result an error, such as a signal's interruption; neither
    // ends the input, so the caller may simply ask again.
    if (poll(&p, 1, ms) <= 0)
        return {};
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // A closed pipe also wakes poll, and the read then gives 0.
    if (n <= 0) {
        state->ended = true;
        return {};
    }
    return QByteArray(buffer, int(n));
}

bool ConsoleInput::atEnd() const
{
    return state->ended;
}
