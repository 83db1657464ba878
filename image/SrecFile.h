#pragma once

#include "image/ImageSource.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// Motorola S-records: S0 header (ignored), S1/S2/S3 data with 16-, 24- and
// 32-bit addresses, S5/S6 record counts (checked when present), S7/S8/S9 end.

// Validates the whole file from its start, line by line, with the line of the
// first fault. On success lowest and highestEnd bound the data addresses
// (highestEnd is 0 when the file holds no data).
bool checkSrecFile(QIODevice &file, quint64 &lowest, quint64 &highestEnd, QString &error);

// Reads the data records of a validated file, from its start.
class SrecDataReader {
public:
    explicit SrecDataReader(QIODevice &file);
    // The next data record's address and bytes; false at the end of the data.
    bool next(quint32 &address, QByteArray &data);
    int lineNumber() const { return line; }

private:
    QIODevice &file;
    bool ended = false;
    int line = 0;
};

class SrecImageSource : public PlacedImageSource {
public:
    using PlacedImageSource::PlacedImageSource;
    bool load(quint64 maxSpan, QString &error) override;
};

// The bytes at `start` onward as S-records: an S0 header, S3 data records of
// 16 bytes, the S5 (or S6) count and the S7 end.
QByteArray toSrecords(const QByteArray &data, quint32 start);
