#pragma once

#include "image/HexFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The bytes a HEX file puts at `base` onward, gaps as 0xFF: `size` bytes, or
// more when the file gives bytes past them.
inline QByteArray hexImage(const QString &path, quint32 base, int size)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    HexDataReader reader(f);
    QByteArray image(size, char(0xFF));
    quint32 address = 0;
    QByteArray data;
    while (reader.next(address, data))
        image.replace(int(address - base), data.size(), data);
    return image;
}
