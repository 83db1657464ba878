#pragma once

#include <QString>

class QProcess;

// What the programs ask of the system about processes and their terminal.
// Each platform's form is one file (ProcessesPosix.cpp, ProcessesWindows.cpp).

// Whether the process with this id is still running.
bool processAlive(qint64 pid);
// A name for this user that may stand in a file name: instances and locks of
// different users on one machine never meet.
QString userKey();
// Whether standard error goes to a terminal (a console window on Windows).
bool stderrIsTerminal();
// Whether standard input comes from one.
bool stdinIsTerminal();
// Makes the console read UTF-8 where it needs to be told (Windows).
void useUtf8Console();
// A window program's --help and --version reach the console it was started
// from (a Windows window program has none of its own).
void useParentConsole();

// A child that can be asked to stop as Ctrl-C asks: started through
// prepareStoppableChild, stopped through askChildToStop.
void prepareStoppableChild(QProcess &process);
void askChildToStop(qint64 pid);
