#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The memory page's table: one row per 16 bytes, the row's address first,
// then one value per cell in the chosen width and byte order.
struct MemoryTable {
    QStringList headers;      // "地址", then the byte offsets in the row
    QList<QStringList> rows;  // address text, then cell texts
};

// width: 8, 16 or 32 (anything else counts as 32); bytes: the bytes read
// from `start` on.
MemoryTable layoutMemoryTable(const QByteArray &bytes, quint32 start, int width, bool littleEndian);
// "8-Bit" -> 8, "16-Bit" -> 16, anything else -> 32.
int dataWidthOf(const QString &text);
