#pragma once

#include "cli/CliArgs.h"

struct ChipModel;

// One function per command; each returns the exit status.
int commandPorts(const Options &o);
int commandInfo(const Options &o);
int commandWrite(const Options &o, const ChipModel &model);
int commandVerify(const Options &o, const ChipModel &model);
int commandRead(const Options &o);
int commandOb(const Options &o, const ChipModel &model);
int commandErase(const Options &o, const ChipModel &model);
int commandGo(const Options &o);
int commandMonitor(const Options &o);
// db init | lots | lot create | lot close: the line's database.
int commandDb(const Options &o);
