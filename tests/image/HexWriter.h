#pragma once

#include <QByteArray>
#include <QString>

// Builds Intel HEX text for tests: records with correct checksums, or wrong on request.
inline QByteArray hexRecord(int type, quint16 address, const QByteArray &data, int checksumDelta = 0)
{
    QByteArray bytes;
    bytes.append(char(data.size())).append(char(address >> 8)).append(char(address & 0xFF)).append(char(type));
    bytes.append(data);
    int sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    bytes.append(char((-sum + checksumDelta) & 0xFF));
    return ":" + bytes.toHex().toUpper();
}

inline QByteArray linearAddressRecord(quint16 upper)
{
    return hexRecord(4, 0, QByteArray().append(char(upper >> 8)).append(char(upper & 0xFF)));
}

inline QByteArray segmentAddressRecord(quint16 segment)
{
    return hexRecord(2, 0, QByteArray().append(char(segment >> 8)).append(char(segment & 0xFF)));
}

inline QByteArray endRecord()
{
    return ":00000001FF";
}

// Deterministic bytes for a test image.
inline QByteArray pattern(int size, int seed = 1)
{
    QByteArray data(size, '\0');
    quint32 x = quint32(seed) * 2654435761u;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = char(x >> 16);
    }
    return data;
}

// Data records of `recordSize` bytes for `data` from the 16-bit offset `start` on.
inline QByteArray dataRecords(const QByteArray &data, quint16 start, int recordSize)
{
    QByteArray text;
    for (int pos = 0; pos < data.size(); pos += recordSize)
        text += hexRecord(0, quint16(start + pos), data.mid(pos, recordSize)) + "\n";
    return text;
}
