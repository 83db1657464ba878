#pragma once

#include "device/jobs/DownloadPlan.h"
#include "image/ImageFormat.h"

#include <QBuffer>
#include <QString>

// One firmware file as a download reads it, for the fuzzers and their replay
// test: it is refused with a reason, or its runs lie in address order inside
// its span, never overlap and read back whole, and the plan takes or refuses
// it. Returns what went wrong, empty when nothing did; `read`, when given,
// tells whether the file was read rather than refused.
inline QString readImageChecked(ImageFormat format, const QByteArray &content, bool *read = nullptr)
{
    QBuffer file;
    file.setData(content);
    file.open(QIODevice::ReadOnly);
    std::unique_ptr<ImageSource> source;
    quint32 entry = 0;
    QString error;
    const quint32 flashSize = 64 * 1024;
    const bool opened = openImage(file, format, 0x08000000, largestImageSpan(flashSize), source, entry, error);
    if (read)
        *read = opened;
    if (!opened)
        return error.isEmpty() ? QStringLiteral("refused without a reason") : QString();
    const ImageLayout &image = source->layout();
    quint64 previousEnd = 0;
    for (const ByteRun &run : image.runs) {
        if (run.length == 0 || run.address < previousEnd || run.address < image.start
            || run.end() > quint64(image.start) + image.size)
            return QStringLiteral("run %1+%2 outside its span or order").arg(run.address).arg(run.length);
        previousEnd = run.end();
    }
    DownloadPlan plan;
    QString reason;
    if (!planDownload(image, flashSize, true, plan, reason))
        return reason.isEmpty() ? QStringLiteral("plan refused without a reason") : QString();
    // A span too large to hold stands in for the runs, from its word; the
    // plan refuses it. Any image the plan takes starts where Go jumps.
    if (!image.runs.empty() && entry != image.runs.front().address)
        return QStringLiteral("entry 0x%1 is not the lowest address").arg(entry, 0, 16);
    QByteArray bytes;
    for (const ByteRun &block : plan.writeBlocks) {
        if (!source->read(quint32(block.address), int(block.length), bytes, error) || bytes.size() != int(block.length))
            return QStringLiteral("block 0x%1 does not read back: %2").arg(block.address, 0, 16).arg(error);
    }
    return QString();
}
