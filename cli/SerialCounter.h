#pragma once

#include <QString>
#include <QtGlobal>

// The serial numbers of a lot, kept in a small text file that every vmisp-cli
// flashing its boards shares under an exclusive lock:
//   next=1004
//   free=1001
//   held=1002:4711,1003:4712
// A board takes a number (the lowest given back, else the next) and holds it
// while it is flashed. A board that passed uses its number up; a failed board
// gives it back for the next board (its flash is incomplete anyway, and it
// will be flashed again). A number held by a process that is gone is given
// back too. So no number goes to two boards, and none is lost.
namespace SerialCounter {

// A new counter file starting at `start`; refused when the file exists.
bool create(const QString &path, quint64 start, QString &error);
// A number for this process's board, at most `largest`.
bool take(const QString &path, quint64 largest, quint64 &number, QString &error);
// The board is done: `used` when it passed, else the number goes back.
bool settle(const QString &path, quint64 number, bool used, QString &error);

} // namespace SerialCounter
