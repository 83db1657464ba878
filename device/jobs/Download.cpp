// Program download: validate, plan and check the whole job, then erase, write
// in 256-byte blocks, read back and compare, and start the program when asked.
#include "device/protocol/ChipCatalogue.h"
#include "base/FileErrors.h"
#include "base/Tr.h"
#include "device/jobs/JobSteps.h"
#include "device/jobs/DownloadPlan.h"
#include "image/ImageFormat.h"

#include <QFile>
#include <QtDebug>

#include <algorithm>
#include <map>

namespace {

// A download's failures and a verify's each say which job failed.
const char kDownloadFailed[] = QT_TRANSLATE_NOOP("Tr", "下载失败：");
const char kVerifyFailed[] = QT_TRANSLATE_NOOP("Tr", "校验失败：");
// A download stopped between blocks: part of the image is on the chip.
const char kDownloadStopped[] = QT_TRANSLATE_NOOP("Tr", "下载已中止：Flash中的程序不完整，请重新下载后再运行");
const char kVerifyStopped[] = QT_TRANSLATE_NOOP("Tr", "校验已中止：芯片内容未改动");
const char kCompareStopped[] = QT_TRANSLATE_NOOP("Tr", "下载已中止：芯片内容未改动");

QString failedText(const char *prefix, const QString &reason)
{
    return Tr::tr(prefix) + reason;
}

// Blocks never cross a page (they are cut at 256-byte boundaries).
quint64 pageOf(quint64 address)
{
    return address / kFlashPageSize;
}

// Several files say it as one HEX file does.
bool isHexImage(const DownloadRequest &request)
{
    return !request.parts.empty() || formatToRead(request.path, request.format) == ImageFormat::Hex;
}

// One job on an image file: its checks and plan, then the passes over the chip.
class ImageJob {
public:
    ImageJob(Bootloader &chip, const JobHooks &hooks) : chip(chip), hooks(hooks), progress(hooks) {}

    // `entry` gets where Go jumps: the image's start.
    bool download(const DownloadRequest &request, quint32 &entry, QString &result);
    bool verify(const DownloadRequest &request, QString &result);
    // What the download found and did to the flash pages.
    const PageCounts &pageCounts() const { return counts; }
    bool alreadyProgrammed() const { return unchanged; }
    // Set where a failure is the file's or the comparison's, not the wire's.
    FailureKind failure() const { return failedAs; }

private:
    bool withImage(const DownloadRequest &request, const char *failed, quint32 &entry,
                   const std::function<bool(ImageSource &)> &use, QString &result);
    bool compareImage(ImageSource &source, QString &result);
    bool planImage(const ImageLayout &image, bool erase, const char *failed, DownloadPlan &plan, QString &result);
    bool programImage(const DownloadRequest &request, ImageSource &source, QString &result);
    bool comparePages(ImageSource &source, const DownloadPlan &plan, qint64 total, PageDecision &decision,
                      QString &result);
    bool erasePlanned(const DownloadRequest &request, const DownloadPlan &plan, QString &result);
    bool blankWhereKept(const DownloadPlan &plan, QString &result);
    bool writePass(ImageSource &source, const DownloadPlan &plan, qint64 done, qint64 total, QString &result);
    bool verifyPass(ImageSource &source, const DownloadPlan &plan, qint64 done, qint64 total, QString &result);
    bool readBack(ImageSource &source, const DownloadPlan &plan, qint64 done, qint64 total,
                  const std::function<bool(const ByteRun &, const QByteArray &, const QByteArray &)> &compare,
                  QString &result);

    Bootloader &chip;
    const JobHooks &hooks;
    Progress progress;
    PageCounts counts;
    bool unchanged = false;
    FailureKind failedAs = FailureKind::None;
    bool serialAnnounced = false;
    // With a serial number: where it goes.
    ByteRun serialRun;
    qint64 fileSize = -1;
};

} // namespace

bool ImageJob::download(const DownloadRequest &request, quint32 &entry, QString &result)
{
    say(hooks, Tr::tr("开始下载"));
    progress.start();
    const auto program = [&](ImageSource &source) { return programImage(request, source, result); };
    if (!withImage(request, kDownloadFailed, entry, program, result))
        return false;
    if (request.verify && isHexImage(request))
        say(hooks, Tr::tr("校验成功"));
    progress.finish();
    return true;
}

