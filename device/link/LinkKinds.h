#pragma once

#include "device/link/ConnectParams.h"

#include <memory>

class Link;

// Which kind of link serves a port the user named: USB when the user chose
// USB, a network port by its scheme (socket://, rfc2217://), else a serial port.
LinkKind linkKindFor(const QString &portName, bool usb);

// A closed link of the kind the parameters name.
std::unique_ptr<Link> makeLink(const ConnectParams &params);
