#pragma once

#include "device/link/Link.h"

#include <memory>

// The bootloader over a serial port on this machine, with DTR and RTS for
// boot wiring. Each platform's serial link is one file that provides this.
std::unique_ptr<Link> makeSerialLink();

// What every serial link tells the protocol: the chip measures the baud rate
// on each 0x7F, and an adapter holds short replies for its latency timer (16 ms
// by default on FTDI) with a busy host's delay on top.
inline Link::Traits serialLinkTraits()
{
    Link::Traits t;
    t.autoBaud = true;
    t.latencyMs = 50;
    return t;
}
