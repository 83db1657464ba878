/*
 * Reads and writes S-record text. Loading takes two passes over the file: checkSrecFile validates
 * each line and finds the address bounds, then SrecDataReader starts again from the top and yields
 * the data records to be placed in the buffer sized from those bounds. Both passes use
 * parseRecord, but only the first reports its errors, so the reader relies on the check having
 * passed. In the other direction, toSrecords builds its text from single records.
 */
#include "image/SrecFile.h"
#include "base/Tr.h"
#include "image/RecordLines.h"

#include <QIODevice>

namespace {

// The longest valid record is "Sn", a count of 255 and its 255 bytes.
const qint64 kLineCap = 1024;
const int kDataPerRecord = 16;

// Address bytes by record type; 0 where the type is not a record.
int addressBytes(int type)
{
    switch (type) {
    case 0: case 1: case 5: case 9: return 2;
    case 2: case 6: case 8: return 3;
    case 3: case 7: return 4;
    default: return 0; // S4 is reserved
    }
}

QString lineMessage(const char *text, int line)
{
    return Tr::tr(text) + QString::number(line);
}

// One record line, trimmed and checked: its type, address and data bytes.
struct Record {
    int type = 0;
    quint32 address = 0;
    QByteArray data;
};

// Takes a line apart in stages, each relying on the one before. In S1051000ABCD72 the count 5
// covers 2 address bytes, 2 data bytes and the checksum, so 6 bytes are decoded in all; the
// address is 0x1000 and the data AB CD.
bool parseRecord(const QByteArray &line, Record &r, QString &error, int lineNumber)
{
    if (line.size() < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9' || line.size() % 2 != 0) {
        error = lineMessage(QT_TRANSLATE_NOOP("Tr", "数据行格式错误，行号："), lineNumber);
        return false;
    }
    r.type = line[1] - '0';
    const int width = addressBytes(r.type);
    if (width == 0) {
        error = lineMessage(QT_TRANSLATE_NOOP("Tr", "数据行类型错误，行号："), lineNumber);
        return false;
    }
    const QByteArray bytes = QByteArray::fromHex(line.mid(2));
    // fromHex skips characters that are not hex digits instead of failing, so every pair is
    // checked before the decoded bytes are used.
    for (int pos = 2; pos < line.size(); pos += 2) {
        if (hexByte(line, pos) < 0) {
            error = lineMessage(QT_TRANSLATE_NOOP("Tr", "数据行格式错误，行号："), lineNumber);
            return false;
        }
    }
    const int count = quint8(bytes[0]);
    // The count leaves itself out, hence the + 1. It must cover at least the address and the
    // checksum, or the data length worked out below would be negative.
    if (bytes.size() != count + 1 || count < width + 1) {
        error = lineMessage(QT_TRANSLATE_NOOP("Tr", "数据行长度错误，行号："), lineNumber);
        return false;
    }
    int sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    // The checksum is the complement of the sum of the bytes before it, so adding it in gives 0xFF
    // in the low byte. In the example above, 0x18D + 0x72 = 0x1FF.
    if ((sum & 0xFF) != 0xFF) {
        error = lineMessage(QT_TRANSLATE_NOOP("Tr", "数据行校验码错误，行号："), lineNumber);
        return false;
    }
    r.address = 0;
    for (int i = 0; i < width; ++i)
        r.address = r.address << 8 | quint8(bytes[1 + i]);
    r.data = bytes.mid(1 + width, count - width - 1);
    return true;
}

bool isData(int type) { return type >= 1 && type <= 3; }
bool isEnd(int type) { return type >= 7; }
bool isCount(int type) { return type == 5 || type == 6; }

// The inverse of parseRecord. Address and data together must stay within 254 bytes, because the
// count is a single byte that also covers the checksum.
QByteArray record(int type, quint32 address, const QByteArray &data)
{
    const int width = addressBytes(type);
    QByteArray bytes;
    bytes.append(char(width + data.size() + 1));
    for (int i = width - 1; i >= 0; --i)
        bytes.append(char((address >> (8 * i)) & 0xFF));
    bytes.append(data);
    int sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    bytes.append(char(~sum & 0xFF));
    return "S" + QByteArray::number(type) + bytes.toHex().toUpper() + "\n";
}

} // namespace

