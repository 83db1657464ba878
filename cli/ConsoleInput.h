#pragma once

#include <QByteArray>
#include <memory>

// Standard input for the monitor. On a terminal, a line at a time (the
// terminal edits it and Ctrl+] ends it at once), or each key as it is
// pressed with `raw` (then Ctrl+C is a key too); from a pipe or a file, the
// bytes as they come. The terminal's own settings come back at the end.
// Each system's form is one file (ConsoleInputPosix.cpp, ConsoleInputWindows.cpp).
class ConsoleInput {
public:
    explicit ConsoleInput(bool raw);
    ~ConsoleInput();
    ConsoleInput(const ConsoleInput &) = delete;
    ConsoleInput &operator=(const ConsoleInput &) = delete;

    // Standard input is a terminal (a console on Windows).
    bool interactive() const;
    // What came within `ms`: empty when nothing did. A typed line ends in
    // "\n" whatever the system's line end is.
    QByteArray read(int ms);
    // Standard input has ended (a pipe's writer closed it).
    bool atEnd() const;

    struct State;

private:
    std::shared_ptr<State> state; // shared with a reading thread where the system needs one
};
