#pragma once

#include <QMetaType>

// What a notification to the front end is about.
enum NotifyType {
    NotifyInfo = 0,
    NotifyError = 1,
    NotifyConnect = 2,
    NotifyDisconnect = 3,
    NotifyDownload = 4,
    NotifyPortList = 5,
    NotifyReadMemory = 6,
    NotifyLoadOptionBytes = 7,
    NotifyWriteOptionBytes = 8,
    NotifyRunProgram = 9, // the command-line tool's go; the window never asks for it
    NotifyEraseFlash = 10, // the command-line tool's erase
    NotifyVerifyImage = 11, // the command-line tool's verify
    NotifyTerminal = 12,    // a serial terminal has closed
};
Q_DECLARE_METATYPE(NotifyType)

// The device jobs the work thread runs.
enum WorkType {
    WorkNone = 0,
    WorkConnect = 1,
    WorkDisconnect = 2,
    WorkDownload = 3,
    WorkReadMemory = 4,
    WorkLoadOptionBytes = 5,
    WorkWriteOptionBytes = 6,
    WorkListenDevice = 7,
    WorkRunProgram = 8, // Go to the request's address
    WorkEraseFlash = 9, // the request's range, or the whole flash
    WorkVerifyImage = 10, // the download request's file against the chip
    WorkTerminal = 11,    // a serial terminal on the port until the job stop is asked
};
