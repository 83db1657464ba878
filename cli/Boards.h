#pragma once

#include "cli/CliArgs.h"

struct CliCommand;

// Several ports given (-p more than once, or --ports-matching).
bool manyBoards(const Options &o);

// Runs the command on every port at once, one vmisp-cli per board, so that a
// board that fails or hangs never stops or slows the others. Prints one
// summary line per board (a JSON array with --json); 0 only when every board
// succeeded.
int runOnBoards(const Options &o, const CliCommand &command);
