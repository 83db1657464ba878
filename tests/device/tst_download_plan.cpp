/*
 * Checks download planning with data-driven Qt tests, using a byte array in place of the chip's
 * flash. Each data function feeds the test function named like it without the _data suffix, with
 * rows that describe an image and the expected pages and blocks as short strings. The image's
 * layout, taken from an ImageSource or built by hand in ownBytes(), goes to planDownload(), and
 * pages() and runs() turn the plan into text to compare. The skip-unchanged test goes on through
 * PageComparer and narrowedPlan(), then replays the full and the narrowed plan with applyPlan()
 * and requires identical flash. Pages are 1024 bytes, blocks at most 256 and words 4.
 */
#include "../common/PageRanges.h"
#include "../image/HexWriter.h"
#include "device/protocol/ChipCatalogue.h"
#include "device/jobs/DownloadPlan.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <QtTest>

// What a download will erase, write and verify, worked out with no chip.
class TestDownloadPlan : public QObject {
    Q_OBJECT

private:
    static QString pages(const std::vector<quint32> &list) { return pageRanges(list); }

    // "address:length", with "xN" for N adjacent runs of the same length.
    static QString runs(const std::vector<ByteRun> &list)
    {
        QStringList out;
        for (size_t i = 0; i < list.size();) {
            size_t j = i;
            // A run joins the group only if it has the same length and starts exactly where the
            // previous one ends. 1024 bytes from 0x08000200 give four such runs, printed as
            // 08000200:256x4; a gap or a shorter last run opens a new entry, so both stay visible
            // in the expected strings.
            while (j + 1 < list.size() && list[j + 1].length == list[i].length && list[j + 1].address == list[j].end())
                ++j;
            QString text = QStringLiteral("%1:%2").arg(list[i].address, 8, 16, QLatin1Char('0')).arg(list[i].length);
            if (j > i)
                text += QStringLiteral("x%1").arg(j - i + 1);
            out << text;
            i = j + 1;
        }
        return out.join(' ');
    }

