/*
 * Validates Intel HEX text and then reads its data records in a second pass. checkHexFile() goes
 * through the file line by line, tests each record's length and checksum and works out the address
 * span; HexDataReader then rewinds the same file and decodes without repeating those tests, so it
 * must be given only a file that passed. Both follow the extended address records through
 * upperAddressOf(), so the span and the yielded addresses agree.
 */
#include "image/HexFile.h"
#include "base/Tr.h"
#include "image/BinFile.h"
#include "image/RecordLines.h"

#include <QIODevice>

namespace {

const int kTypeData = 0x00;
const int kTypeEnd = 0x01;
const int kTypeSegmentAddress = 0x02;
const int kTypeLinearAddress = 0x04;
// The colon, two digits of length, four of address, two of type and two of checksum.
const int kMinRecordLength = 11;
// The longest valid record is 2 * 255 + 11 characters; anything beyond this
// is not a record, and is never held in memory whole.
const qint64 kLineCap = 4096;

// The address a type 02 or 04 record sets for the data records after it.
bool upperAddressOf(const QByteArray &record, int type, quint32 &upper)
{
    const int n = hexByte(record, 1);
    const int hi = hexByte(record, 9), lo = hexByte(record, 11);
    if (n != 2 || hi < 0 || lo < 0)
        return false;
    const quint32 value = quint32(hi * 256 + lo);
    // Type 04 gives the upper 16 bits, type 02 a paragraph number: 0x0800 becomes 0x08000000 as
    // type 04, and 0x1000 becomes 0x10000 as type 02.
    upper = type == kTypeLinearAddress ? value << 16 : value << 4;
    return true;
}

QString lineMessage(const char *text, int line)
{
    return Tr::tr(text) + QString::number(line);
}

} // namespace

bool hexRecordChecksumOk(const QByteArray &line)
{
    const int start = line.startsWith(':') ? 1 : 0;
    const int digits = line.size() - start;
    // A whole record has 2n + 11 characters, so one that lacks its colon but has that length
    // leaves an odd number of digits and fails here.
    if (digits < 2 || digits % 2 != 0)
        return false;
    int sum = 0;
    for (int pos = start; pos < line.size(); pos += 2) {
        const int b = hexByte(line, pos);
        if (b < 0)
            return false;
        sum += b;
    }
    // For :00000001FF the sum is 0x01 + 0xFF = 0x100, whose low byte is 0.
    return (sum & 0xFF) == 0;
}

