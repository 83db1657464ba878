/*
 * Lists the functions named in an ELF file held whole in memory. The ELF header leads to the
 * section headers, each symbol table section leads through its link field to its string table, and
 * the function symbols of all such tables go into one list sorted by start. Ranges are checked
 * with fits() before the fields in them are decoded, because u16() and u32() do no checking
 * themselves.
 */
#include "image/ElfSymbols.h"
#include "base/Tr.h"

#include <algorithm>

namespace {

const int kHeaderSize = 52;
const int kSectionHeaderSize = 40;
const int kSymbolSize = 16;
const quint16 kArm = 40;
const quint32 kSymbolTable = 2; // SHT_SYMTAB
const int kFunction = 2;       // STT_FUNC
const int kMaxNameLength = 512;

// Every read is checked against the file's size first.
bool fits(const QByteArray &b, quint64 at, quint64 length)
{
    // Written as a subtraction after the first test, so that a huge length cannot wrap the sum at
    // + length.
    return at <= quint64(b.size()) && length <= quint64(b.size()) - at;
}

quint32 u16(const QByteArray &b, quint64 at)
{
    return quint32(quint8(b[int(at)]) | quint8(b[int(at + 1)]) << 8);
}

quint32 u32(const QByteArray &b, quint64 at)
{
    return u16(b, at) | u16(b, at + 2) << 16;
}

} // namespace

bool readElfFunctions(const QByteArray &file, std::vector<ElfFunction> &functions, QString &error)
{
    functions.clear();
    if (!fits(file, 0, kHeaderSize) || !file.startsWith("\x7f" "ELF") || file.at(4) != 1 || file.at(5) != 1
        || u16(file, 18) != kArm) {
        error = Tr::tr("ELF文件不是32位小端ARM可执行文件");
        return false;
    }
    const quint64 sections = u32(file, 32);
    const quint64 entrySize = u16(file, 46);
    const quint64 count = u16(file, 48);
    if (entrySize < kSectionHeaderSize || !fits(file, sections, entrySize * count)) {
        error = Tr::tr("ELF文件节头读取失败");
        return false;
    }
    bool found = false;
    for (quint64 i = 0; i < count; ++i) {
        const quint64 at = sections + i * entrySize;
        if (u32(file, at + 4) != kSymbolTable)
            continue;
        const quint64 table = u32(file, at + 16);
        const quint64 tableSize = u32(file, at + 20);
        const quint64 link = u32(file, at + 24);
        const quint64 symbolSize = u32(file, at + 36);
        // A symbol size of at least 16 keeps the loop below advancing and each field read inside
        // the entry; link must name an existing section header.
        if (symbolSize < kSymbolSize || !fits(file, table, tableSize) || link >= count) {
            error = Tr::tr("ELF文件符号表读取失败");
            return false;
        }
        const quint64 stringsAt = sections + link * entrySize;
        const quint64 strings = u32(file, stringsAt + 16);
        const quint64 stringsSize = u32(file, stringsAt + 20);
        if (!fits(file, strings, stringsSize)) {
            error = Tr::tr("ELF文件符号表读取失败");
            return false;
        }
        found = true;
        // A partial entry at the end of the table is left out.
        for (quint64 s = table; s + symbolSize <= table + tableSize; s += symbolSize) {
            // The low four bits of st_info are the type, the high four the binding: 0x12 is a
            // global function.
            if ((quint8(file[int(s + 12)]) & 0xF) != kFunction)
                continue;
            const quint64 nameAt = u32(file, s);
            if (nameAt >= stringsSize)
                continue;
            const char *name = file.constData() + strings + nameAt;
            // The name ends at its zero byte, at the end of the string table or after 512 bytes,
            // whichever comes first.
            const int length = int(qstrnlen(name, uint(std::min<quint64>(stringsSize - nameAt, kMaxNameLength))));
            if (length == 0)
                continue;
            // Bit 0 marks Thumb code and is no part of the address: 0x08000101 becomes 0x08000100.
            functions.push_back({QString::fromUtf8(name, length), u32(file, s + 4) & ~1u, u32(file, s + 8)});
        }
    }
    if (!found) {
        error = Tr::tr("ELF文件没有符号表");
        return false;
    }
    // Stable, so that several names for one start keep their symbol table order.
    std::stable_sort(functions.begin(), functions.end(),
              [](const ElfFunction &a, const ElfFunction &b) { return a.start < b.start; });
    return true;
}
