#pragma once

#include <QMetaType>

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