    static QByteArray hexAt(quint32 address, int size, int seed = 1)
    {
        // The upper 16 address bits go into an extended linear address record, which stays in
        // force for the records that follow. That is why rows can append plain dataRecords() at
        // 0x0800 and have them land at 0x08000800. No end record is added here, since a row may
        // join several pieces; the test functions append it once.
        return linearAddressRecord(quint16(address >> 16)) + "\n"
               + dataRecords(pattern(size, seed), quint16(address & 0xFFFF), 16);
    }

private slots:
    void plans_data()
    {
        QTest::addColumn<QByteArray>("hex");   // empty: a BIN of `size` bytes at `start`
        QTest::addColumn<quint32>("start");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<quint32>("flashKB");
        QTest::addColumn<bool>("erase");
        // Empty means that planning must succeed. Where planDownload() refuses the image, the plan
        // must come back empty as well, so the remaining columns are empty in those rows. A HEX
        // file refused while loading is checked for its message alone.
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("erasePages");
        QTest::addColumn<bool>("mass");
        QTest::addColumn<QString>("blocks");
        QTest::addColumn<QString>("verify");

        const QByteArray bin;
        // 0x08000200 plus 1024 ends at 0x08000600, so one page worth of data touches two pages and
        // both need erasing.
        QTest::newRow("mid-page start into the next page")
            << bin << 0x08000200u << qint64(1024) << 60u << true << "" << "0-1" << false
            << "08000200:256x4" << "08000200:256x4";
        // 3000 bytes are 11 blocks of 256 (2816 bytes) and a rest of 184, which starts at
        // 0x08000200 + 0xB00 = 0x08000D00. The end, 0x08000DB8, lies in page 3.
        QTest::newRow("mid-page start, 3000 bytes")
            << bin << 0x08000200u << qint64(3000) << 60u << true << "" << "0-3" << false
            << "08000200:256x11 08000d00:184" << "08000200:256x11 08000d00:184";
        QTest::newRow("exactly one page")
            << bin << 0x08000400u << qint64(1024) << 60u << true << "" << "1" << false
            << "08000400:256x4" << "08000400:256x4";
        // The chip programs whole words: the last one is filled up, only file bytes are verified.
        QTest::newRow("one byte") << bin << 0x08000000u << qint64(1) << 60u << true << "" << "0" << false
                                  << "08000000:4" << "08000000:1";
        // 601 bytes leave 89 after two full blocks. Writing rounds them up to 92, a multiple of 4,
        // while verifying stays at 89.
        QTest::newRow("bin ending inside a word")
            << bin << 0x08000000u << qint64(601) << 60u << true << "" << "0" << false
            << "08000000:256x2 08000200:92" << "08000000:256x2 08000200:89";
        QTest::newRow("whole 60 KB flash")
            << bin << 0x08000000u << qint64(60 * 1024) << 60u << true << "" << "0-59" << true
            << "08000000:256x240" << "08000000:256x240";
        // The same image as in the row before, but pages 60 to 79 of this chip hold nothing of it,
        // so a mass erase would clear flash that the image does not cover.
        QTest::newRow("60 KB on an 80 KB chip")
            << bin << 0x08000000u << qint64(60 * 1024) << 80u << true << "" << "0-59" << false
            << "08000000:256x240" << "08000000:256x240";
        QTest::newRow("last page of 60 KB")
            << bin << 0x0800EC00u << qint64(1024) << 60u << true << "" << "59" << false
            << "0800ec00:256x4" << "0800ec00:256x4";
        QTest::newRow("last page of 80 KB")
            << bin << 0x08013C00u << qint64(1024) << 80u << true << "" << "79" << false
            << "08013c00:256x4" << "08013c00:256x4";
        // Page 59 is the last of 60, so 1024 bytes would just fit and the extra word crosses the
        // end of the flash.
        QTest::newRow("past the last page of 60 KB")
            << bin << 0x0800EC00u << qint64(1028) << 60u << true
            << "空间不足，Flash大小：61440，起始地址：0x0800ec00，数据大小：1028字节" << "" << false << "" << "";
        QTest::newRow("skip erase") << bin << 0x08000200u << qint64(1024) << 60u << false << "" << "" << false
                                    << "08000200:256x4" << "08000200:256x4";
        // The erase flag is set here, yet a RAM image must yield no pages to erase. 4096 bytes
        // still fit; the next row shows that one more does not.
        QTest::newRow("sram, no erase")
            << bin << 0x20000000u << qint64(4096) << 60u << true << "" << "" << false
            << "20000000:256x16" << "20000000:256x16";
        QTest::newRow("sram plus one")
            << bin << 0x20000000u << qint64(4097) << 60u << true
            << "空间不足，Flash大小：61440，起始地址：0x20000000，数据大小：4097字节" << "" << false << "" << "";
        // 0x0800F000 + 0x17FF1010 is 0x20000010: the image starts right at the end of the flash
        // and ends inside SRAM. Having both ends near valid memory must not make it acceptable. A
        // start equal to the flash end gets the space message, not the address message.
        QTest::newRow("bin from flash into sram")
            << bin << 0x0800F000u << qint64(0x17FF1010) << 60u << true
            << "空间不足，Flash大小：61440，起始地址：0x0800f000，数据大小：402591760字节" << "" << false << "" << "";
        QTest::newRow("bin start outside both")
            << bin << 0x10000000u << qint64(16) << 60u << true
            << "地址无效，请选择有效地址：0x08000000~0x0800f000" << "" << false << "" << "";
        // No bytes is not an error: the plan succeeds with nothing to erase, write or verify.
        QTest::newRow("empty bin") << bin << 0x08000000u << qint64(0) << 60u << true << "" << "" << false << "" << "";

        // The reported size is the span from the lowest to the highest address, 0x18000010 or
        // 402653200 bytes, not the 32 bytes of data in the file.
        QTest::newRow("hex in flash and sram")
            << (hexAt(0x08000000, 16) + hexAt(0x20000000, 16)) << 0u << qint64(0) << 60u << true
            << "空间不足，Flash大小：61440，起始地址：0x08000000，数据大小：402653200字节" << "" << false << "" << "";
        // The second piece starts at 0x08000800, which is page 2. Page 1 has no data and must stay
        // out of the erase list.
        QTest::newRow("hex with a page-sized gap")
            << (hexAt(0x08000000, 1024) + dataRecords(pattern(16, 2), 0x0800, 16)) << 0u << qint64(0) << 60u << true
            << "" << "0,2" << false << "08000000:256x4 08000800:16" << "08000000:256x4 08000800:16";
        // Data at offsets 0 to 7 and 16 to 23 shares one 24-byte block. The 8 bytes between are
        // written as filler but are left out of the verify ranges.
        QTest::newRow("hex gap inside a block: 0xFF between, only data verified")
            << (hexAt(0x08000000, 8) + dataRecords(pattern(8, 2), 0x0010, 8)) << 0u << qint64(0) << 60u << true
            << "" << "0" << false << "08000000:24" << "08000000:8 08000010:8";
        // The first piece ends exactly at the page 0 boundary and the second lies in page 2. One
        // block over both would write into page 1, which is not erased.
        QTest::newRow("hex block stops at a page with no data")
            << (hexAt(0x080003F0, 16) + dataRecords(pattern(16, 2), 0x0900, 16)) << 0u << qint64(0) << 60u << true
            << "" << "0,2" << false << "080003f0:16 08000900:16" << "080003f0:16 08000900:16";
        // Data from 0x08000102 to 0x08000107 sits inside two words, so the block widens at the
        // front as well, to 0x08000100 and 8 bytes.
        QTest::newRow("unaligned hex start")
            << (linearAddressRecord(0x0800) + "\n" + hexRecord(0, 0x0102, pattern(6)) + "\n") << 0u << qint64(0)
            << 60u << true << "" << "0" << false << "08000100:8" << "08000102:6";
        QTest::newRow("overlapping hex records")
            << (hexAt(0x08000000, 32) + hexRecord(0, 0x0018, pattern(4)) + "\n") << 0u << qint64(0) << 60u << true
            << "数据行地址重复，行号：4" << "" << false << "" << "";
        // 0xFFFFFFF8 plus 16 is 0x100000008. In 32 bits the end would wrap round to 8 and look
        // small, so the row needs ends held in 64 bits.
        QTest::newRow("hex whose end reaches past 4 GiB")
            << (linearAddressRecord(0xFFFF) + "\n" + hexRecord(0, 0xFFF8, pattern(16)) + "\n") << 0u << qint64(0)
            << 60u << true << "地址无效，请选择有效地址：0x08000000~0x0800f000" << "" << false << "" << "";
    }