// Opens the request's file, checks it as its format says and hands the image
// on. The lowest address a HEX, S-record or ELF file gives is where Go jumps.
bool ImageJob::withImage(const DownloadRequest &request, const char *failed, quint32 &entry,
                                const std::function<bool(ImageSource &)> &use, QString &result)
{
    ImageFiles image;
    QString validation;
    // Every file opens before any is read.
    const bool opened = image.open(request.files(), !request.parts.empty(), largestImageSpan(chip.flashSize()), validation);
    if (!image.unreadable.isEmpty()) {
        result = failedText(failed, Tr::tr("无法打开文件：") + fileReadError(image.unreadable, validation));
        failedAs = FailureKind::File;
        return false;
    }
    say(hooks, Tr::tr("正在校验文件"));
    if (!opened) {
        // The validator's reason (a line number where it has one) follows on a line of its own.
        result = failedText(failed, Tr::tr("文件校验失败")) + QLatin1Char('\n') + validation;
        return false;
    }
    entry = image.entry;
    std::unique_ptr<ImageSource> &source = image.source;
    if (request.serialBytes.isEmpty())
        return use(*source);
    const ByteRun serial{request.serialAddress, quint64(request.serialBytes.size())};
    for (const ByteRun &run : source->layout().runs) {
        if (run.address < serial.end() && serial.address < run.end()) {
            result = failedText(failed, Tr::tr("序列号地址与文件数据重叠"));
            return false;
        }
    }
    serialRun = serial;
    fileSize = qint64(source->layout().size);
    OverlayImageSource withSerial(*source, request.serialAddress, request.serialBytes);
    return use(withSerial);
}

// The verify job: the chip against the file, over the ranges a download with
// verify would read back, counting every differing byte.
bool ImageJob::verify(const DownloadRequest &request, QString &result)
{
    say(hooks, Tr::tr("开始校验"));
    progress.start();
    quint32 entry = 0;
    return withImage(request, kVerifyFailed, entry,
                     [this, &result](ImageSource &source) { return compareImage(source, result); }, result);
}

bool ImageJob::compareImage(ImageSource &source, QString &result)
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
    progress.finish();
    if (differing != 0) {
        result = Tr::tr("校验不一致：首个不一致地址0x%1，共%2字节不一致")
                     .arg(first, 8, 16, QLatin1Char('0'))
                     .arg(differing);
        failedAs = FailureKind::Verify;
        return false;
    }
    result = Tr::tr("校验成功：%1字节与文件一致").arg(compared);
    return true;
}

// The checks and the plan every job on an image starts with.
bool ImageJob::planImage(const ImageLayout &image, bool erase, const char *failed, DownloadPlan &plan,
                                QString &result)
{
    // An empty .bin, or a HEX of address and end records only: nothing would
    // be written or compared, and "success" would say otherwise.
    if (image.runs.empty()) {
        result = failedText(failed, Tr::tr("文件中没有数据"));
        return false;
    }
    // The file's own size, without a serial number placed beside it.
    say(hooks, Tr::tr("文件校验成功，数据大小：%1字节").arg(fileSize >= 0 ? quint64(fileSize) : image.size));
    QString reason;
    if (!planDownload(image, chip.flashSize(), erase, plan, reason, serialRun)) {
        result = failedText(failed, reason);
        return false;
    }
    return true;
}

// Plans the whole job, then erases, writes and reads back what the plan says.
// With skip-unchanged the plan first loses the pages the chip already holds;
// all of that is decided before the first erase.
bool ImageJob::programImage(const DownloadRequest &request, ImageSource &source, QString &result)
{
    DownloadPlan plan;
    if (!planImage(source.layout(), !request.skipErase, kDownloadFailed, plan, result))
        return false;
    const bool comparing = request.skipUnchanged && !plan.inSram;
    // The progress bar runs over every pass: compare, write and read back.
    const qint64 size = qint64(source.layout().size);
    const qint64 total = size * ((comparing ? 1 : 0) + 1 + (request.verify ? 1 : 0));
    qint64 done = 0;
    PageDecision decision;
    decision.written = plan.pages;
    if (comparing) {
        if (!comparePages(source, plan, total, decision, result))
            return false;
        done = size;
    }
    counts.compared = int(decision.compared.size());
    counts.skipped = int(decision.skipped.size());
    if (comparing) {
        say(hooks, Tr::tr("比较%1页：%2页与文件一致，跳过；%3页需要写入")
                       .arg(counts.compared)
                       .arg(counts.skipped)
                       .arg(decision.written.size()));
    }
    if (comparing && decision.written.empty()) {
        unchanged = true;
        result = Tr::tr("芯片中已是该程序：%1页均与文件一致，未擦除、未写入").arg(counts.skipped);
        return true;
    }
    DownloadPlan work = comparing ? narrowedPlan(plan, decision, chip.flashSize()) : plan;
    if (hooks.stopAsked()) {
        result = Tr::tr(kCompareStopped);
        return false;
    }
    if (!blankWhereKept(work, result) || !erasePlanned(request, work, result))
        return false;
    say(hooks, Tr::tr("正在下载程序"));
    if (!writePass(source, work, done, total, result))
        return false;
    if (request.verify) {
        say(hooks, Tr::tr("程序下载完成，正在进行编程校验"));
        if (!verifyPass(source, work, done + size, total, result))
            return false;
    }
    result = Tr::tr("程序下载成功");
    return true;
}

