#pragma once

#include <QByteArray>

// Writing Intel HEX: one record line, and a whole image with its 04 records.

// ":" then length, address, type, data and checksum in upper-case hex, and a line feed.
QByteArray hexRecord(int type, quint16 address, const QByteArray &data);
// The bytes at `start` onward in 16-byte data records, a 04 record before each
// 64 KB segment, and the end-of-file record.
QByteArray toIntelHex(const QByteArray &data, quint32 start);
// The same without the end-of-file record: one block of several in a file.
QByteArray hexDataRecords(const QByteArray &data, quint32 start);
// The end-of-file record.
QByteArray hexEndRecord();
