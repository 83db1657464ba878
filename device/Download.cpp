// Program download: validate, check the target range, erase, write in 256-byte
// blocks, read back and compare, and start the program when asked.
#include "device/ChipCatalogue.h"
#include "device/DeviceControler.h"
#include "image/BinFile.h"
#include "image/HexFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <vector>

namespace {

const int kBlockSize = 256;

QString downloadFailed(const QString &reason)
{
    return QStringLiteral("下载失败：") + reason;
}

void logMismatch()
{
    qCritical() << "校验失败：Memory数据和文件数据不一致";
}

bool inSram(quint32 address)
{
    return address >= kSramBase && address <= kSramEnd;
}

// A size past 4 GiB fits no chip; kept at the largest value, the space check reports it.
quint32 fitSize(qint64 size)
{
    return size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : quint32(size);
}

} // namespace

void DeviceControler::setProgramParams(const QString &path, quint32 start, bool skipErase, bool verify,
                                       bool run)
{
    filePath = path;
    startAddr = start;
    skipFlashErase = skipErase;
    programVerify = verify;
    programRun = run;
}

bool DeviceControler::download(QString &result)
{
    const bool hex = QFileInfo(filePath).suffix().compare(QLatin1String("hex"), Qt::CaseInsensitive) == 0;
    if (!(hex ? downloadHex(result) : downloadBin(result)))
        return false;
    emit sigUpdateProgress(100);
    if (programRun)
        return runProgram(result);
    return true;
}

void DeviceControler::reportProgress(qint64 done, qint64 total)
{
    emit sigUpdateProgress(int(double(done) / double(total) * 100));
}

// The first steps of both routines: announce, open the file, start checking it.
bool DeviceControler::openImage(QFile &file, QString &result)
{
    emit sigMessage(true, QStringLiteral("开始下载"));
    emit sigUpdateProgress(0);
    if (!file.open(QIODevice::ReadOnly)) {
        result = downloadFailed(file.errorString());
        return false;
    }
    emit sigMessage(true, QStringLiteral("正在校验文件"));
    return true;
}

// Steps shared by both routines once the size is known: the two address
// checks and the erase.
bool DeviceControler::checkTarget(quint32 size, QString &result)
{
    emit sigMessage(true, QStringLiteral("文件校验成功，数据大小：%1字节").arg(size));
    QString reason;
    if (!checkStartAddress(startAddr, quint32(flashSize), reason)
        || !checkSpace(startAddr, size, quint32(flashSize), reason)) {
        result = downloadFailed(reason);
        return false;
    }
    if (skipFlashErase || size == 0)
        return true; // an empty image has no page to erase
    if (inSram(startAddr)) {
        emit sigMessage(true, QStringLiteral("目标地址位于SRAM，无需擦除Flash"));
        return true;
    }
    if (!eraseFlash(startAddr, size, reason)) {
        result = QStringLiteral("Flash擦除失败：") + reason;
        return false;
    }
    return true;
}

bool DeviceControler::downloadBin(QString &result)
{
    QFile file(filePath);
    if (!openImage(file, result))
        return false;
    qint64 size = 0;
    checkBinFile(file, size);
    if (!checkTarget(fitSize(size), result))
        return false;

    emit sigMessage(true, QStringLiteral("正在下载程序"));
    const qint64 total = programVerify ? size * 2 : size;
    qint64 done = 0;
    if (!writeBinPass(file, result, done, total))
        return false;
    if (programVerify) {
        emit sigMessage(true, QStringLiteral("程序下载完成，正在进行编程校验"));
        if (!verifyBinPass(file, result, done, total))
            return false;
    }
    result = QStringLiteral("程序下载成功");
    return true;
}

