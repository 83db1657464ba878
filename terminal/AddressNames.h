#pragma once

#include "image/ElfSymbols.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Names code addresses from a firmware's ELF, so that a fault handler's
// "PC=0x080001a4" reads "PC=0x080001a4 <main+0x20>". Symbols only: a
// function's start and size, no line numbers.
class AddressNames {
public:
    // False with the reason when the file cannot be read or has no symbols.
    bool load(const QString &elfPath, QString &error);
    void setFunctions(std::vector<ElfFunction> list) { functions = std::move(list); }
    bool isEmpty() const { return functions.empty(); }

    // "main+0x20", or "main" at its first byte; empty outside every function.
    // Bit 0 (Thumb, as in LR) is not part of the address.
    QString nameOf(quint32 address) const;
    // The text with " <name+0xN>" after each "0x" and eight hex digits that
    // fall inside a function. Only numbers that end before `limit` are named
    // (the bytes past it are still to be completed); -1 means the whole text.
    QByteArray annotate(const QByteArray &text, int limit = -1) const;

private:
    std::vector<ElfFunction> functions;
};
