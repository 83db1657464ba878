#pragma once

#include "device/jobs/JobRequests.h"

// The connect request the window's connection panel and the command line's
// link options both make: the port and baud rate always, the USB identifiers
// only for the USB link.
ConnectRequest makeConnectRequest(const QString &model, bool usb, const QString &port, int baudRate,
                                  quint16 vendorId, quint16 productId);

// A serial terminal on `port` at `baudRate`, 8N1 as programs' consoles are;
// `afterRun` keeps the link a Go left open (see TerminalRequest).
TerminalRequest makeTerminalRequest(const QString &port, int baudRate, bool afterRun);
