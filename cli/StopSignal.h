#pragma once

// Ctrl-C (SIGINT) or SIGTERM asks a long run to end at its next safe point
// (a running job at its next block); a second one ends the process.
void catchStopSignal();
bool stopSignalled();
