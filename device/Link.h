#pragma once

#include "device/ConnectParams.h"

#include <QByteArray>
#include <QString>
#include <memory>

class ControlLines;

// What a link's handshake may ask of the frame exchange above it.
class SyncProbe {
public:
    virtual ~SyncProbe() = default;
    // After a NACK to 0x7F: true when the chip turns out to be in step.
    virtual bool confirmSynchronised() = 0;
};

// The wire under the bootloader protocol. The serial port and USB each
// implement it; the frame exchange does not know which one it talks to.
class Link {
public:
    // How much later than the wire allows an answer may come: a USB-serial
    // adapter holds short replies for its latency timer (16 ms by default on
    // FTDI), and a busy host adds its own delay on top.
    static constexpr int kLateAnswerMs = 50;
    // The chip's answer time for one step of a command.
    static constexpr int kStepTimeoutMs = 100;
    // The bootloader's synchronisation byte and its two answers.
    static constexpr unsigned char kSync = 0x7F;
    static constexpr unsigned char kAck = 0x79;
    static constexpr unsigned char kNack = 0x1F;

    // A closed link of the kind asked for.
    static std::unique_ptr<Link> make(LinkKind kind);

    virtual ~Link() = default;
    // Opens the wire the parameters name; on failure `message` is the user's text.
    virtual bool open(const ConnectParams &params, QString &message) = 0;
    // Wakes the bootloader; on failure the link is closed and `message` says why.
    virtual bool handshake(SyncProbe &probe, QString &message) = 0;
    // After the chip reset itself: the wire again if the reset took it, then the handshake.
    virtual bool reconnectAfterReset(SyncProbe &probe, QString &message) = 0;
    // What the connect says before and after the handshake; empty: nothing.
    virtual QString handshakeStartText() const = 0;
    virtual QString handshakeDoneText() const { return {}; }
    // A second 0x7F may have gone out before the first was answered, leaving
    // the chip inside a command: the first Get ID then finds and completes it.
    virtual bool strayCommandPossible() const { return false; }
    // The latest handshake met a chip that had synchronised before it (one
    // that stayed in its bootloader since an earlier connect), not a fresh one.
    virtual bool metSynchronisedChip() const { return false; }
    // The chip's reset takes this wire with it (a USB device leaves the bus).
    virtual bool resetDropsWire() const = 0;
    // DTR and RTS for auto-boot wiring; nullptr where the link has none.
    virtual ControlLines *controlLines() { return nullptr; }
    virtual bool isOpen() const = 0;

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

    // Wire time of `chars` characters in whole ms; 0 where it is not worth counting.
    virtual int wireMs(int /*chars*/) const { return 0; }
    // An answer to one byte: its wire time both ways, plus what an adapter
    // and a busy host add.
    int lateAnswerWaitMs() const { return wireMs(2) + kLateAnswerMs; }
    // After a reply that came short: as long again as a step may take, so
    // that a reply late by that much is let in and dropped, not read as the next.
    int lateReplyDrainMs() const { return kStepTimeoutMs + lateAnswerWaitMs(); }
};
