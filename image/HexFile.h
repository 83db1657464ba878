#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Intel HEX: validation with line-numbered messages, and a reader that yields
// the data records with the addresses their records give.

// One record line, trimmed: all its bytes, checksum included, sum to 0 mod 256.
bool hexRecordChecksumOk(const QByteArray &line);

// Validates the whole file from its start. On success dataSize is the span of
// whole words from the word of the lowest data address to that of the highest,
// and baseAddress the lowest data address (the first line's extended address
// when the file holds no data). Streams the file; lines are read with a cap.
bool checkHexFile(QIODevice &file, qint64 &dataSize, quint32 &baseAddress, QString &error);

// Reads the data records of a validated file, from its start.
class HexDataReader {
public:
    explicit HexDataReader(QIODevice &file);
    // The next data record's address and bytes; false at the end of the data.
    bool next(quint32 &address, QByteArray &data);
    // The file line of the record last yielded, counted from 1.
    int lineNumber() const { return line; }

private:
    QIODevice &file;
    quint32 upperAddress = 0;
    bool ended = false;
    int line = 0;
};
