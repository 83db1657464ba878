// Program download: validate, plan and check the whole job, then erase, write
// in 256-byte blocks, read back and compare, and start the program when asked.
#include "device/ChipCatalogue.h"
#include "device/DeviceControler.h"
#include "device/DownloadPlan.h"
#include "image/ImageSource.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace {

// A download's failures and a verify's each say which job failed.
const char kDownloadFailed[] = "下载失败：";
const char kVerifyFailed[] = "校验失败：";
// A download stopped between blocks: part of the image is on the chip.
const char kDownloadStopped[] = "下载已中止：Flash中的程序不完整，请重新下载后再运行";
const char kVerifyStopped[] = "校验已中止：芯片内容未改动";

QString failedText(const char *prefix, const QString &reason)
{
    return QString::fromUtf8(prefix) + reason;
}

// ".hex" in any case is Intel HEX unless the request names the format.
bool isHexImage(const DownloadRequest &request)
{
    return request.format == ImageFormat::BySuffix
               ? QFileInfo(request.path).suffix().compare(QLatin1String("hex"), Qt::CaseInsensitive) == 0
               : request.format == ImageFormat::Hex;
}

} // namespace

bool DeviceControler::download(const DownloadRequest &request, QString &result)
{
    emit sigMessage(true, QStringLiteral("开始下载"));
    startProgress();
    quint32 entry = 0;
    const auto program = [&](ImageSource &source) { return programImage(request, source, result); };
    if (!withImage(request, kDownloadFailed, entry, program, result))
        return false;
    if (request.verify && isHexImage(request))
        emit sigMessage(true, QStringLiteral("校验成功"));
    emit sigUpdateProgress(100);
    if (request.run)
        return runProgram({entry, request.exitSequence}, result);
    return true;
}

// Opens the request's file, checks it as its format says and hands the image
// on. A HEX file's start is where Go jumps.
bool DeviceControler::withImage(const DownloadRequest &request, const char *failed, quint32 &entry,
                                const std::function<bool(ImageSource &)> &use, QString &result)
{
    const bool hex = isHexImage(request);
    QFile file(request.path);
    if (!file.open(QIODevice::ReadOnly)) {
        result = failedText(failed, QStringLiteral("无法打开文件：") + file.errorString());
        return false;
    }
    emit sigMessage(true, QStringLiteral("正在校验文件"));
    entry = request.start;
    if (!hex) {
        BinImageSource source(file, request.start);
        return use(source);
    }
    HexImageSource source(file);
    QString validation;
    if (!source.load(largestImageSpan(quint32(flashSize)), validation)) {
        // The validator's line-numbered reason follows on a line of its own.
        result = failedText(failed, QStringLiteral("文件校验失败")) + QLatin1Char('\n') + validation;
        return false;
    }
    entry = source.entry();
    return use(source);
}

// The verify job: the chip against the file, over the ranges a download with
// verify would read back, counting every differing byte.
bool DeviceControler::verifyImage(const DownloadRequest &request, QString &result)
{
    emit sigMessage(true, QStringLiteral("开始校验"));
    startProgress();
    quint32 entry = 0;
    return withImage(request, kVerifyFailed, entry,
                     [this, &result](ImageSource &source) { return compareImage(source, result); }, result);
}

bool DeviceControler::compareImage(ImageSource &source, QString &result)
{
    DownloadPlan plan;
    if (!planImage(source.layout(), false, kVerifyFailed, plan, result))
        return false;
    qint64 differing = 0, compared = 0;
    quint32 first = 0;
    const auto count = [&](const ByteRun &run, const QByteArray &expected, const QByteArray &chip) {
        for (int i = 0; i < chip.size(); ++i) {
            if (chip[i] != expected[i] && differing++ == 0)
                first = quint32(run.address) + quint32(i);
        }
        compared += run.length;
        return true;
    };
    if (!readBack(source, plan, 0, qint64(source.layout().size), count, result))
        return false;
    emit sigUpdateProgress(100);
    if (differing != 0) {
        result = QStringLiteral("校验不一致：首个不一致地址0x%1，共%2字节不一致")
                     .arg(first, 8, 16, QLatin1Char('0'))
                     .arg(differing);
        return false;
    }
    result = QStringLiteral("校验成功：%1字节与文件一致").arg(compared);
    return true;
}

// The checks and the plan every job on an image starts with.
bool DeviceControler::planImage(const ImageLayout &image, bool erase, const char *failed, DownloadPlan &plan,
                                QString &result)
{
    // An empty .bin, or a HEX of address and end records only: nothing would
    // be written or compared, and "success" would say otherwise.
    if (image.runs.empty()) {
        result = failedText(failed, QStringLiteral("文件中没有数据"));
        return false;
    }
    emit sigMessage(true, QStringLiteral("文件校验成功，数据大小：%1字节").arg(image.size));
    QString reason;
    if (!planDownload(image, quint32(flashSize), erase, plan, reason)) {
        result = failedText(failed, reason);
        return false;
    }
    return true;
}

