#pragma once

// The serial settings the client has put on the pseudo-terminal. A Linux pty
// forces 8 data bits and no parity whatever the client asks for, so only the
// baud rate and the stop bits can be told; the bootloader's 8E1 is assumed.
struct LineSettings {
    unsigned baud = 0;
    bool oneStopBit = true;
    // Bit times of one character: start, 8 data, even parity, stop.
    int bitsPerChar() const { return oneStopBit ? 11 : 12; }
    bool bootloaderFormat() const { return oneStopBit; }
};

// Reads the settings of a pty pair through its master; false on failure.
bool readLineSettings(int masterFd, LineSettings &settings);
