#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

// What the programs ask of the system about processes and their terminal.
// Each platform's form is one file (ProcessesPosix.cpp, ProcessesWindows.cpp).

// Whether the process with this id is still running.
bool processAlive(qint64 pid);
// A name for this user that may stand in a file name: instances and locks of
// different users on one machine never meet.
QString userKey();
// Whether standard error goes to a terminal (a console window on Windows).
bool stderrIsTerminal();
// Whether it also draws cursor moves and line clears (ANSI escapes): a
// terminal does, a Windows console once its virtual-terminal mode is on.
bool stderrTakesCursorMoves();
// Makes the local 8-bit encoding of the programs' output UTF-8 where the
// system's is another (Windows), so files and pipes get UTF-8.
void useUtf8Output();
// Text for standard output or error (in the local 8-bit encoding), the same
// with a line end, and bytes already in UTF-8 (JSON). A Windows console gets
// them as characters, so the C library's code-page translation never garbles them.
void writeText(std::FILE *stream, const QString &text);
void writeLine(std::FILE *stream, const QString &text);
void writeUtf8(std::FILE *stream, const QByteArray &utf8);
// A run whose output another process reads goes on to its end when that
// reader is gone: a write to the closed pipe fails instead of ending the run,
// so a board's run still settles its serial number and writes its record.
void outliveOutputReader();
// Some process (this one too) holds the file open for writing: a build
// that is still writing it. False where the system does not tell.
bool openForWriting(const QString &path);
// A window program's --help and --version reach the console it was started
// from (a Windows window program has none of its own).
void useParentConsole();
// A later start that hands its work to the running window lets that window
// come to the front (Windows gives the foreground only to whom it was given).
void letRunningInstanceComeForward();
