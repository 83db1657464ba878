/*
 * Formats a block of bytes as the text of a hex table, with a matching character column.
 * layoutMemoryTable consumes the block cell by cell and closes a row after 16 bytes or when the
 * bytes run out, so `rows` and `characters` stay the same length. Empty input gives headers and no
 * rows.
 */
#include "frontend/MemoryTable.h"
#include "base/Tr.h"

namespace {
const int kBytesPerRow = 16;
}

QString asciiOf(const QByteArray &bytes)
{
    QString text(bytes.size(), QLatin1Char('.'));
    for (int i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        // Without the unsigned copy, bytes from 0x80 up could compare as negative where char is
        // signed.
        if (b >= 0x20 && b < 0x7F)
            text[i] = QLatin1Char(char(b));
    }
    return text;
}

int dataWidthOf(const QString &text)
{
    if (text == QLatin1String("8-Bit"))
        return 8;
    if (text == QLatin1String("16-Bit"))
        return 16;
    return 32;
}

MemoryTable layoutMemoryTable(const QByteArray &bytes, quint32 start, int width, bool littleEndian)
{
    // Leaves cells of 1, 2 or 4 bytes, each of which divides the 16-byte row evenly.
    if (width != 8 && width != 16)
        width = 32;
    const int bytesPerCell = width / 8;
    const int digits = bytesPerCell * 2;
    MemoryTable table;
    table.headers << Tr::tr("地址");
    for (int offset = 0; offset < kBytesPerRow; offset += bytesPerCell)
        table.headers << QString::number(offset, 16).toUpper();
    const int cellsPerRow = table.headers.size() - 1;

    // Each cell is formatted straight from the bytes, the byte at the highest
    // address first for little endian, and a short last cell padded with
    // zeros in front.
    static const char kDigits[] = "0123456789ABCDEF";
    quint32 address = start;
    // `pos` moves only in the cell loop below, by the bytes each cell really used.
    for (int pos = 0; pos < bytes.size();) {
        QStringList row{QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper()};
        row.reserve(cellsPerRow + 1);
        const int rowStart = pos;
        for (int c = 0; c < cellsPerRow && pos < bytes.size(); ++c) {
            const int n = qMin(bytesPerCell, bytes.size() - pos);
            QString cell(digits, QLatin1Char('0'));
            for (int i = 0; i < n; ++i) {
                const quint8 b = quint8(bytes[pos + (littleEndian ? n - 1 - i : i)]);
                // Right-aligns a short cell: bytes 12 34 left for a 32-bit little endian cell
                // start at digit 4 and give 00003412.
                const int at = digits - 2 * n + 2 * i;
                cell[at] = QLatin1Char(kDigits[b >> 4]);
                cell[at + 1] = QLatin1Char(kDigits[b & 0xF]);
            }
            row << cell;
            pos += n;
            address += quint32(n);
        }
        table.rows << row;
        table.characters << asciiOf(bytes.mid(rowStart, pos - rowStart));
    }
    return table;
}