// Reads the pages of the plan until the comparer has decided. A chip that
// refuses the read (read protection) gets the plain download instead.
bool ImageJob::comparePages(ImageSource &source, const DownloadPlan &plan, qint64 total, PageDecision &decision,
                            QString &result)
{
    say(hooks, Tr::tr("正在比较芯片Flash与文件"));
    const ImageLayout &image = source.layout();
    PageComparer comparer(plan, source, !plan.erasePages.empty());
    ByteRun range;
    QByteArray held;
    QString error;
    while (comparer.next(range)) {
        if (hooks.stopAsked()) {
            result = Tr::tr(kCompareStopped);
            return false;
        }
        if (!chip.readMemory(quint32(range.address), int(range.length), held, error)) {
            if (chip.refused() && !chip.linkLost()) {
                say(hooks, Tr::tr("芯片拒绝读取Flash（读保护），无法比较，改为完整下载"));
                return true; // decision still writes every page
            }
            result = Tr::tr("程序下载失败：") + error;
            return false;
        }
        if (!comparer.take(held, error)) {
            result = Tr::tr("程序下载失败：") + error;
            return false;
        }
        progress.report(std::min<qint64>(qint64(range.end() - image.start), qint64(image.size)), total);
    }
    if (comparer.gaveUp())
        say(hooks, Tr::tr("开头的页均与文件不一致，停止比较，其余页直接写入"));
    decision = comparer.decision();
    return true;
}

// The board's own bytes go into a page the plan keeps: they need blank flash there.
bool ImageJob::blankWhereKept(const DownloadPlan &plan, QString &result)
{
    const ByteRun &own = plan.blankFirst;
    if (own.length == 0)
        return true;
    const quint64 first = own.address & ~quint64(3), end = (own.end() + 3) & ~quint64(3);
    QByteArray held;
    QString error;
    if (!chip.readMemory(quint32(first), int(end - first), held, error)) {
        result = Tr::tr("程序下载失败：") + error;
        return false;
    }
    if (held.count(char(0xFF)) != held.size()) {
        result = Tr::tr("下载失败：序列号地址0x%1处的Flash不是空白，且该页不在本次擦除范围内")
                     .arg(quint32(own.address), 8, 16, QLatin1Char('0'));
        return false;
    }
    return true;
}

bool ImageJob::erasePlanned(const DownloadRequest &request, const DownloadPlan &plan, QString &result)
{
    if (request.skipErase || plan.writeBlocks.empty())
        return true; // an empty image has no page to erase
    if (plan.inSram) {
        say(hooks, Tr::tr("目标地址位于SRAM，无需擦除Flash"));
        return true;
    }
    QString reason;
    if (!chip.erasePages(plan.erasePages, plan.massErase, reason)) {
        result = Tr::tr("Flash擦除失败：") + reason;
        return false;
    }
    counts.erased = plan.massErase ? int(chip.flashSize() / kFlashPageSize) : int(plan.erasePages.size());
    return true;
}

