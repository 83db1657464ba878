#pragma once

#include "device/link/ConnectParams.h"
#include "device/link/ControlLines.h"
#include "device/jobs/OptionBytes.h"
#include "device/protocol/ChipIdentity.h"
#include "device/protocol/FailureKind.h"
#include "image/CombinedImage.h"
#include "image/ImageFormat.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <variant>
#include <vector>

// What a front end asks a job to do, as plain values. The work thread copies
// the request when it takes the claim, so nothing the front end changes later
// reaches a running job; jobs read their request and never write it.

struct ConnectRequest {
    QString model; // a catalogue name; kept by the controller for the connection
    ConnectParams link;
    // Driven after the serial port opens, before the handshake (auto-boot wiring).
    LineSequence bootSequence;
    // How often a block read, block write or erase whose reply was lost is tried again.
    static constexpr int kDefaultRetries = kDefaultLostReplyRetries;
    int retries = kDefaultRetries;
    // A station asking whether the board it has is still there: its steps go
    // to the debug log only, not between the boards' results.
    bool quiet = false;
};


struct GoRequest {
    quint32 address = 0;
    // Driven after a successful Go (auto-boot wiring).
    LineSequence exitSequence;
};

struct DownloadRequest {
    QString path;
    // Several files written as one image (path and format then unused).
    std::vector<ImageFilePart> parts;
    quint32 start = 0; // a BIN file's address; the other formats carry their own
    bool skipErase = false;
    bool verify = false;
    bool run = false; // Go to the image's start afterwards, then the exit sequence
    // Read the flash pages the image touches first; a page that already
    // holds the image's bytes is neither erased nor written.
    bool skipUnchanged = false;
    // A board's own bytes (its serial number), written with the image in the
    // same erase and verify; none when empty. They lie outside the image's
    // bytes; a page the image does not touch is not erased for them and
    // must be blank where they go.
    quint32 serialAddress = 0;
    QByteArray serialBytes;
    // By the suffix (a name without a known one is raw binary), or as the
    // command line's --format says.
    ImageFormat format = ImageFormat::BySuffix;
    LineSequence exitSequence;

    // The files the jobs read: the parts, or the one file as its format says.
    std::vector<ImageFilePart> files() const
    {
        if (!parts.empty())
            return parts;
        return {{path, formatToRead(path, format), start}};
    }
};

struct ReadRequest {
    quint32 start = 0;
    quint32 size = 0;
};

struct EraseRequest {
    bool all = false; // every page of the flash; else the pages of start and size
    quint32 start = 0;
    quint32 size = 0;
};

// The records the option editor stored; a save writes the connected model's.
struct OptionWriteRequest {
    OptionByteFields fields;
    OptionByteWords words;
};

// One request of one kind: each job takes its own kind (download and
// verify both a DownloadRequest), a job without input none.
// A serial terminal on the chip's port: the program's console once it runs.
struct TerminalRequest {
    // The port and the terminal's line (8N1 at its own rate, as programs use).
    ConnectParams line;
    // Keep the link of the latest Go open and only change its line, so no byte
    // the program sends first is lost; else the port is opened afresh.
    bool afterRun = false;
    // Driven once a fresh port is open (auto-boot wiring: reset into the program).
    LineSequence exitSequence;
};

using JobRequest = std::variant<std::monostate, ConnectRequest, DownloadRequest, ReadRequest, EraseRequest, GoRequest,
                                OptionWriteRequest, TerminalRequest>;


// A download's flash pages: those read and compared with the image, those
// left alone because they already held it, and those erased and written.
// After a failure they say what was done up to it, never what was planned.
struct PageCounts {
    int compared = 0;
    int skipped = 0;
    int written = 0;      // pages that got every block the plan gives them
    int erased = 0;
    qint64 bytesWritten = 0; // bytes the chip acknowledged
};


// What a job hands back besides its text.
struct JobResult {
    bool ok = false;
    QString message;
    QByteArray data;           // the bytes a read got
    quint32 blockAddress = 0;  // the latest block a read asked for; after a
    int blockLength = 0;       // failed read, the one the chip refused or answered short
    ChipIdentity identity;     // after a connect
    OptionWriteRequest options; // the records an option load or save left
    bool linkLost = false;     // the failure came from a link that went away
    FailureKind kind = FailureKind::None; // what the failure met
    OpenFailure openFailure = OpenFailure::None; // after a port that would not open: why
    // A connect failed at the flash-size read, or an option load at its read:
    // the commands another model would refuse.
    bool modelRead = false;
    // The failure was a read's block, refused or answered short (blockAddress is it).
    bool readStopped = false;
    bool chipWasSynchronised = false; // a connect met a chip synchronised by an earlier one
    PageCounts pages;          // after a download into flash
    bool alreadyProgrammed = false; // every page already held the image: nothing was erased or written
};
Q_DECLARE_METATYPE(JobResult)
