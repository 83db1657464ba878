/*
 * Turns an image layout into the blocks to write, the ranges to verify and the flash pages to
 * erase, without talking to the chip. planDownload() builds the full plan. PageComparer can then
 * sort its pages into equal and differing ones from data the caller reads, and narrowedPlan() cuts
 * the plan down to the pages still to be written. Page lists stay ascending and free of duplicates
 * throughout, because the lookups are binary searches and whole-flash detection only compares
 * counts.
 */
#include "device/jobs/DownloadPlan.h"
#include "device/protocol/Bootloader.h"
#include "device/protocol/ChipCatalogue.h"

#include <algorithm>

namespace {

quint64 alignDown(quint64 value) { return value & ~quint64(3); }
quint64 alignUp(quint64 value) { return (value + 3) & ~quint64(3); }

// One block per 256-byte cell of the grid that holds a byte of the file,
// trimmed to the words that hold file data.
std::vector<ByteRun> blocksOf(const ImageLayout &image)
{
    std::vector<ByteRun> blocks;
    const quint64 end = quint64(image.start) + image.size;
    // The grid starts at the image's own start address, not at a multiple of the block size.
    for (quint64 cell = image.start; cell < end; cell += kDownloadBlockSize) {
        const quint64 cellEnd = std::min<quint64>(cell + kDownloadBlockSize, end);
        quint64 first = cellEnd, last = cell;
        for (const ByteRun &run : image.runs) {
            if (run.end() <= cell || run.address >= cellEnd)
                continue;
            // Finds the lowest and highest file byte in the cell. Two runs in one cell therefore
            // give one block that also spans the gap between them.
            first = std::min(first, std::max(run.address, cell));
            last = std::max(last, std::min(run.end(), cellEnd));
        }
        if (first >= last)
            continue;
        // Flash takes whole words: a partial word at either end is filled
        // with 0xFF, which programs nothing. A cell is whole words, so the
        // fill never leaves it.
        first = std::max(alignDown(first), cell);
        // With 5 bytes of data at the start of a cell, `last` moves from offset 5 to 8 and the
        // block is 8 bytes long.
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
            // With the image at 0x08000000 and 256-byte cells, a run of 0x20 bytes at 0x080001F0
            // has offset 0xF0 in its cell, so it is cut at 0x08000200 into two ranges of 0x10.
            // Unlike write blocks, these ranges are not padded to words and leave out gaps between
            // runs.
            const quint64 cellEnd = at - (at - image.start) % kDownloadBlockSize + kDownloadBlockSize;
            const quint64 stop = std::min(run.end(), cellEnd);
            ranges.push_back({at, stop - at});
            at = stop;
        }
    }
    return ranges;
}

} // namespace

std::vector<quint32> pagesTouched(const std::vector<ByteRun> &runs)
{
    std::vector<quint32> pages;
    for (const ByteRun &run : runs) {
        const PageRange range = pagesOfRange(run.address, run.length);
        for (quint32 page = range.first; page < range.first + range.count; ++page) {
            // Two runs can share a page; comparing with the last entry drops the repeat. This
            // relies on the runs coming in ascending address order.
            if (pages.empty() || pages.back() < page)
                pages.push_back(page);
        }
    }
    return pages;
}

bool coversWholeFlash(const std::vector<quint32> &pages, quint32 flashSize)
{
    // Compares counts only, so the pages must be distinct and inside the flash. A flash size of 0
    // never counts as covered.
    const quint32 flashPages = flashSize / kFlashPageSize;
    return flashPages > 0 && pages.size() == flashPages;
}

ErasePlan erasePlanOf(quint32 start, quint32 size, quint32 flashSize)
{
    ErasePlan plan;
    const PageRange range = pagesOfRange(start, size);
    // The list stops growing at one page more than kMaxErasePages: a huge range stays cheap, yet
    // its list is still visibly over the limit. The 64-bit counter keeps first + count from
    // wrapping.
    for (quint64 page = range.first;
         page < quint64(range.first) + range.count && plan.pages.size() <= Bootloader::kMaxErasePages; ++page)
        plan.pages.push_back(quint32(page));
    plan.massErase = coversWholeFlash(plan.pages, flashSize);
    return plan;
}

// An upper bound for use before the image's start address is known; planDownload() makes the exact
// check for the memory it lands in.
quint64 largestImageSpan(quint32 flashSize)
{
    return std::max<quint64>(flashSize, kSramEnd - kSramBase);
}

