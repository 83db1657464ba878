// Reads any range the bootloader accepts, in blocks of at most 256 bytes.
#include "device/DeviceControler.h"

namespace {
const quint32 kBlockSize = 256;
}

bool DeviceControler::readMemoryRange(const ReadRequest &request, JobResult &result)
{
    emit sigMessage(true, QStringLiteral("正在读Memory，起始地址：0x%1，数据大小：0x%2（%3）字节")
                              .arg(request.start, 8, 16, QLatin1Char('0'))
                              .arg(request.size, 0, 16)
                              .arg(request.size));
    startProgress();
    // Cleared first, because blocks are appended to data below; a size of 0 then skips the loop
    // and succeeds with no data.
    result = JobResult();
    quint32 address = request.start;
    quint32 done = 0;
    while (done < request.size) {
        // A stop takes effect only between blocks; what was read so far stays in result.data.
        if (jobStopRequested()) {
            result.message = QStringLiteral("读Memory已中止：芯片内容未改动");
            return false;
        }
        // The last block is cut to what is left: 600 bytes go as 256, 256 and 88.
        const quint32 block = qMin(request.size - done, kBlockSize);
        QByteArray data;
        QString error;
        const bool ok = readMemory(address, int(block), data, error);
        // Set before the check of ok, so that a failed read also tells which block it stopped at.
        result.blockAddress = address;
        result.blockLength = int(block);
        if (!ok) {
            result.message = QStringLiteral("读Memory失败：") + error;
            return false;
        }
        result.data.append(data);
        address += block;
        done += block;
        reportProgress(done, request.size);
    }
    // The window's notification carries the bytes as hexadecimal text.
    result.message = QString::fromLatin1(result.data.toHex());
    result.ok = true;
    return true;
}
