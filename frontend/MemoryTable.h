#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The memory page's table: one row per 16 bytes, the row's address first,
// then one value per cell in the chosen width and byte order; beside it
// each row's bytes as characters.
struct MemoryTable {
    QStringList headers;      // "地址", then the byte offsets in the row
    QList<QStringList> rows;  // address text, then cell texts
    QStringList characters;   // a row's bytes as asciiOf gives them
};

// Printable ASCII as itself, every other byte as a dot.
QString asciiOf(const QByteArray &bytes);

// width: 8, 16 or 32 (anything else counts as 32); bytes: the bytes read
// from `start` on.
MemoryTable layoutMemoryTable(const QByteArray &bytes, quint32 start, int width, bool littleEndian);
// "8-Bit" -> 8, "16-Bit" -> 16, anything else -> 32.
int dataWidthOf(const QString &text);