bool checkSrecFile(QIODevice &file, quint64 &lowest, quint64 &highestEnd, QString &error)
{
    file.seek(0);
    // Starts at the largest value so that the first data record replaces it.
    lowest = ~quint64(0);
    highestEnd = 0;
    int lineNumber = 0;
    int dataRecords = 0;
    bool any = false;
    bool ended = false;
    while (!file.atEnd()) {
        bool overlong = false;
        const QByteArray line = readCappedLine(file, kLineCap, overlong).trimmed();
        ++lineNumber;
        if (line.isEmpty() && !overlong)
            continue;
        any = true;
        Record r;
        if (overlong) {
            error = lineMessage(QT_TRANSLATE_NOOP("Tr", "数据行长度错误，行号："), lineNumber);
            return false;
        }
        if (!parseRecord(line, r, error, lineNumber))
            return false;
        // Leaving here also keeps ended set; otherwise a data record after the end record would
        // clear it again below.
        if (ended)
            continue; // checked, but past the end nothing counts
        if (isData(r.type) && !r.data.isEmpty()) {
            lowest = qMin<quint64>(lowest, r.address);
            // The end is summed in 64 bits: a byte at 0xFFFFFFFF gives 0x100000000 and not 0,
            // which stands for a file without data.
            highestEnd = qMax<quint64>(highestEnd, quint64(r.address) + quint64(r.data.size()));
        }
        // Data records with no bytes are counted too, although they do not widen the bounds.
        dataRecords += isData(r.type) ? 1 : 0;
        // A count record carries its number in the address field and is compared with the data
        // records seen so far, not with the total of the file.
        if (isCount(r.type) && r.address != quint32(dataRecords)) {
            error = lineMessage(QT_TRANSLATE_NOOP("Tr", "数据行数量错误，行号："), lineNumber);
            return false;
        }
        ended = isEnd(r.type);
    }
    if (!any) {
        error = Tr::tr("文件校验错误，文件为空");
        return false;
    }
    // A file cut short in copying parses line by line; only its missing end record tells.
    if (!ended) {
        error = lineMessage(QT_TRANSLATE_NOOP("Tr", "文件缺少结束记录，行号："), lineNumber);
        return false;
    }
    if (highestEnd == 0)
        lowest = 0;
    return true;
}

SrecDataReader::SrecDataReader(QIODevice &file) : file(file)
{
    // The check leaves the device at its end, so the second pass has to rewind.
    file.seek(0);
}

bool SrecDataReader::next(quint32 &address, QByteArray &data)
{
    while (!ended && !file.atEnd()) {
        bool overlong = false;
        const QByteArray text = readCappedLine(file, kLineCap, overlong).trimmed();
        // Blank and skipped lines are counted as well, so lineNumber matches the line in the file
        // when placing a record fails.
        ++line;
        Record r;
        QString ignored;
        if (text.isEmpty() || !parseRecord(text, r, ignored, 0))
            continue;
        if (isEnd(r.type)) {
            ended = true;
            break;
        }
        if (!isData(r.type) || r.data.isEmpty())
            continue;
        address = r.address;
        data = r.data;
        return true;
    }
    return false;
}

bool SrecImageSource::load(quint64 maxSpan, QString &error)
{
    quint64 lowest = 0, highestEnd = 0;
    if (!checkSrecFile(file, lowest, highestEnd, error))
        return false;
    // A span that is too large and a file without data both leave nothing to place, and both count
    // as loaded.
    if (!hold(lowest, highestEnd, maxSpan) || highestEnd == 0)
        return true;
    SrecDataReader reader(file);
    return placeRecords(reader, error);
}

QByteArray toSrecords(const QByteArray &data, quint32 start)
{
    QByteArray text = record(0, 0, QByteArray());
    int records = 0;
    // The last record may be shorter: 40 bytes make records of 16, 16 and 8, and the count record
    // after them is S5030003F9.
    for (int pos = 0; pos < data.size(); pos += kDataPerRecord, ++records)
        text += record(3, start + quint32(pos), data.mid(pos, kDataPerRecord));
    // S5 has room for a 16-bit count, which lasts up to 65535 records or 1048560 bytes; beyond
    // that the 24-bit S6 is needed.
    text += records <= 0xFFFF ? record(5, quint32(records), QByteArray()) : record(6, quint32(records), QByteArray());
    return text + record(7, start, QByteArray());
}
