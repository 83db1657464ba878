#pragma once

#include "device/link/SystemPorts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// A USB bootloader to look for on the bus: its identifiers and its model's name.
struct UsbBootloaderId {
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString model;
};

// Finds the ports: the system's serial ports, then what the extra sources
// its owner hands it give (virtual chips), and on request the USB
// bootloaders with the identifiers it is given on the bus.
class PortScanner {
public:
    using Source = std::function<QList<PortEntry>()>;
    void addSource(Source source) { sources.push_back(std::move(source)); }

    QList<PortEntry> scan(const QList<UsbBootloaderId> &usb = {});
    // As scan without USB, for a caller that asks again and again: the
    // system's ports are enumerated again only when /dev changes.
    QList<PortEntry> rescan();

private:
    QList<PortEntry> extraPorts() const;

    std::vector<Source> sources;
    QList<PortEntry> knownSystemPorts;
    QStringList deviceNames;
    bool scannedOnce = false;
};

// Ports other programs on this machine announce in $XDG_RUNTIME_DIR/vm32sim
// (a running virtual chip does); announcements of ended processes are removed.
QList<PortEntry> announcedPorts();
// Where they are announced.
QString portAnnouncementDirectory();