// Plans the whole job, then erases, writes and reads back what the plan says.
bool DeviceControler::programImage(const DownloadRequest &request, ImageSource &source, QString &result)
{
    DownloadPlan plan;
    if (!planImage(source.layout(), !request.skipErase, kDownloadFailed, plan, result))
        return false;
    if (!erasePlanned(request, plan, result))
        return false;
    emit sigMessage(true, QStringLiteral("正在下载程序"));
    if (!writePass(request, source, plan, result))
        return false;
    if (request.verify) {
        emit sigMessage(true, QStringLiteral("程序下载完成，正在进行编程校验"));
        if (!verifyPass(source, plan, result))
            return false;
    }
    result = QStringLiteral("程序下载成功");
    return true;
}

bool DeviceControler::erasePlanned(const DownloadRequest &request, const DownloadPlan &plan, QString &result)
{
    if (request.skipErase || plan.writeBlocks.empty())
        return true; // an empty image has no page to erase
    if (plan.inSram) {
        emit sigMessage(true, QStringLiteral("目标地址位于SRAM，无需擦除Flash"));
        return true;
    }
    QString reason;
    if (!erasePages(plan.erasePages, plan.massErase, reason)) {
        result = QStringLiteral("Flash擦除失败：") + reason;
        return false;
    }
    return true;
}

// Progress counts by position in the image, so that a gap the plan leaves out
// still moves the bar: write ends at the image size, verify at twice that.
void DeviceControler::startProgress()
{
    shownProgress = 0;
    emit sigUpdateProgress(0);
}

// Each step of a job moves the bar; a front end hears of it only when the
// percentage changes, not once per block.
void DeviceControler::reportProgress(qint64 done, qint64 total)
{
    const int percent = int(double(done) / double(total) * 100);
    if (percent == shownProgress)
        return;
    shownProgress = percent;
    emit sigUpdateProgress(percent);
}

bool DeviceControler::writePass(const DownloadRequest &request, ImageSource &source, const DownloadPlan &plan,
                                QString &result)
{
    const ImageLayout &image = source.layout();
    const qint64 total = qint64(image.size) * (request.verify ? 2 : 1);
    QString error;
    QByteArray block;
    for (const ByteRun &run : plan.writeBlocks) {
        if (jobStopRequested()) {
            result = QString::fromUtf8(kDownloadStopped);
            return false;
        }
        if (!source.read(quint32(run.address), int(run.length), block, error)
            || !writeMemory(quint32(run.address), block, error, true)) {
            result = QStringLiteral("程序下载失败：") + error;
            return false;
        }
        reportProgress(qint64(run.end() - image.start), total);
    }
    return true;
}

bool DeviceControler::verifyPass(ImageSource &source, const DownloadPlan &plan, QString &result)
{
    const qint64 size = qint64(source.layout().size);
    const auto same = [&result](const ByteRun &, const QByteArray &expected, const QByteArray &chip) {
        if (chip == expected)
            return true;
        qCritical() << "校验失败：Memory数据和文件数据不一致";
        result = QStringLiteral("程序校验失败");
        return false;
    };
    return readBack(source, plan, size, size * 2, same, result);
}

// Reads the plan's verify ranges from the file and from the chip and hands
// each pair on; stops when `compare` says so. Progress runs from `done` of
// `total`, by position in the image.
bool DeviceControler::readBack(ImageSource &source, const DownloadPlan &plan, qint64 done, qint64 total,
                               const std::function<bool(const ByteRun &, const QByteArray &, const QByteArray &)> &compare,
                               QString &result)
{
    const ImageLayout &image = source.layout();
    QString error;
    QByteArray expected, chip;
    for (const ByteRun &run : plan.verifyRanges) {
        if (jobStopRequested()) {
            // A download's read-back comes after its writes: the flash is
            // whole but unchecked; a verify job changed nothing.
            result = done > 0 ? QStringLiteral("下载已中止：程序已写入，但校验未完成")
                              : QString::fromUtf8(kVerifyStopped);
            return false;
        }
        if (!source.read(quint32(run.address), int(run.length), expected, error)
            || !readMemory(quint32(run.address), int(run.length), chip, error)) {
            result = QStringLiteral("程序校验失败：") + error;
            return false;
        }
        if (!compare(run, expected, chip))
            return false;
        reportProgress(done + qint64(run.end() - image.start), total);
    }
    return true;
}
