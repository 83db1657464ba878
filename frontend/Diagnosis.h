#pragma once

#include "device/jobs/JobRequests.h"
#include "device/jobs/WorkTypes.h"

#include <QString>

// What the tool knows about a failed job, for the line that tells the user
// what to do about it.
struct Failure {
    WorkType job = WorkNone;
    QString message;       // the job's own text
    FailureKind kind = FailureKind::None; // what the failure met, where it happened
    OpenFailure openFailure = OpenFailure::None; // a port that would not open: the system's reason
    bool modelRead = false; // it failed at a read whose address is the model's own
    bool readStopped = false; // a read command's block was refused or answered short
    QString chip;          // the model asked for (-c, or the window's model box)
    QString portPath;      // the serial device; empty over USB
    quint16 usbVendorId = 0; // over USB: the identifiers asked for
    quint16 usbProductId = 0;
    quint32 refusedAddress = 0; // the latest block read: after a failed read, the one refused
    int refusedLength = 0;
    quint32 requestAddress = 0; // read: the range asked for on the command line
    quint64 requestSize = 0;
    int flashSize = 0;          // bytes, once connected
};

// A failed job as its result and the requests it ran under tell it: the
// connect's model and link, and for a read the range asked for. flashSize is
// the connected chip's (for a failed connect, the result's).
Failure failureOf(WorkType job, const JobResult &result, const ConnectRequest &connect, const ReadRequest &read,
                  int flashSize);

// Why a port or USB device would not open, as far as the system tells.
struct PortAccess {
    bool permissionDenied = false;
    QString owner;       // the user owning the device node
    QString group;       // the group owning the device node
    bool groupReadWrite = false; // its members may read and write it
    unsigned mode = 0;   // permission bits
    qint64 holderPid = 0; // another process that has it open, 0 if none is seen
    QString holderName;
    bool heldElsewhere = false; // another program has it open, who is not known
    bool usbFound = false; // a device with the identifiers is on the bus
};
// Looks at the device node and at the other processes' open files (each
// system's form is one file: PortAccessPosix.cpp, PortAccessWindows.cpp).
PortAccess probePortAccess(const QString &path);
// Looks for the device on the USB and tries to open it.
PortAccess probeUsbAccess(quint16 vendorId, quint16 productId);

// What a failure is, for scripts (a stable English code) and for people: the
// command line's hint (without "hint: ") and the window's line, each empty
// when there is nothing to add to the job's text. Both front ends ask this
// one function; the window's text names its own controls where the command
// line's names options. `access` is consulted only for a port that would not open.
struct Diagnosis {
    QString code;
    QString hint;   // for vmisp-cli: what to do, with the command line's words
    QString window; // for the window's red line
};
Diagnosis diagnose(const Failure &failure, const PortAccess &access);

// The access facts of a failed open of `failure`'s port or USB device, so a
// front end asks the system only when a port would not open.
PortAccess accessOf(const Failure &failure);
