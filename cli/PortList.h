#pragma once

#include "device/link/PortScanner.h"

#include <QList>
#include <QString>

// The system's serial ports, then the running virtual chips, and with
// withUsb the VM32 USB bootloaders on the bus.
QList<PortEntry> listPorts(bool withUsb = false);

// One line per port: path, VID:PID, serial number, description, tab-separated,
// "-" for what is unknown.
QString portsText(const QList<PortEntry> &ports);
// The same as a JSON array.
QByteArray portsJson(const QList<PortEntry> &ports);