namespace {

// Valid for flash addresses only, as the subtraction would wrap below kFlashBase. Callers deal
// with SRAM plans first.
quint32 pageOf(quint64 address) { return quint32((address - kFlashBase) / kFlashPageSize); }
quint64 pageStart(quint32 page) { return kFlashBase + quint64(page) * kFlashPageSize; }

bool contains(const std::vector<quint32> &pages, quint32 page)
{
    return std::binary_search(pages.begin(), pages.end(), page);
}

// The runs with the bytes of `cut` taken out.
std::vector<ByteRun> without(const std::vector<ByteRun> &runs, const ByteRun &cut)
{
    // Cutting 0x10 bytes at 0x140 out of a run of 0x100 bytes at 0x100 leaves 0x40 bytes at 0x100
    // and 0xB0 bytes at 0x150.
    std::vector<ByteRun> left;
    for (const ByteRun &run : runs) {
        if (run.end() <= cut.address || cut.end() <= run.address) {
            left.push_back(run);
            continue;
        }
        if (run.address < cut.address)
            left.push_back({run.address, cut.address - run.address});
        if (cut.end() < run.end())
            left.push_back({cut.end(), run.end() - cut.end()});
    }
    return left;
}

// The board's own bytes keep their page unerased unless the rest of the image
// erases it anyway; then they must find blank flash.
void keepOwnPage(DownloadPlan &plan, const ByteRun &ownBytes, const std::vector<ByteRun> &runs, quint32 flashSize)
{
    if (ownBytes.length == 0 || plan.inSram)
        return;
    const quint32 page = pageOf(ownBytes.address);
    // Other file data erases this page anyway, so the own bytes will find it blank and blankFirst
    // stays empty. With erasing off, erasePages is empty and the blank check is always asked for.
    if (!plan.erasePages.empty() && contains(pagesTouched(without(runs, ownBytes)), page))
        return;
    plan.erasePages.erase(std::remove(plan.erasePages.begin(), plan.erasePages.end(), page), plan.erasePages.end());
    // A mass erase would also wipe the page just taken off the list, so it has to be given up with
    // it.
    plan.massErase = plan.massErase && coversWholeFlash(plan.erasePages, flashSize);
    plan.blankFirst = ownBytes;
}

} // namespace

bool planDownload(const ImageLayout &image, quint32 flashSize, bool erase, DownloadPlan &plan, QString &message,
                  const ByteRun &ownBytes)
{
    // Reset first, so a refused image leaves an empty plan and not the remains of an earlier one.
    plan = DownloadPlan();
    if (!checkStartAddress(image.start, flashSize, message) || !checkSpace(image.start, image.size, flashSize, message))
        return false;
    plan.inSram = image.start >= kSramBase;
    plan.writeBlocks = blocksOf(image);
    plan.verifyRanges = verifyRangesOf(image);
    if (!plan.inSram)
        plan.pages = pagesTouched(image.runs);
    if (erase && !plan.inSram) {
        plan.erasePages = plan.pages;
        plan.massErase = coversWholeFlash(plan.erasePages, flashSize);
    }
    // Runs last because it edits the erase list and the mass erase flag set above.
    keepOwnPage(plan, ownBytes, image.runs, flashSize);
    return true;
}

namespace {

// A run that reaches into a page not written is cut at the page boundary
// and only its pieces in written pages are kept; other runs stay whole.
std::vector<ByteRun> inPages(const std::vector<ByteRun> &runs, const std::vector<quint32> &pages)
{
    std::vector<ByteRun> kept;
    for (const ByteRun &run : runs) {
        // Looking at both ends is enough for runs of at most one block, which cannot reach past a
        // second page.
        if (contains(pages, pageOf(run.address)) && contains(pages, pageOf(run.end() - 1))) {
            kept.push_back(run);
            continue;
        }
        for (quint64 at = run.address; at < run.end();) {
            const quint64 stop = std::min(run.end(), pageStart(pageOf(at) + 1));
            if (contains(pages, pageOf(at)))
                kept.push_back({at, stop - at});
            at = stop;
        }
    }
    return kept;
}

// Reads spent on pages that then differed may outrun those on equal pages
// by this share of the image's blocks (at least one read) before comparing
// ends: about 3 % of a plain write, which a new firmware then costs extra.
const int kCompareAllowanceShare = 32;

} // namespace

