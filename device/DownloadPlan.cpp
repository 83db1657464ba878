#include "device/DownloadPlan.h"
#include "device/ChipCatalogue.h"

#include <algorithm>

namespace {

quint64 alignDown(quint64 value) { return value & ~quint64(3); }
quint64 alignUp(quint64 value) { return (value + 3) & ~quint64(3); }

// Every page that a byte of a run lands in, from the page of its first byte
// to the page of its last, in rising order.
std::vector<quint32> pagesTouched(const std::vector<ByteRun> &runs)
{
    std::vector<quint32> pages;
    for (const ByteRun &run : runs) {
        const PageRange range = pagesOfRange(run.address, run.length);
        for (quint32 page = range.first; page < range.first + range.count; ++page) {
            if (pages.empty() || pages.back() < page)
                pages.push_back(page);
        }
    }
    return pages;
}

// One block per 256-byte cell of the grid that holds a byte of the file,
// trimmed to the words that hold file data.
std::vector<ByteRun> blocksOf(const ImageLayout &image)
{
    std::vector<ByteRun> blocks;
    const quint64 end = quint64(image.start) + image.size;
    for (quint64 cell = image.start; cell < end; cell += kDownloadBlockSize) {
        const quint64 cellEnd = std::min<quint64>(cell + kDownloadBlockSize, end);
        quint64 first = cellEnd, last = cell;
        for (const ByteRun &run : image.runs) {
            if (run.end() <= cell || run.address >= cellEnd)
                continue;
            first = std::min(first, std::max(run.address, cell));
            last = std::max(last, std::min(run.end(), cellEnd));
        }
        if (first >= last)
            continue;
        // Flash takes whole words: a partial word at either end is filled
        // with 0xFF, which programs nothing. A cell is whole words, so the
        // fill never leaves it.
        first = std::max(alignDown(first), cell);
        last = std::min(alignUp(last), cell + kDownloadBlockSize);
        blocks.push_back({first, last - first});
    }
    return blocks;
}

// The file's runs cut at the same grid, so each is one Read Memory.
std::vector<ByteRun> verifyRangesOf(const ImageLayout &image)
{
    std::vector<ByteRun> ranges;
    for (const ByteRun &run : image.runs) {
        quint64 at = run.address;
        while (at < run.end()) {
            const quint64 cellEnd = at - (at - image.start) % kDownloadBlockSize + kDownloadBlockSize;
            const quint64 stop = std::min(run.end(), cellEnd);
            ranges.push_back({at, stop - at});
            at = stop;
        }
    }
    return ranges;
}

} // namespace

bool coversWholeFlash(const std::vector<quint32> &pages, quint32 flashSize)
{
    const quint32 flashPages = flashSize / kFlashPageSize;
    return flashPages > 0 && pages.size() == flashPages;
}

quint64 largestImageSpan(quint32 flashSize)
{
    return std::max<quint64>(flashSize, kSramEnd - kSramBase);
}

bool planDownload(const ImageLayout &image, quint32 flashSize, bool erase, DownloadPlan &plan, QString &message)
{
    plan = DownloadPlan();
    if (!checkStartAddress(image.start, flashSize, message) || !checkSpace(image.start, image.size, flashSize, message))
        return false;
    plan.inSram = image.start >= kSramBase;
    plan.writeBlocks = blocksOf(image);
    plan.verifyRanges = verifyRangesOf(image);
    if (erase && !plan.inSram) {
        plan.erasePages = pagesTouched(image.runs);
        plan.massErase = coversWholeFlash(plan.erasePages, flashSize);
    }
    return true;
}
