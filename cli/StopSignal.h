#pragma once

#include <QtGlobal>

// Ctrl-C (SIGINT) or SIGTERM asks a long run to end at its next safe point
// (a running job at its next block); a second one ends the process.
// Each system's form is one file (StopSignalPosix.cpp, StopSignalWindows.cpp).
void catchStopSignal();
bool stopSignalled();
// Asks another vmisp-cli (a board's run) to stop as a Ctrl-C would.
void askChildToStop(qint64 pid);
