#pragma once

#include <QByteArray>
#include <QtEndian>
#include <vector>

// Builds small ELF files for tests: a header and program headers with their
// data, each field settable, so that a test can make exactly the fault it needs.
struct ElfSegment {
    quint32 type = 1; // PT_LOAD
    quint32 paddr = 0;
    quint32 vaddr = 0;
    QByteArray data;
    quint32 memsz = 0;       // 0: the data's size
    qint64 offsetDelta = 0;  // moves the recorded offset away from the data
};

struct ElfFields {
    quint8 elfClass = 1; // ELFCLASS32
    quint8 data = 1;     // ELFDATA2LSB
    quint16 type = 2;    // ET_EXEC
    quint16 machine = 40; // EM_ARM
    quint32 entry = 0x08000000;
    int headerGap = 0; // bytes between the ELF header and the program headers
};

inline QByteArray elfFile(const std::vector<ElfSegment> &segments, const ElfFields &f = {})
{
    const int headerSize = 52, phSize = 32;
    const int phoff = headerSize + f.headerGap;
    QByteArray out(phoff + phSize * int(segments.size()), '\0');
    auto put16 = [&out](int at, quint16 v) { qToLittleEndian(v, out.data() + at); };
    auto put32 = [&out](int at, quint32 v) { qToLittleEndian(v, out.data() + at); };
    out[0] = 0x7F;
    out[1] = 'E';
    out[2] = 'L';
    out[3] = 'F';
    out[4] = char(f.elfClass);
    out[5] = char(f.data);
    out[6] = 1; // EV_CURRENT
    put16(16, f.type);
    put16(18, f.machine);
    put32(20, 1);
    put32(24, f.entry);
    put32(28, quint32(phoff)); // e_phoff
    put32(32, 0);                   // e_shoff: no sections
    put16(40, quint16(headerSize));
    put16(42, quint16(phSize));
    put16(44, quint16(segments.size()));
    put16(46, 40); // e_shentsize
    for (size_t i = 0; i < segments.size(); ++i) {
        const ElfSegment &s = segments[i];
        const int at = phoff + phSize * int(i);
        const quint32 offset = quint32(out.size());
        out += s.data;
        put32(at, s.type);
        put32(at + 4, quint32(qint64(offset) + s.offsetDelta));
        put32(at + 8, s.vaddr ? s.vaddr : s.paddr);
        put32(at + 12, s.paddr);
        put32(at + 16, quint32(s.data.size()));
        put32(at + 20, s.memsz ? s.memsz : quint32(s.data.size()));
        put32(at + 24, 5);
        put32(at + 28, 4);
    }
    return out;
}
