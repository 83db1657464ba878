#pragma once

#include <QByteArray>
#include <QString>

// The wire under the bootloader protocol. The serial port and USB each
// implement it; the frame exchange does not know which one it talks to.
class Link {
public:
    // How much later than the wire allows an answer may come: a USB-serial
    // adapter holds short replies for its latency timer (16 ms by default on
    // FTDI), and a busy host adds its own delay on top.
    static constexpr int kLateAnswerMs = 50;

    virtual ~Link() = default;
    // Sends all bytes; on failure errorText says why in the link's own words.
    virtual bool send(const QByteArray &bytes, int timeoutMs, QString &errorText) = 0;
    // Collects the reply: returns once `expected` bytes are in, or when the
    // link's wait for more ends (nothing more within timeoutMs).
    virtual QByteArray receive(int expected, int timeoutMs) = 0;
    // Takes what has come in and is not asked for, and, with quietMs > 0,
    // goes on until nothing has come for that long; returns what it dropped.
    virtual QByteArray discard(int quietMs) = 0;
    virtual void close() = 0;
    // The wire itself went away (the port closed under us, the adapter was
    // unplugged), as opposed to a chip that answered wrongly or not at all.
    virtual bool lost() const = 0;
};
