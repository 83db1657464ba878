#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// A function of a firmware's symbol table: where its code starts (the Thumb
// bit cleared) and how many bytes it spans.
struct ElfFunction {
    QString name;
    quint32 start = 0;
    quint32 size = 0;
};

// The functions of a 32-bit little-endian ARM ELF file's symbol table
// (.symtab, with its string table), sorted by start; no debugging data is
// read. False with the reason when the file is no such ELF or has no symbol
// table (a stripped build).
bool readElfFunctions(const QByteArray &file, std::vector<ElfFunction> &functions, QString &error);