bool DeviceControler::writeBinPass(QFile &file, QString &result, qint64 &done, qint64 total)
{
    file.seek(0);
    quint32 address = startAddr;
    QString error;
    for (QByteArray piece = file.read(kBlockSize); !piece.isEmpty(); piece = file.read(kBlockSize)) {
        if (!writeMemory(address, piece, error, true)) {
            result = QStringLiteral("程序下载失败：") + error;
            return false;
        }
        address += quint32(piece.size());
        done += piece.size();
        reportProgress(done, total);
    }
    return true;
}

bool DeviceControler::verifyBinPass(QFile &file, QString &result, qint64 &done, qint64 total)
{
    file.seek(0);
    quint32 address = startAddr;
    QString error;
    for (QByteArray piece = file.read(kBlockSize); !piece.isEmpty(); piece = file.read(kBlockSize)) {
        QByteArray chip;
        if (!readMemory(address, piece.size(), chip, error)) {
            result = QStringLiteral("程序校验失败：") + error;
            return false;
        }
        if (chip != piece) {
            logMismatch();
            result = QStringLiteral("程序校验失败");
            return false;
        }
        address += quint32(piece.size());
        done += piece.size();
        reportProgress(done, total);
    }
    return true;
}

bool DeviceControler::downloadHex(QString &result)
{
    QFile file(filePath);
    if (!openImage(file, result))
        return false;
    qint64 size = 0;
    quint32 base = 0;
    QString validation;
    if (!checkHexFile(file, size, base, validation)) {
        result = downloadFailed(QStringLiteral("文件校验失败"));
        return false;
    }
    startAddr = base;
    if (!checkTarget(fitSize(size), result))
        return false;

    // The checks bound the image by the chip's memory, so it fits in memory:
    // every byte at the address its record gives, gaps left at 0xFF.
    QByteArray image(int(size), char(0xFF));
    const int blocks = int((size + kBlockSize - 1) / kBlockSize);
    std::vector<bool> hasData(size_t(blocks), false);
    qint64 dataEnd = 0;
    HexDataReader reader(file);
    quint32 address = 0;
    QByteArray data;
    while (reader.next(address, data)) {
        const qint64 offset = qint64(address) - qint64(startAddr);
        image.replace(int(offset), data.size(), data);
        for (qint64 b = offset / kBlockSize; b <= (offset + data.size() - 1) / kBlockSize; ++b)
            hasData[size_t(b)] = true;
        dataEnd = qMax(dataEnd, offset + data.size());
    }

    emit sigMessage(true, QStringLiteral("正在下载程序"));
    const qint64 total = programVerify ? size * 2 : size;
    qint64 done = 0;
    QString error;
    for (int b = 0; b < blocks; ++b) {
        const qint64 offset = qint64(b) * kBlockSize;
        const QByteArray block = image.mid(int(offset), kBlockSize);
        // A block with nothing of the file in it is left as it is.
        if (hasData[size_t(b)] && !writeMemory(startAddr + quint32(offset), block, error, true)) {
            result = QStringLiteral("程序下载失败：") + error;
            return false;
        }
        done += block.size();
        reportProgress(done, total);
    }
    if (programVerify) {
        emit sigMessage(true, QStringLiteral("程序下载完成，正在进行编程校验"));
        for (int b = 0; b < blocks; ++b) {
            const qint64 offset = qint64(b) * kBlockSize;
            // The fill after the last data byte is not read back.
            const int length = int(qMin<qint64>(kBlockSize, dataEnd - offset));
            if (hasData[size_t(b)]) {
                QByteArray chip;
                if (!readMemory(startAddr + quint32(offset), length, chip, error)) {
                    result = QStringLiteral("程序校验失败：") + error;
                    return false;
                }
                if (chip != image.mid(int(offset), length)) {
                    logMismatch();
                    result = QStringLiteral("程序校验失败");
                    return false;
                }
            }
            done += length;
            reportProgress(done, total);
        }
        emit sigMessage(true, QStringLiteral("校验成功"));
    }
    result = QStringLiteral("程序下载成功");
    return true;
}
