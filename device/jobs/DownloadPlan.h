#pragma once

#include "image/ImageSource.h"

#include <QString>
#include <vector>

// What one download will erase, write and read back, worked out and checked
// before the first byte goes to the chip.
struct DownloadPlan {
    bool inSram = false;
    // Every flash page, counted from the flash base, that holds a byte of the
    // image, erased or not.
    std::vector<quint32> pages;
    // Flash pages, counted from the flash base, that hold a byte of the image;
    // empty when nothing is erased.
    std::vector<quint32> erasePages;
    bool massErase = false; // erasePages is every page of the flash
    // At most 256 bytes each, on a 256-byte grid from the image start; bytes
    // the file does not give go out as 0xFF, which cannot change flash.
    std::vector<ByteRun> writeBlocks;
    // At most 256 bytes each; only bytes the file gives are compared.
    std::vector<ByteRun> verifyRanges;
    // A board's own bytes (its serial number) in a page the image does not
    // erase: that page keeps what it holds, so these bytes must read blank
    // before anything is erased or written. Empty otherwise.
    ByteRun blankFirst;
};

inline constexpr int kDownloadBlockSize = 256;

// Every flash page, counted from the flash base, that a byte of the runs
// lands in, rising, each once.
std::vector<quint32> pagesTouched(const std::vector<ByteRun> &runs);

// A page list (rising, each page once) that is every page of the flash: the
// one list that goes out as a mass erase, which clears the whole chip.
bool coversWholeFlash(const std::vector<quint32> &pages, quint32 flashSize);

// An erase of a range: every page a byte of it lands in (one past the most
// the command carries, at most, so that a range too long is refused whole),
// and a mass erase when that is the whole flash.
struct ErasePlan {
    std::vector<quint32> pages;
    bool massErase = false;
};
ErasePlan erasePlanOf(quint32 start, quint32 size, quint32 flashSize);

// The most bytes an image for a chip with flashSize bytes can span: its
// larger region. A HEX file is held in memory only up to this size.
quint64 largestImageSpan(quint32 flashSize);

// Refuses an image that does not lie wholly in the flash of a chip with
// flashSize bytes, or wholly in the SRAM window, with the range checks' texts.
// `ownBytes` is a run of the image that is the board's own (its serial
// number): its page is erased only where the rest of the image erases it.
bool planDownload(const ImageLayout &image, quint32 flashSize, bool erase, DownloadPlan &plan, QString &message,
                  const ByteRun &ownBytes = {});

// What comparing the chip with the image decided, page by page, before the
// first erase. Every page of the plan is either skipped or written.
struct PageDecision {
    std::vector<quint32> compared; // read and compared with the image
    std::vector<quint32> skipped;  // compared and equal: not erased, written or read back
    std::vector<quint32> written;  // differing or not compared: as a plain download
};

// The plan for the written pages only: blocks and read-back ranges cut at
// page boundaries, and only those pages erased. A skipped page is never
// erased, so a block reaching into it must not program it either. A page
// kept for the board's own bytes stays unerased.
DownloadPlan narrowedPlan(const DownloadPlan &plan, const PageDecision &decision, quint32 flashSize);

// Compares the pages of a flash plan with the chip, one read at a time, and
// decides which pages to skip. It does no chip I/O: the caller reads the range
// next() names and hands the bytes to take().
//
// With erase, a page is equal only when all of it reads as a plain download
// would leave it (the image's bytes, 0xFF everywhere else); without erase,
// when the file's bytes in it are already there. A page stops being read at
// its first differing block. When the reads spent on differing pages outrun
// those on equal ones by more than a small allowance (a new firmware whose
// first pages all differ), comparing ends and the rest is written unread.
class PageComparer {
public:
    PageComparer(const DownloadPlan &plan, ImageSource &source, bool erase);

    // The range of flash to read next; false when comparing is over.
    bool next(ByteRun &range) const;
    // The chip's bytes for the range next() named. False when the file
    // could not be read.
    bool take(const QByteArray &chip, QString &error);
    // Whether comparing ended early on differing pages.
    bool gaveUp() const { return stopped; }
    // Compared, skipped and written so far; pages not yet compared are written.
    PageDecision decision() const;
    // The bytes a page range holds after a plain download of the image.
    bool expected(const ByteRun &range, QByteArray &bytes, QString &error) const;

private:
    std::vector<ByteRun> readsOf(quint32 page) const;
    void endPage(bool equal);

    const DownloadPlan &plan;
    ImageSource &source;
    bool erase;
    size_t page = 0;              // index into plan.pages
    std::vector<ByteRun> reads;   // of the page being compared
    size_t read = 0;
    int allowance = 1;
    int differingReads = 0;
    int equalReads = 0;
    bool stopped = false;
    std::vector<quint32> compared, skipped;
};