    void plans()
    {
        QFETCH(QByteArray, hex);
        QFETCH(quint32, start);
        QFETCH(qint64, size);
        QFETCH(quint32, flashKB);
        QFETCH(bool, erase);
        QFETCH(QString, error);
        QFETCH(QString, erasePages);
        QFETCH(bool, mass);
        QFETCH(QString, blocks);
        QFETCH(QString, verify);

        const quint32 flashSize = flashKB * 1024;
        // Both devices are declared before the source that reads from them. Locals are destroyed
        // in reverse order, so the source goes first and does not outlive its device.
        QBuffer hexFile;
        QTemporaryFile binFile;
        std::unique_ptr<ImageSource> source;
        QString message;
        if (hex.isEmpty()) {
            // The file gets a size but no content, which is enough because planning uses the
            // layout and this test does not read the image's bytes.
            QVERIFY(binFile.open() && binFile.resize(size)); // sparse: sizes of GBs cost nothing
            source = std::make_unique<BinImageSource>(binFile, start);
        } else {
            hexFile.setData(hex + endRecord() + "\n");
            hexFile.open(QIODevice::ReadOnly);
            auto hexSource = std::make_unique<HexImageSource>(hexFile);
            // An image can be refused here or later by planDownload(). Both report through the
            // same message, so a row need not say which stage refuses it.
            if (!hexSource->load(largestImageSpan(flashSize), message)) {
                QCOMPARE(message, error);
                return;
            }
            source = std::move(hexSource);
        }
        DownloadPlan plan;
        const bool ok = planDownload(source->layout(), flashSize, erase, plan, message);
        // Comparing the message before the result shows the actual text when a row fails. It also
        // requires a successful plan to leave the message empty.
        QCOMPARE(message, error);
        QCOMPARE(ok, error.isEmpty());
        QCOMPARE(pages(plan.erasePages), erasePages);
        QCOMPARE(plan.massErase, mass);
        QCOMPARE(runs(plan.writeBlocks), blocks);
        QCOMPARE(runs(plan.verifyRanges), verify);
        if (ok) // the guarantees every plan keeps
            checkInvariants(source->layout(), flashSize, plan);
    }

