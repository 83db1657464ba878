#include "image/ElfFile.h"
#include "base/Tr.h"

#include <QIODevice>

#include <algorithm>
#include <limits>
#include <vector>

// The reader is our own, the same on every system: it reads the ELF header
// and the program headers, nothing else, with every offset and count checked
// against the file's size before it is used.
namespace {

// The fields this reader uses, at their offsets in an ELF32 file.
const int kIdentSize = 16;
const int kHeaderSize = 52;
const int kProgramHeaderSize = 32;
const int kSectionHeaderSize = 40;
const char kMagic[] = "\x7f" "ELF";
const int kClass32 = 1;
const int kLittleEndian = 1;
const quint16 kExecutable = 2;
const quint16 kArm = 40;
const quint32 kLoad = 1;
// e_phnum's value when the count is too large for it: section 0's sh_info holds it.
const quint16 kManyProgramHeaders = 0xffff;

struct Segment {
    quint64 address = 0;
    quint64 offset = 0;
    quint64 size = 0;
    size_t header = 0; // its program header's index, as readelf numbers them
    quint64 end() const { return address + size; }
};

quint16 u16(const QByteArray &b, qint64 at)
{
    return quint16(quint8(b[int(at)]) | quint8(b[int(at + 1)]) << 8);
}

quint32 u32(const QByteArray &b, qint64 at)
{
    return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16;
}

// `length` bytes at `offset` of the file, or false when they are not all there.
bool readAt(QIODevice &file, quint64 offset, quint64 length, QByteArray &bytes)
{
    const quint64 size = quint64(file.size());
    if (offset > size || length > size - offset || length > quint64(std::numeric_limits<int>::max()))
        return false;
    if (!file.seek(qint64(offset)))
        return false;
    bytes = file.read(qint64(length));
    return quint64(bytes.size()) == length;
}

} // namespace

bool ElfImageSource::load(quint64 maxSpan, QString &error)
{
    QByteArray header;
    if (!readAt(file, 0, kIdentSize, header) || !header.startsWith(QByteArray(kMagic, 4))) {
        error = Tr::tr("ELF文件格式错误：不是ELF文件");
        return false;
    }
    const bool ours = header.at(4) == char(kClass32) && header.at(5) == char(kLittleEndian);
    if (!ours || !readAt(file, 0, kHeaderSize, header) || u16(header, 18) != kArm
        || u16(header, 16) != kExecutable) {
        error = Tr::tr("ELF文件不是32位小端ARM可执行文件");
        return false;
    }
    const quint64 programHeaders = u32(header, 28);
    const quint64 entrySize = u16(header, 42);
    quint64 count = u16(header, 44);
    if (count == kManyProgramHeaders) {
        QByteArray section;
        if (!readAt(file, u32(header, 32), kSectionHeaderSize, section) || u16(header, 46) < kSectionHeaderSize) {
            error = Tr::tr("ELF文件程序头读取失败");
            return false;
        }
        count = u32(section, 28);
    }
    QByteArray table;
    if (count > 0
        && (entrySize != kProgramHeaderSize || !readAt(file, programHeaders, count * entrySize, table))) {
        error = Tr::tr("ELF文件程序头读取失败");
        return false;
    }
    const quint64 fileSize = quint64(file.size());
    std::vector<Segment> segments;
    for (size_t i = 0; i < count; ++i) {
        const qint64 at = qint64(i * kProgramHeaderSize);
        const quint32 type = u32(table, at), offset = u32(table, at + 4), physical = u32(table, at + 12),
                      fileBytes = u32(table, at + 16);
        if (type != kLoad || fileBytes == 0)
            continue;
        const Segment s{physical, offset, fileBytes, i};
        if (s.offset + s.size > fileSize) {
            error = Tr::tr("ELF程序段数据超出文件范围，程序头：%1").arg(i);
            return false;
        }
        segments.push_back(s);
    }
    std::sort(segments.begin(), segments.end(),
              [](const Segment &a, const Segment &b) { return a.address < b.address; });
    for (size_t i = 1; i < segments.size(); ++i) {
        if (segments[i].address < segments[i - 1].end()) {
            error = Tr::tr("ELF程序段地址重叠，程序头：%1和%2")
                        .arg(qMin(segments[i - 1].header, segments[i].header))
                        .arg(qMax(segments[i - 1].header, segments[i].header));
            return false;
        }
    }
    if (segments.empty()) {
        hold(0, 0, maxSpan);
        return true;
    }
    quint64 highestEnd = 0;
    for (const Segment &s : segments)
        highestEnd = qMax(highestEnd, s.end());
    if (!hold(segments.front().address, highestEnd, maxSpan))
        return true;
    for (const Segment &s : segments) {
        QByteArray data;
        bool overlap = false;
        if (!readAt(file, s.offset, s.size, data) || !place(s.address, data, overlap)) {
            error = Tr::tr("ELF程序段读取失败，程序头：%1").arg(s.header);
            return false;
        }
    }
    findRuns();
    return true;
}
