#pragma once

#include "device/link/ConnectParams.h"

#include <QByteArray>
#include <QString>
#include <memory>

class ControlLines;
class Link;

// A moment on a link's clock, to measure how long since.
class WireMark {
public:
    void start(const Link &link);
    void invalidate() { at = -1; }
    bool isValid() const { return at >= 0; }
    qint64 elapsed(const Link &link) const;

private:
    qint64 at = -1;
};

// The wire under the bootloader protocol: bytes and lines, nothing of the
// protocol. Each kind of link implements it (see LinkKinds.h); the protocol above
// (synchronisation and every command) asks only what its traits say.
class Link {
public:
    // What the protocol needs to know of the wire, as the classic flasher's
    // port flags say it.
    struct Traits {
        // The chip measures the baud rate on each 0x7F and answers it (a
        // serial line); otherwise the 0x7F go out as a burst of reports and
        // one answer follows (USB).
        bool autoBaud = false;
        // The chip's reset takes the wire with it (a USB device leaves the bus).
        bool resetDropsWire = false;
        // How much later than its wire time a reply may come: an adapter holds
        // short replies for its latency timer (16 ms by default on FTDI), and
        // a busy host adds its own delay on top.
        int latencyMs = 0;
    };

    virtual ~Link() = default;
    virtual Traits traits() const = 0;
    // Opens the wire the parameters name; on failure `message` is the user's
    // text and openFailure() the system's reason.
    virtual bool open(const ConnectParams &params, QString &message) = 0;
    OpenFailure openFailure() const { return failedOpen; }
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Sends all bytes; on failure errorText says why in the link's own words.
    virtual bool write(const QByteArray &bytes, int timeoutMs, QString &errorText) = 0;
    // Up to `expected` bytes (at least what has come when the first arrives):
    // returns once they are in, or when `deadlineMs` has passed.
    virtual QByteArray read(int expected, int deadlineMs) = 0;
    // Takes what has come in and is not asked for, and, with quietMs > 0,
    // goes on until nothing has come for that long; returns what it dropped.
    virtual QByteArray drain(int quietMs) = 0;
    // Drops whatever waits to be sent or read.
    virtual void clear() {}
    // New line settings on the open link (a terminal after the bootloader):
    // baud rate, data bits, parity and stop bits, nothing else; the control
    // lines stay as they are. False with the reason where the link has none.
    virtual bool setLine(const ConnectParams &params, QString &errorText);
    // DTR and RTS for auto-boot wiring; nullptr where the link has none.
    virtual ControlLines *controlLines() { return nullptr; }
    // The wire itself went away (the port closed under us, the adapter was
    // unplugged), as opposed to a far end that answered wrongly or not at all.
    virtual bool lost() const = 0;
    // One character's time on a serial line with these settings (start bit,
    // data bits, parity bit, stop bits), rounded up; 0 without a baud rate.
    static qint64 characterUs(const ConnectParams &params);
    // Wire time of `chars` characters in whole ms; 0 where it is not worth counting.
    virtual int wireMs(int /*chars*/) const { return 0; }
    // The clock the protocol's waits are measured on, in ms, and a wait on
    // it with nothing to read: the system's steady clock, or a stand-in's own.
    virtual qint64 nowMs() const;
    virtual void pause(int ms);

protected:
    OpenFailure failedOpen = OpenFailure::None;
};