    // Skip-unchanged: which pages a comparison against the chip's flash
    // reads, skips and writes, and the plan that is left. The flash starts
    // as a plain download of the image left it (unless `onChip` is false:
    // erased), then each address in `changed` is altered.
    void unchangedPages_data()
    {
        QTest::addColumn<QByteArray>("hex"); // empty: a BIN of `size` bytes at `start`
        QTest::addColumn<quint32>("start");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("erase");
        QTest::addColumn<bool>("onChip");
        QTest::addColumn<QList<quint32>>("changed");
        QTest::addColumn<QString>("compared");
        QTest::addColumn<QString>("skipped");
        // Pages that were not read because the comparison gave up count as written, so this list
        // can be longer than the compared one.
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("gaveUp");
        QTest::addColumn<QString>("blocks"); // what is left to write, and so to read back

        const QByteArray bin;
        const quint32 flash = 0x08000000;
        QTest::newRow("unchanged") << bin << flash << 8192 << true << true << QList<quint32>{} << "0-7" << "0-7"
                                   << "" << false << "";
        // 0x5FF is the last byte of the second block in page 1. One differing byte brings back all
        // four blocks of the page, because erasing it clears them all.
        QTest::newRow("one block changed")
            << bin << flash << 8192 << true << true << QList<quint32>{flash + 0x5FF} << "0-7" << "0,2-7" << "1"
            << false << "08000400:256x4";
        QTest::newRow("changes at both ends")
            << bin << flash << 8192 << true << true << QList<quint32>{flash, flash + 0x1FFF} << "0-7" << "1-6"
            << "0,7" << false << "08000000:256x4 08001c00:256x4";
        // 128 blocks allow 4 wasted reads: five pages differ at their first read.
        QTest::newRow("all new") << bin << flash << 32768 << true << false << QList<quint32>{} << "0-4" << ""
                                 << "0-31" << true << "08000000:256x128";
        QTest::newRow("all new, no erase") << bin << flash << 32768 << false << false << QList<quint32>{} << "0-4"
                                           << "" << "0-31" << true << "08000000:256x128";
        // Six pages differ here, more than the five that end the comparison in the rows above, but
        // sixteen equal pages come first and it runs to the end. Pages 16 to 21 leave 6 x 4 = 24
        // blocks to write.
        QTest::newRow("equal first pages keep the comparison going")
            << bin << flash << 32768 << true << true
            << QList<quint32>{flash + 0x4000, flash + 0x4400, flash + 0x4800, flash + 0x4C00, flash + 0x5000,
                              flash + 0x5400}
            << "0-31" << "0-15,22-31" << "16-21" << false << "08004000:256x24";
        // A block from a start off the 256-byte grid of the pages reaches into
        // both neighbours of a changed page: it is cut at their boundaries.
        QTest::newRow("blocks cut at a skipped page")
            << bin << flash + 0x104 << 2048 << true << true << QList<quint32>{flash + 0x500} << "0-2" << "0,2" << "1"
            << false << "08000400:4 08000404:256x3 08000704:252";

        const QByteArray gaps = hexAt(0x08000000, 1024) + dataRecords(pattern(16, 2), 0x0800, 16);
        // Erasing page 2 would clear what lies beside the 16 bytes: only a page
        // already as the erase leaves it is skipped.
        QTest::newRow("hex with gaps, other bytes beside the data")
            << gaps << 0u << 0 << true << true << QList<quint32>{flash + 0xA00} << "0,2" << "0" << "2" << false
            << "08000800:16";
        // Without the erase only the file's bytes count.
        QTest::newRow("hex with gaps, no erase")
            << gaps << 0u << 0 << false << true << QList<quint32>{flash + 0xA00} << "0,2" << "0,2" << "" << false << "";
        // Offset 0x805 is inside the 16 data bytes at 0x800, so page 2 must be written even though
        // nothing is erased.
        QTest::newRow("hex with gaps, data changed")
            << gaps << 0u << 0 << false << true << QList<quint32>{flash + 0x805} << "0,2" << "0" << "2" << false
            << "08000800:16";
        // The last word's filler bytes are 0xFF after a plain download.
        QTest::newRow("bin ending inside a word") << bin << flash << 601 << true << true << QList<quint32>{} << "0"
                                                  << "0" << "" << false << "";
        // File bytes end at offset 600 and the last word runs to 603, so 602 is filler. Changing
        // it leaves every file byte intact, yet the page no longer looks as an erase and download
        // would leave it.
        QTest::newRow("bin ending inside a word, filler programmed")
            << bin << flash << 601 << true << true << QList<quint32>{flash + 602} << "0" << "" << "0" << false
            << "08000000:256x2 08000200:92";
    }