DownloadPlan narrowedPlan(const DownloadPlan &plan, const PageDecision &decision, quint32 flashSize)
{
    if (plan.inSram)
        return plan;
    DownloadPlan narrowed;
    narrowed.pages = decision.written;
    narrowed.writeBlocks = inPages(plan.writeBlocks, decision.written);
    narrowed.verifyRanges = inPages(plan.verifyRanges, decision.written);
    // An empty erase list means erasing is off or nothing was left to erase, and it must stay
    // empty here. Otherwise the page of the own bytes is taken out again, since decision.written
    // may name it.
    if (!plan.erasePages.empty()) {
        narrowed.erasePages = decision.written;
        if (plan.blankFirst.length != 0) {
            const quint32 kept = pageOf(plan.blankFirst.address);
            narrowed.erasePages.erase(std::remove(narrowed.erasePages.begin(), narrowed.erasePages.end(), kept),
                                      narrowed.erasePages.end());
        }
        narrowed.massErase = coversWholeFlash(narrowed.erasePages, flashSize);
    }
    narrowed.blankFirst = plan.blankFirst;
    return narrowed;
}

// 320 write blocks allow 10 reads, while 20 blocks would give 0 and are raised to 1. The first
// page's reads are prepared here so that next() can be called at once.
PageComparer::PageComparer(const DownloadPlan &plan, ImageSource &source, bool erase)
    : plan(plan), source(source), erase(erase),
      allowance(std::max(1, int(plan.writeBlocks.size()) / kCompareAllowanceShare))
{
    if (!plan.pages.empty())
        reads = readsOf(plan.pages.front());
}

std::vector<ByteRun> PageComparer::readsOf(quint32 flashPage) const
{
    const ByteRun whole{pageStart(flashPage), kFlashPageSize};
    std::vector<ByteRun> out;
    // Erasing would clear the whole page, so all of it must match, including the bytes outside the
    // file. Without an erase those bytes stay as they are, and only the file's own ranges are
    // compared.
    if (erase) {
        for (quint64 at = whole.address; at < whole.end(); at += kDownloadBlockSize)
            out.push_back({at, quint64(kDownloadBlockSize)});
        return out;
    }
    for (const ByteRun &range : plan.verifyRanges) {
        const quint64 from = std::max(range.address, whole.address), to = std::min(range.end(), whole.end());
        if (from < to)
            out.push_back({from, to - from});
    }
    return out;
}

// Does not advance: it gives the same range until take() has been handed that range's data.
bool PageComparer::next(ByteRun &range) const
{
    if (stopped || page >= plan.pages.size() || read >= reads.size())
        return false;
    range = reads[read];
    return true;
}

bool PageComparer::take(const QByteArray &chip, QString &error)
{
    QByteArray want;
    if (!expected(reads[read], want, error))
        return false;
    // Counted before endPage(), which uses `read` as the number of reads this page cost. The first
    // difference settles the page, and its remaining reads are dropped.
    ++read;
    if (chip != want)
        endPage(false);
    else if (read == reads.size())
        endPage(true);
    return true;
}

void PageComparer::endPage(bool equal)
{
    const quint32 done = plan.pages[page];
    compared.push_back(done);
    if (equal)
        skipped.push_back(done);
    (equal ? equalReads : differingReads) += int(read);
    read = 0;
    reads = ++page < plan.pages.size() ? readsOf(plan.pages[page]) : std::vector<ByteRun>();
    // With an allowance of 10, eleven pages that each differ at their first read give 11 - 0 > 10
    // and end the comparison. Equal pages earn further reads. After the last page the flag stays
    // false, as nothing was cut short.
    stopped = page < plan.pages.size() && differingReads - equalReads > allowance;
}

PageDecision PageComparer::decision() const
{
    PageDecision d;
    d.compared = compared;
    d.skipped = skipped;
    // Everything not proven equal is written, including pages never reached because the comparison
    // stopped early.
    for (quint32 p : plan.pages) {
        if (!contains(skipped, p))
            d.written.push_back(p);
    }
    return d;
}

bool PageComparer::expected(const ByteRun &range, QByteArray &bytes, QString &error) const
{
    const ImageLayout &image = source.layout();
    const quint64 from = std::max<quint64>(range.address, image.start);
    const quint64 to = std::min<quint64>(range.end(), quint64(image.start) + image.size);
    // Bytes outside the image are expected to be 0xFF, the erased state. For a 256-byte range
    // whose first 64 bytes lie in the image, 64 come from the source and 192 stay 0xFF.
    bytes = QByteArray(int(range.length), char(0xFF));
    if (from >= to)
        return true;
    QByteArray part;
    if (!source.read(quint32(from), int(to - from), part, error))
        return false;
    bytes.replace(int(from - range.address), part.size(), part);
    return true;
}