bool checkHexFile(QIODevice &file, qint64 &dataSize, quint32 &baseAddress, QString &error)
{
    file.seek(0);
    int lineNumber = 0;
    QByteArray line;
    bool overlong = false;
    while (line.isEmpty()) {
        if (file.atEnd()) {
            error = Tr::tr("文件校验错误，文件为空");
            return false;
        }
        line = readCappedLine(file, kLineCap, overlong);
        // Blank lines are counted too, so messages give the line number an editor shows.
        ++lineNumber;
    }

    const QByteArray first = line.trimmed();
    // An extended address record carries two data bytes: 2 * 2 + 11 = 15 characters.
    if (first.size() != 15 || overlong) {
        error = lineMessage(QT_TRANSLATE_NOOP("Tr", "基地址行格式长度错误，行号："), lineNumber);
        return false;
    }
    if (hexByte(first, 1) != 2) {
        error = lineMessage(QT_TRANSLATE_NOOP("Tr", "基地址行数据长度错误，行号："), lineNumber);
        return false;
    }
    if (hexByte(first, 7) != kTypeLinearAddress) {
        error = lineMessage(QT_TRANSLATE_NOOP("Tr", "基地址行数据类型错误，行号："), lineNumber);
        return false;
    }
    if (!hexRecordChecksumOk(first)) {
        error = lineMessage(QT_TRANSLATE_NOOP("Tr", "基地址行校验码错误，行号："), lineNumber);
        return false;
    }
    quint32 upper = 0;
    if (!upperAddressOf(first, kTypeLinearAddress, upper)) {
        error = lineMessage(QT_TRANSLATE_NOOP("Tr", "基地址转换失败，行号："), lineNumber);
        return false;
    }

    // The span of the data the reader will yield, placed by address.
    quint64 lowest = ~quint64(0), highestEnd = 0;
    // Later lines are still checked for form once this is set; they just no longer change the
    // span.
    bool dataEnded = false;
    // A file cut short in copying still parses line by line; only its
    // missing end-of-file record tells.
    bool endRecordSeen = false;
    while (!file.atEnd()) {
        line = readCappedLine(file, kLineCap, overlong);
        ++lineNumber;
        if (line.isEmpty())
            continue;
        const QByteArray record = line.trimmed();
        if (record.size() < kMinRecordLength) {
            error = lineMessage(QT_TRANSLATE_NOOP("Tr", "数据行长度不符合要求，行号："), lineNumber);
            return false;
        }
        // An unreadable length counts as 0 here; if the line then passes as 11 characters long,
        // the checksum test below rejects its bad digits.
        const int n = qMax(0, hexByte(record, 1));
        if (overlong || record.size() != 2 * n + kMinRecordLength) {
            error = lineMessage(QT_TRANSLATE_NOOP("Tr", "数据行长度错误，行号："), lineNumber);
            return false;
        }
        if (!hexRecordChecksumOk(record)) {
            error = lineMessage(QT_TRANSLATE_NOOP("Tr", "数据行校验码错误，行号："), lineNumber);
            return false;
        }
        const int type = hexByte(record, 7);
        // Noted ahead of the skip below, since an end record normally has no data bytes.
        if (type == kTypeEnd)
            endRecordSeen = true;
        if (dataEnded || n == 0)
            continue;
        if (type == kTypeData) {
            // Summed in 64 bits so that data ending at the top of the address space does not wrap:
            // 0xFFFFFFF0 plus 16 bytes ends at 0x100000000.
            const quint64 address = quint64(upper) + quint64(hexByte(record, 3) * 256 + hexByte(record, 5));
            lowest = qMin(lowest, address);
            highestEnd = qMax(highestEnd, address + quint64(n));
        } else if (type == kTypeLinearAddress || type == kTypeSegmentAddress) {
            upperAddressOf(record, type, upper);
        } else if (type == kTypeEnd) {
            dataEnded = true; // the reader stops here too
        }
    }

    if (!endRecordSeen) {
        error = lineMessage(QT_TRANSLATE_NOOP("Tr", "文件缺少结束记录，行号："), lineNumber);
        return false;
    }
    // Each data record counted has at least one byte, so an end of 0 can only mean there were
    // none.
    if (highestEnd == 0) {
        baseAddress = upper;
        dataSize = 0;
    } else {
        // Whole words from the word of the lowest address to that of the highest.
        baseAddress = quint32(lowest);
        // Data from 0x08000002 up to 0x08000009 gives 0x0800000C - 0x08000000 = 12 bytes, while
        // baseAddress stays 0x08000002.
        dataSize = qint64((highestEnd + 3) / 4 * 4 - (lowest & ~quint64(3)));
    }
    return true;
}

// Keeps a reference to the file, which must outlive the reader; the rewind is needed because
// validation leaves the position at the end.
HexDataReader::HexDataReader(QIODevice &file) : file(file)
{
    file.seek(0);
}

bool HexDataReader::next(quint32 &address, QByteArray &data)
{
    bool overlong = false;
    while (!ended && !file.atEnd()) {
        // Validation trimmed the lines, so the reader does too.
        const QByteArray record = readCappedLine(file, kLineCap, overlong).trimmed();
        // Skipped lines count as well, so lineNumber() matches the numbering in the validation
        // messages.
        ++line;
        const int n = hexByte(record, 1);
        if (record.isEmpty() || n <= 0)
            continue;
        const int type = hexByte(record, 7);
        if (type == kTypeEnd) {
            ended = true;
            break;
        }
        if (type == kTypeLinearAddress || type == kTypeSegmentAddress) {
            upperAddressOf(record, type, upperAddress);
            continue;
        }
        if (type != kTypeData)
            continue;
        address = upperAddress + quint32(hexByte(record, 3) * 256 + hexByte(record, 5));
        // The data digits start after the colon and eight header digits; taking 2n of them leaves
        // the checksum out.
        data = QByteArray::fromHex(record.mid(9, 2 * n));
        return true;
    }
    return false;
}

bool checkBinFile(QIODevice &file, qint64 &dataSize)
{
    // Raw bytes have no structure to test, so a file of whatever size passes, an empty one
    // included.
    dataSize = file.size();
    return true;
}