    void unchangedPages()
    {
        QFETCH(QByteArray, hex);
        QFETCH(quint32, start);
        QFETCH(int, size);
        QFETCH(bool, erase);
        QFETCH(bool, onChip);
        QFETCH(QList<quint32>, changed);
        QFETCH(QString, compared);
        QFETCH(QString, skipped);
        QFETCH(QString, written);
        QFETCH(bool, gaveUp);
        QFETCH(QString, blocks);

        const quint32 flashSize = 64 * 1024;
        QBuffer file;
        file.setData(hex.isEmpty() ? pattern(size, 3) : hex + endRecord() + "\n");
        file.open(QIODevice::ReadOnly);
        std::unique_ptr<ImageSource> source;
        QString error;
        if (hex.isEmpty()) {
            source = std::make_unique<BinImageSource>(file, start);
        } else {
            auto hexSource = std::make_unique<HexImageSource>(file);
            QVERIFY2(hexSource->load(flashSize, error), qPrintable(error));
            source = std::move(hexSource);
        }
        DownloadPlan plan;
        QVERIFY2(planDownload(source->layout(), flashSize, erase, plan, error), qPrintable(error));

        // Index 0 of the array is kFlashBase, hence the subtraction wherever an address is used as
        // an index. 0xFF stands for erased flash.
        QByteArray chip(int(flashSize), char(0xFF));
        if (onChip)
            QVERIFY(applyPlan(plan, *source, chip));
        // XOR with a nonzero value is certain to change the byte, whatever the pattern put there;
        // a fixed new value could happen to match it.
        for (quint32 address : changed)
            chip[int(address - kFlashBase)] = char(chip[int(address - kFlashBase)] ^ 0x5A);
        // Both replays at the end start from this same state, changes included.
        const QByteArray before = chip;

        PageComparer comparer(plan, *source, erase);
        ByteRun range;
        // The comparer and this loop take turns: next() names a range, and take() gets exactly
        // those bytes before the next range is asked for. What take() sees decides whether the
        // rest of the page is still worth reading.
        while (comparer.next(range)) {
            QVERIFY(range.length >= 1 && range.length <= 256);
            QVERIFY(comparer.take(chip.mid(int(range.address - kFlashBase), int(range.length)), error));
        }
        const PageDecision decision = comparer.decision();
        QCOMPARE(pages(decision.compared), compared);
        QCOMPARE(pages(decision.skipped), skipped);
        QCOMPARE(pages(decision.written), written);
        QCOMPARE(comparer.gaveUp(), gaveUp);

        const DownloadPlan narrowed = narrowedPlan(plan, decision, flashSize);
        QCOMPARE(runs(narrowed.writeBlocks), blocks);
        // Narrowing must erase exactly the pages it writes. An erased page that is not rewritten
        // would lose its data; with erasing off the list stays empty.
        QCOMPARE(pages(narrowed.erasePages), erase ? written : QString());
        checkInvariants(source->layout(), flashSize, narrowed);
        for (const std::vector<ByteRun> *list : {&narrowed.writeBlocks, &narrowed.verifyRanges}) {
            for (const ByteRun &b : *list) {
                // Checking the first and last byte is enough, since a run of at most 256 bytes
                // cannot cover a whole 1024-byte page between them. end() is one past the last
                // byte, hence the minus one. The binary search relies on the skipped pages being
                // in ascending order.
                for (quint64 a : {b.address, b.end() - 1})
                    QVERIFY(!std::binary_search(decision.skipped.begin(), decision.skipped.end(),
                                                quint32((a - kFlashBase) / 1024)));
            }
        }
        // The flash ends as a plain download would leave it.
        QByteArray plain = before, skipping = before;
        QVERIFY(applyPlan(plan, *source, plain));
        QVERIFY(applyPlan(narrowed, *source, skipping));
        // The whole flash is compared, not just the image's bytes, so a difference beside the data
        // or in a page that should have been left alone also fails the test.
        QVERIFY(skipping == plain);
    }

