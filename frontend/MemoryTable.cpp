#include "frontend/MemoryTable.h"

namespace {
const int kBytesPerRow = 16;
}

int dataWidthOf(const QString &text)
{
    if (text == QLatin1String("8-Bit"))
        return 8;
    if (text == QLatin1String("16-Bit"))
        return 16;
    return 32;
}

MemoryTable layoutMemoryTable(const QString &hex, quint32 start, int width, bool littleEndian)
{
    if (width != 8 && width != 16)
        width = 32;
    const int bytesPerCell = width / 8;
    const int digits = bytesPerCell * 2;
    MemoryTable table;
    table.headers << QStringLiteral("地址");
    for (int offset = 0; offset < kBytesPerRow; offset += bytesPerCell)
        table.headers << QString::number(offset, 16).toUpper();
    const int cellsPerRow = table.headers.size() - 1;

    quint32 address = start;
    QString rest = hex;
    while (!rest.isEmpty()) {
        QStringList row{QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0')).toUpper()};
        for (int cell = 0; cell < cellsPerRow && !rest.isEmpty(); ++cell) {
            QString part = rest.left(digits);
            if (littleEndian) {
                // The byte at the highest address comes first.
                QString reversed;
                for (int i = part.size() - 2; i >= 0; i -= 2)
                    reversed += part.mid(i, 2);
                part = reversed;
            }
            row << QStringLiteral("%1").arg(part.toULongLong(nullptr, 16), digits, 16, QLatin1Char('0')).toUpper();
            rest.remove(0, digits);
            address += quint32(digits / 2);
        }
        table.rows << row;
    }
    return table;
}
