#pragma once

#include <memory>

class Link;

// The bootloader over a serial port on this machine, with DTR and RTS for
// boot wiring. Each platform's serial link is one file that provides this.
std::unique_ptr<Link> makeSerialLink();