    // A board's own bytes (a serial number) beside the image: their page is
    // erased only where the image erases it anyway; otherwise the plan keeps
    // it and says the bytes must find blank flash. Kept through narrowing.
    void ownBytes_data()
    {
        QTest::addColumn<quint32>("imageSize");
        QTest::addColumn<quint32>("own");
        QTest::addColumn<bool>("erase");
        QTest::addColumn<QString>("erased");
        QTest::addColumn<bool>("mass");
        QTest::addColumn<bool>("blankFirst");
        // The image ends at offset 600 and the own bytes start at 768, both in page 0, which is
        // erased for the image anyway.
        QTest::newRow("in a page the image erases") << 600u << 0x08000300u << true << "0" << false << false;
        QTest::newRow("in a page of its own") << 600u << 0x08000900u << true << "0" << false << true;
        QTest::newRow("no erase: blank needed anywhere") << 600u << 0x08000300u << false << "" << false << true;
        // 63 KiB fill pages 0 to 62 and the own bytes open page 63. The layout touches all 64
        // pages, but a mass erase would also clear the page that has to be kept.
        QTest::newRow("last page beside a 63 KiB image: no mass erase")
            << 63u * 1024 << 0x0800FC00u << true << "0-62" << false << true;
        // Here the image itself reaches into page 63 and ends right where the own bytes begin, so
        // no page has to be kept.
        QTest::newRow("whole flash image: mass erase stays")
            << 64u * 1024 - 4 << 0x0800FFFCu << true << "0-63" << true << false;
    }

    void ownBytes()
    {
        QFETCH(quint32, imageSize);
        QFETCH(quint32, own);
        QFETCH(bool, erase);
        QFETCH(QString, erased);
        QFETCH(bool, mass);
        QFETCH(bool, blankFirst);
        const quint32 flashSize = 64 * 1024;
        const ByteRun ownRun{own, 4};
        ImageLayout image;
        image.start = kFlashBase;
        image.runs = {{kFlashBase, imageSize}};
        // The own bytes are a run of their own in the layout, either after the image or cut out of
        // its middle, so that no two runs overlap. With a 600-byte image and own bytes at
        // 0x08000300 the runs are 600 bytes at the base and 4 bytes at offset 768.
        if (own >= kFlashBase + imageSize)
            image.runs.push_back(ownRun);
        else
            image.runs = {{kFlashBase, own - kFlashBase}, ownRun, {own + 4, kFlashBase + imageSize - own - 4}};
        // The size is a span that includes the gap before the last run: 768 + 4 = 772 in that
        // example.
        image.size = image.runs.back().end() - kFlashBase;
        DownloadPlan plan;
        QString error;
        // The layout already contains the own bytes; passing the run again tells the planner which
        // of them must not cause an erase.
        QVERIFY2(planDownload(image, flashSize, erase, plan, error, ownRun), qPrintable(error));
        QCOMPARE(pages(plan.erasePages), erased);
        QCOMPARE(plan.massErase, mass);
        // A length of zero means that no blank check is asked for, so the address is compared only
        // when one is.
        QCOMPARE(plan.blankFirst.length, blankFirst ? quint64(4) : quint64(0));
        if (blankFirst)
            QCOMPARE(plan.blankFirst.address, quint64(own));
        // Written whole, so every page decided written: the kept page stays kept.
        PageDecision decision;
        decision.written = plan.pages;
        const DownloadPlan narrowed = narrowedPlan(plan, decision, flashSize);
        QCOMPARE(pages(narrowed.erasePages), erased);
        QCOMPARE(narrowed.massErase, mass);
        QCOMPARE(narrowed.blankFirst.address, plan.blankFirst.address);
        QCOMPARE(narrowed.blankFirst.length, plan.blankFirst.length);
    }

