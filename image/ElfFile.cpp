#include "image/ElfFile.h"
#include "base/Tr.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <gelf.h>
#include <libelf.h>
#include <memory>
#include <vector>

namespace {

struct Segment {
    quint64 address = 0;
    quint64 offset = 0;
    quint64 size = 0;
    size_t header = 0; // its program header's index, as readelf numbers them
    quint64 end() const { return address + size; }
};

struct ElfCloser {
    void operator()(Elf *elf) const { elf_end(elf); }
};
using ElfHandle = std::unique_ptr<Elf, ElfCloser>;

// A file on disk is read as libelf needs it; anything else (standard input
// copied, a buffer) from memory.
ElfHandle openElf(QIODevice &file, QByteArray &contents)
{
    static const bool ready = elf_version(EV_CURRENT) != EV_NONE;
    if (!ready)
        return nullptr;
    auto *onDisk = qobject_cast<QFile *>(&file);
    if (onDisk && onDisk->handle() >= 0)
        return ElfHandle(elf_begin(onDisk->handle(), ELF_C_READ, nullptr));
    file.seek(0);
    contents = file.readAll();
    return ElfHandle(elf_memory(contents.data(), size_t(contents.size())));
}

} // namespace

bool ElfImageSource::load(quint64 maxSpan, QString &error)
{
    QByteArray contents;
    const ElfHandle elf = openElf(file, contents);
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) {
        error = Tr::tr("ELF文件格式错误：不是ELF文件");
        return false;
    }
    GElf_Ehdr header;
    if (gelf_getclass(elf.get()) != ELFCLASS32 || !gelf_getehdr(elf.get(), &header)
        || header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_machine != EM_ARM || header.e_type != ET_EXEC) {
        error = Tr::tr("ELF文件不是32位小端ARM可执行文件");
        return false;
    }
    size_t count = 0;
    // Program headers past the end of the file read as none: the header's own count tells.
    if (elf_getphdrnum(elf.get(), &count) != 0 || (count == 0 && header.e_phnum > 0)) {
        error = Tr::tr("ELF文件程序头读取失败");
        return false;
    }
    const quint64 fileSize = quint64(file.size());
    std::vector<Segment> segments;
    for (size_t i = 0; i < count; ++i) {
        // Copied out: in a file read from memory the headers may lie at any
        // offset, unaligned for a direct Elf32_Phdr.
        GElf_Phdr h;
        if (!gelf_getphdr(elf.get(), int(i), &h)) {
            error = Tr::tr("ELF文件程序头读取失败");
            return false;
        }
        if (h.p_type != PT_LOAD || h.p_filesz == 0)
            continue;
        const Segment s{quint64(h.p_paddr), quint64(h.p_offset), quint64(h.p_filesz), i};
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
        Elf_Data *data = elf_getdata_rawchunk(elf.get(), off_t(s.offset), size_t(s.size), ELF_T_BYTE);
        bool overlap = false;
        if (!data || !data->d_buf || data->d_size != s.size
            || !place(s.address, QByteArray(static_cast<const char *>(data->d_buf), int(s.size)), overlap)) {
            error = Tr::tr("ELF程序段读取失败，程序头：%1").arg(s.header);
            return false;
        }
    }
    findRuns();
    return true;
}
