#pragma once

#include "cli/CliArgs.h"
#include "terminal/TerminalText.h"

#include <QString>
#include <QStringList>

class CliSession;

// What the monitor was asked for on the command line.
struct MonitorSettings {
    int baud = 115200;
    bool raw = false;
    TerminalView view;
    int durationMs = 0; // 0: until Ctrl+] or Ctrl+C
    QString logPath;
    QString elfPath;
    TerminalLineEnding eol = TerminalLineEnding::Cr;
};

// The monitor's own options, which `monitor` takes and `write --run
// --monitor` and `go --monitor` take with --monitor.
// (Functions, since the command table is built before other files' statics.)
QStringList monitorFlags();
QStringList monitorValued();

// Reads them from a command's options (--monitor-baud defaults to -b),
// refusing --json and USB; ExitDone, or an input error's status. Nothing is
// opened yet.
int monitorSettings(const Options &o, MonitorSettings &m);
// An option of the monitor's given to write or go without --monitor.
int monitorOptionWithout(const Options &o);

// Runs the terminal on the session's controller until Ctrl+], a stop
// signal or the duration: what arrives on stdout (and in --log), what is
// typed or piped to the port. With afterRun it takes over the link the Go
// left open. The exit status: ExitDone unless the port failed.
int runMonitor(CliSession &session, const Options &o, const MonitorSettings &m, bool afterRun);