    // The bytes a HEX source hands out: file bytes where given, 0xFF between.
    void hexSourceBytes()
    {
        QBuffer file;
        const QByteArray a = pattern(6, 1), b = pattern(4, 2);
        file.setData(linearAddressRecord(0x0800) + "\n" + hexRecord(0, 0x0102, a) + "\n" + hexRecord(0, 0x010C, b) + "\n" + endRecord() + "\n");
        file.open(QIODevice::ReadOnly);
        HexImageSource source(file);
        QString error;
        QVERIFY2(source.load(4096, error), qPrintable(error));
        // The entry is the address of the first data byte, not the word boundary below it.
        QCOMPARE(source.entry(), 0x08000102u);
        QByteArray bytes;
        QVERIFY(source.read(0x08000100, 16, bytes, error));
        // The two leading filler bytes are 0x100 and 0x101, before any data; the four in the
        // middle are 0x108 to 0x10B. A read may therefore start below the first file byte as long
        // as it stays in the same word.
        QCOMPARE(bytes, QByteArray(2, char(0xFF)) + a + QByteArray(4, char(0xFF)) + b);
        // The data ends at 0x0800010F, so a 17th byte lies past the image and the read must fail
        // instead of returning more filler.
        QVERIFY(!source.read(0x08000100, 17, bytes, error));
    }

private:
    // A download on a flash of bytes: erase, then program, which only clears bits.
    static bool applyPlan(const DownloadPlan &plan, ImageSource &source, QByteArray &flash)
    {
        // Page numbers count from the start of the flash, so page 2 begins at index 2048. Erasing
        // has to come first: done after the writes it would wipe the new data.
        for (quint32 page : plan.erasePages)
            flash.replace(int(page * 1024), 1024, QByteArray(1024, char(0xFF)));
        QString error;
        QByteArray block;
        for (const ByteRun &b : plan.writeBlocks) {
            if (!source.read(quint32(b.address), int(b.length), block, error))
                return false;
            // The AND lets a bit go from 1 to 0 but not back, so old data shows through in a page
            // that was not erased. Filler of 0xFF changes nothing: 0xA5 & 0xFF stays 0xA5.
            for (int i = 0; i < block.size(); ++i)
                flash[int(b.address - kFlashBase) + i] = char(flash[int(b.address - kFlashBase) + i] & block[i]);
        }
        return true;
    }

    static void checkInvariants(const ImageLayout &image, quint32 flashSize, const DownloadPlan &plan)
    {
        // The ends are 64-bit so that an image reaching up to 4 GiB does not wrap round. A failed
        // check returns from this helper alone; the test is marked as failed, but its caller
        // carries on.
        const quint64 begin = image.start, end = begin + image.size;
        QVERIFY(plan.erasePages.size() <= flashSize / 1024);
        for (const ByteRun &b : plan.writeBlocks) {
            QVERIFY(b.length >= 4 && b.length <= 256);
            // Whole words, and no word the image does not reach into.
            QVERIFY(b.address % 4 == 0 && b.length % 4 == 0);
            // The end is rounded up to a word: 601 bytes from 0x08000000 end at 0x08000259, which
            // allows blocks up to 0x0800025C. The start is not rounded here, so for HEX data from
            // 0x08000102 with a block at 0x08000100 the layout's start must already be on the word
            // boundary.
            QVERIFY(b.address >= begin && b.end() <= ((end + 3) & ~quint64(3)));
            // SRAM plans and plans without an erase have no pages to look up. ownBytes() does not
            // use this helper, because a page it keeps is written without being in the erase list.
            if (!plan.inSram && !plan.erasePages.empty()) {
                // A block of at most 256 bytes touches at most two pages; both are erased.
                for (quint64 a : {b.address, b.end() - 1}) {
                    const quint32 page = quint32((a - 0x08000000) / 1024);
                    QVERIFY(std::binary_search(plan.erasePages.begin(), plan.erasePages.end(), page));
                }
            }
        }
        // Verify ranges follow the file's bytes, so unlike write blocks they may be a single byte
        // long and need no word alignment.
        for (const ByteRun &v : plan.verifyRanges)
            QVERIFY(v.length >= 1 && v.length <= 256);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc output
// is included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestDownloadPlan)
#include "tst_download_plan.moc"
