#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The serial numbers of a lot, kept in a small text file that every vmisp-cli
// flashing its boards shares under an exclusive lock:
//   next=1004
//   free=1001
//   held=1002:4711
//   sent=1003:4712
// A board takes a number (the lowest given back, else the next) and holds it
// while it is flashed. Just before the block that carries it goes to the
// chip the number is marked sent: from then on it may be on the board, so it is used
// up whatever happens next (passed, failed, stopped or killed). Only a
// number that never left the host goes back: a board refused before any
// write, or a holder that died before sending it. So no number goes to two
// boards.
namespace SerialCounter {

// The file is a counter file this tool keeps (read only, not locked).
bool isCounterFile(const QString &path);
// A new counter file starting at `start`; refused when the file exists.
bool create(const QString &path, quint64 start, QString &error);
// A number for this process's board, at most `largest`.
bool take(const QString &path, quint64 largest, quint64 &number, QString &error);
// The number's bytes are about to go to the chip.
bool markSent(const QString &path, quint64 number, QString &error);
// The board is done: a number that was sent is used up, else it goes back.
bool settle(const QString &path, quint64 number, QString &error);
// What a process that is gone still held: numbers sent are used up, the
// others go back. `sent` gets the numbers that may be on its board.
bool settleFor(const QString &path, qint64 pid, QList<quint64> &sent, QString &error);

// What the file says now, read once without its lock (for moving a lot
// elsewhere once its stations have stopped): the next new number, those
// given back, and those still held.
bool snapshot(const QString &path, quint64 &next, QList<quint64> &free, QList<quint64> &held, QString &error);

} // namespace SerialCounter
