/*
 * Turns a block of bytes into Intel HEX text. hexDataRecords() cuts the block into records,
 * putting an extended address record ahead of each new 64 KB segment, and hexRecord() formats each
 * one with its checksum. Several blocks can share a file if hexEndRecord() is added once, after
 * the last.
 */
#include "image/HexWriter.h"

namespace {

const int kTypeData = 0x00;
const int kTypeLinearAddress = 0x04;
const int kRecordData = 16;

QByteArray upperAddress(quint32 address)
{
    return QByteArray().append(char(address >> 24)).append(char((address >> 16) & 0xFF));
}

} // namespace

QByteArray hexRecord(int type, quint16 address, const QByteArray &data)
{
    QByteArray r;
    // The length field is one byte, so data may hold at most 255 bytes.
    r.append(char(data.size())).append(char(address >> 8)).append(char(address & 0xFF)).append(char(type));
    r.append(data);
    int sum = 0;
    for (char b : r)
        sum += quint8(b);
    // The two's complement makes the whole record sum to 0 mod 256: a sum of 0x01 gives 0xFF.
    r.append(char(-sum & 0xFF));
    return ":" + r.toHex().toUpper() + "\n";
}

QByteArray toIntelHex(const QByteArray &data, quint32 start)
{
    return hexDataRecords(data, start) + hexEndRecord();
}

QByteArray hexEndRecord()
{
    return QByteArrayLiteral(":00000001FF\n");
}

QByteArray hexDataRecords(const QByteArray &data, quint32 start)
{
    QByteArray text;
    // No address shifted right by 16 can equal this, so the first byte always brings out an
    // address record.
    quint32 segment = ~0u;
    for (int pos = 0; pos < data.size();) {
        const quint32 address = start + quint32(pos);
        if ((address >> 16) != segment) {
            segment = address >> 16;
            text += hexRecord(kTypeLinearAddress, 0, upperAddress(address));
        }
        // A record never crosses into the next 64 KB segment.
        const int n = int(qMin<quint32>(kRecordData, qMin<quint32>(quint32(data.size() - pos),
                                                                   0x10000 - (address & 0xFFFF))));
        // At 0x0800FFF8 only 8 bytes fit; the next pass starts at 0x08010000 with a new address
        // record.
        text += hexRecord(kTypeData, quint16(address & 0xFFFF), data.mid(pos, n));
        pos += n;
    }
    // Empty data still yields its address record, which checkHexFile() requires as the first line.
    if (segment == ~0u)
        text += hexRecord(kTypeLinearAddress, 0, upperAddress(start));
    return text;
}
