#pragma once

#include <QByteArray>

class QIODevice;

// What the line-based firmware formats (Intel HEX, S-records) share.

// Two hex digits at pos; -1 if they are not both hex digits.
int hexByte(const QByteArray &line, int pos);

// A line as read, terminator included, at most `cap` bytes. `overlong` is
// set when the line went on past the cap; the rest is skipped, so that no
// line longer than any record is ever held in memory whole.
QByteArray readCappedLine(QIODevice &file, qint64 cap, bool &overlong);