bool ImageJob::writePass(ImageSource &source, const DownloadPlan &plan, qint64 done, qint64 total, QString &result)
{
    const ImageLayout &image = source.layout();
    // A block of 0xFF in a page just erased would program nothing: it is
    // not sent (a verify still reads it).
    const bool pagesErased = !plan.erasePages.empty();
    QString error;
    QByteArray block;
    int blank = 0;
    // A page counts as written once its last block is in.
    std::map<quint64, int> blocksLeft;
    for (const ByteRun &run : plan.writeBlocks)
        ++blocksLeft[pageOf(run.address)];
    const auto blockDone = [&](const ByteRun &run) {
        if (--blocksLeft[pageOf(run.address)] == 0 && !plan.inSram)
            ++counts.written;
    };
    for (const ByteRun &run : plan.writeBlocks) {
        if (hooks.stopAsked()) {
            result = Tr::tr(kDownloadStopped);
            return false;
        }
        if (!source.read(quint32(run.address), int(run.length), block, error)) {
            result = Tr::tr("程序下载失败：") + error;
            return false;
        }
        const bool skip = pagesErased && block.count(char(0xFF)) == block.size();
        blank += skip ? 1 : 0;
        // The serial number is about to leave the host: the front end records it first.
        if (run.address < serialRun.end() && serialRun.address < run.end() && !serialAnnounced) {
            serialAnnounced = true;
            if (hooks.beforeSerial && !hooks.beforeSerial(error)) {
                result = failedText(kDownloadFailed, error);
                return false;
            }
        }
        if (!skip && !chip.writeMemory(quint32(run.address), block, error)) {
            result = Tr::tr("程序下载失败：") + error;
            return false;
        }
        counts.bytesWritten += skip ? 0 : block.size();
        blockDone(run);
        progress.report(done + qint64(run.end() - image.start), total);
    }
    if (blank > 0)
        qInfo().noquote() << Tr::tr("跳过%1个全为0xFF的数据块（已擦除，无需写入）").arg(blank);
    return true;
}

bool ImageJob::verifyPass(ImageSource &source, const DownloadPlan &plan, qint64 done, qint64 total, QString &result)
{
    const auto same = [this, &result](const ByteRun &, const QByteArray &expected, const QByteArray &chip) {
        if (chip == expected)
            return true;
        qCritical().noquote() << Tr::tr("校验失败：Memory数据和文件数据不一致");
        result = Tr::tr("程序校验失败");
        failedAs = FailureKind::Verify;
        return false;
    };
    return readBack(source, plan, done, total, same, result);
}

// Reads the plan's verify ranges from the file and from the chip and hands
// each pair on; stops when `compare` says so. Progress runs from `done` of
// `total`, by position in the image.
bool ImageJob::readBack(ImageSource &source, const DownloadPlan &plan, qint64 done, qint64 total,
                        const std::function<bool(const ByteRun &, const QByteArray &, const QByteArray &)> &compare,
                        QString &result)
{
    const ImageLayout &image = source.layout();
    QString error;
    QByteArray expected, held;
    for (const ByteRun &run : plan.verifyRanges) {
        if (hooks.stopAsked()) {
            // A download's read-back comes after its writes: the flash is
            // whole but unchecked; a verify job changed nothing.
            result = done > 0 ? Tr::tr("下载已中止：程序已写入，但校验未完成")
                              : Tr::tr(kVerifyStopped);
            return false;
        }
        if (!source.read(quint32(run.address), int(run.length), expected, error)
            || !chip.readMemory(quint32(run.address), int(run.length), held, error)) {
            result = Tr::tr("程序校验失败：") + error;
            return false;
        }
        if (!compare(run, expected, held))
            return false;
        progress.report(done + qint64(run.end() - image.start), total);
    }
    return true;
}

namespace {

// A download's read-back or a verify names the block it stopped at, as a read does.
JobResult withReadBlock(const Bootloader &chip, JobResult result)
{
    result.blockAddress = chip.lastReadAddress();
    result.blockLength = chip.lastReadLength();
    return result;
}

} // namespace

JobResult downloadImage(Bootloader &chip, const DownloadRequest &request, const JobHooks &hooks)
{
    ImageJob job(chip, hooks);
    quint32 entry = 0;
    QString text;
    const bool ok = job.download(request, entry, text);
    JobResult failed;
    failed.kind = job.failure();
    JobResult result = !ok ? ended(chip, false, text, failed)
                       : request.run ? runProgram(chip, {entry, request.exitSequence}, hooks)
                                     : ended(chip, true, text);
    result.pages = job.pageCounts();
    result.alreadyProgrammed = ok && job.alreadyProgrammed();
    return withReadBlock(chip, result);
}

JobResult verifyImage(Bootloader &chip, const DownloadRequest &request, const JobHooks &hooks)
{
    QString text;
    ImageJob job(chip, hooks);
    const bool ok = job.verify(request, text);
    JobResult result;
    result.kind = ok ? FailureKind::None : job.failure();
    return withReadBlock(chip, ended(chip, ok, text, result));
}
