// Reads any range the bootloader accepts, in blocks of at most 256 bytes.
#include "device/DeviceControler.h"

namespace {
const quint32 kBlockSize = 256;
}

void DeviceControler::setReadMemParams(quint32 start, quint32 size)
{
    readMemStartAddr = start;
    readMemSize = size;
}

bool DeviceControler::readMemoryRange(QString &result)
{
    emit sigMessage(true, QStringLiteral("正在读Memory，起始地址：0x%1，数据大小：0x%2（%3）字节")
                              .arg(readMemStartAddr, 8, 16, QLatin1Char('0'))
                              .arg(readMemSize, 0, 16)
                              .arg(readMemSize));
    startProgress();
    result.clear();
    const quint32 total = readMemSize;
    quint32 done = 0;
    QByteArray bytes;
    while (readMemSize != 0) {
        const quint32 block = qMin(readMemSize, kBlockSize);
        QByteArray data;
        QString error;
        if (!readMemory(readMemStartAddr, int(block), data, error)) {
            result = QStringLiteral("读Memory失败：") + error;
            return false;
        }
        bytes.append(data);
        readMemStartAddr += block;
        done += block;
        readMemSize -= block;
        reportProgress(done, total);
    }
    result = QString::fromLatin1(bytes.toHex());
    return true;
}
