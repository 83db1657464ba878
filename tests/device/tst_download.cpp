/*
 * Runs whole download jobs through the controller against a virtual chip and checks the result
 * text, the frames the chip received and what its memory then holds. A test connects a fixture,
 * writes an image into the temporary directory, fills in the program settings, notes the frame
 * count and starts the download. The count has to be taken after connecting, so that the frames
 * examined belong to the download alone. Helpers turn the raw hex frames into commands and erased
 * pages. Slots ending in _data supply rows, and Qt Test runs the slot of the same name once per
 * row.
 */
#include "../common/PageRanges.h"
#include "../common/TempFile.h"
#include "../image/ElfWriter.h"
#include "../image/HexWriter.h"
#include "ChipFixture.h"
#include "image/SrecFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The download job end to end against the virtual chip.
class TestDownload : public QObject {
    Q_OBJECT

private:
    // One directory for the whole test object, deleted together with it. Tests share it and reuse
    // names such as app.bin, so a test has to write its own files before it uses them.
    QTemporaryDir dir;

    QString writeFile(const QString &name, const QByteArray &content) { return writeFileIn(dir, name, content); }

    // Takes the first argument of each recorded signal in order. Repeated values are kept, so a
    // job that reports 100 twice shows up as two entries.
    static QList<int> progress(const QSignalSpy &spy)
    {
        QList<int> values;
        for (const QList<QVariant> &v : spy)
            values << v.at(0).toInt();
        return values;
    }

    // Frames the chip saw that start a command, with the frames after them.
    static QStringList commandFrames(const QStringList &frames, const QString &command)
    {
        // Three frames cover the command, the address with its checksum, and the length or data. A
        // write of 88 bytes at 0x08000200 begins "31ce 080002000a 57": 0a is the XOR of the four
        // address bytes and 57 is the length less one. At the end of the list mid() returns what
        // is left, so a final jump command yields two frames.
        QStringList out;
        for (int i = 0; i < frames.size(); ++i) {
            if (frames[i] == command)
                out << frames.mid(i, 3).join(' ');
        }
        return out;
    }

    // The pages the chip was told to erase, "a-b" for runs, "all" for a mass erase.
    static QString erasedPages(const QStringList &frames)
    {
        // Stays empty when no erase command was sent, which the tests expect to come back as an
        // empty string.
        QList<int> pages;
        for (int i = 0; i + 1 < frames.size(); ++i) {
            if (frames[i] != QLatin1String("44bb"))
                continue;
            // The frame after the command holds the page count less one, then the page numbers,
            // two bytes each with the high byte first, then one checksum byte. For 00010000000100
            // the loop starts past the count, reads pages 0 and 1 at offsets 2 and 4, and stops at
            // offset 6 because the lone checksum byte makes no pair.
            const QByteArray list = QByteArray::fromHex(frames[i + 1].toLatin1());
            // A mass erase has FFFF where the count would be and carries no page list, so it must
            // be recognised before the loop.
            if (list.startsWith("\xff\xff"))
                return QStringLiteral("all");
            for (int at = 2; at + 1 < list.size(); at += 2)
                pages << (quint8(list[at]) << 8 | quint8(list[at + 1]));
        }
        return pageRanges(pages);
    }

    // Returns a fixture that is already connected, for the tests that need no chip setup before
    // the connect. qFail records the failure but does not leave the calling test, so the fixture
    // is returned either way.
    std::unique_ptr<ChipFixture> connected(const QString &model = QStringLiteral("VM32C100"))
    {
        auto f = std::make_unique<ChipFixture>(model);
        // A failed connect fails the test here, not later as "设备未连接".
        if (!f->connect())
            QTest::qFail(qPrintable(QStringLiteral("connect failed: ") + f->lastMessage), __FILE__, __LINE__);
        // Drops what the connect logged, so that message lists compared in full start with the
        // download's first line.
        f->messages.clear();
        return f;
    }

private slots:
    void bin600WithVerify()
    {
        auto f = connected();
        const QByteArray data = pattern(600);
        // The three flags after the address are skip erase, verify and run, in that order.
        f->setProgram(writeFile("app.bin", data), 0x08000000, false, true, false);
        QSignalSpy progressSpy(&f->controller, &DeviceControler::sigUpdateProgress);
        const size_t from = f->frameCount();
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        QCOMPARE(result, QStringLiteral("程序下载成功"));
        // Writing fills the first half of the scale and the read-back the second. After 256 of 600
        // bytes the write stands at 21 (42.7 % of 50, cut down), after 512 at 42 and after 600 at
        // 50; the read-back adds the same steps to reach 71, 92 and 100. The last 100 is a
        // separate report at the end of the job.
        QCOMPARE(progress(progressSpy), (QList<int>{0, 21, 42, 50, 71, 92, 100, 100}));
        QCOMPARE(f->messageTexts(), (QStringList{"开始下载", "正在校验文件", "文件校验成功，数据大小：600字节",
                                                 "正在擦除Flash，擦除页数：1，擦除页起始编号：0", "Flash擦除成功",
                                                 "正在下载程序", "程序下载完成，正在进行编程校验"}));
        const QStringList frames = f->frames(from);
        // 600 bytes go out as blocks of 256, 256 and 88. The length byte is the count less one,
        // hence ff, ff and 57.
        const QStringList writes = commandFrames(frames, "31ce");
        QCOMPARE(writes.size(), 3);
        QVERIFY(writes[0].startsWith("31ce 0800000008 ff"));
        QVERIFY(writes[1].startsWith("31ce 0800010009 ff"));
        QVERIFY(writes[2].startsWith("31ce 080002000a 57"));
        // A read sends its length less one followed by the complement of that byte, so 88 bytes
        // give 57a8.
        QCOMPARE(commandFrames(frames, "11ee"), (QStringList{"11ee 0800000008 ff00", "11ee 0800010009 ff00",
                                                              "11ee 080002000a 57a8"}));
        QCOMPARE(f->flashAt(0, 600), data);
    }

    // The chip programs whole words: the last word of a BIN file that ends
    // inside one goes out filled with 0xFF, and only the file's bytes are read back.
    void binEndingInsideAWord()
    {
        auto f = connected();
        // One byte more than 600 leaves 89 bytes for the third block. It is written as 92 bytes,
        // the next multiple of four, so its length byte is 5b.
        const QByteArray data = pattern(601);
        f->setProgram(writeFile("odd.bin", data), 0x08000000, false, true, false);
        const size_t from = f->frameCount();
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        QCOMPARE(result, QStringLiteral("程序下载成功"));
        const QStringList writes = commandFrames(f->frames(from), "31ce");
        QCOMPARE(writes.size(), 3);
        QVERIFY2(writes[2].startsWith("31ce 080002000a 5b"), qPrintable(writes[2])); // 92 bytes
        // The read-back asks for the file's 89 bytes and not the 92 written: 58 is 88, and a7 its
        // complement.
        QCOMPARE(commandFrames(f->frames(from), "11ee").last(), QStringLiteral("11ee 080002000a 58a7"));
        // Reads three bytes past the image to see that the filler left them at 0xFF.
        QCOMPARE(f->flashAt(0, 604), data + QByteArray(3, char(0xFF)));
    }

    // 37 data bytes in records of 16, 16 and 5: one write of 40, a read of 37.
    void hex37Bytes()
    {
        auto f = connected();
        const QByteArray data = pattern(37);
        f->setProgram(
            writeFile("app.hex", ":020000040800F2\n" + dataRecords(data, 0, 16) + endRecord() + "\n"), 0, false, true, false);
        QSignalSpy progressSpy(&f->controller, &DeviceControler::sigUpdateProgress);
        const size_t from = f->frameCount();
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        // The size reported is the padded one, 40 bytes for 37 in the file.
        QVERIFY(f->messageTexts().contains("文件校验成功，数据大小：40字节"));
        // This HEX job ends its messages with a line of its own for the verify, while the BIN job
        // in bin600WithVerify ends with the line that announces the verify.
        QCOMPARE(f->messageTexts().last(), QStringLiteral("校验成功"));
        const QStringList frames = f->frames(from);
        const QStringList writes = commandFrames(frames, "31ce");
        QCOMPARE(writes.size(), 1);
        // Field 2 is the data frame: the length less one, then the data, then the checksum. That
        // is why the payload is taken from offset 1.
        const QByteArray written = QByteArray::fromHex(writes[0].section(' ', 2).toLatin1());
        QCOMPARE(written.at(0), char(39));
        QCOMPARE(written.mid(1, 40), data + QByteArray(3, char(0xFF)));
        QCOMPARE(commandFrames(frames, "11ee"), QStringList{"11ee 0800000008 24db"});
        // The write of 40 bytes reaches 50. The read-back covers 37 of those 40, which is 46 of
        // its 50 points, so it stops at 96 and the end of the job supplies the 100.
        QCOMPARE(progress(progressSpy), (QList<int>{0, 50, 96, 100}));
    }

    // Records of 20 bytes: the first block goes out when 256 are gathered.
    void hex20ByteRecords()
    {
        auto f = connected();
        // 256 is no multiple of 20: twelve records give 240 bytes, so the thirteenth has to be
        // split between the two blocks. The remaining 144 bytes make the second write.
        const QByteArray data = pattern(400);
        f->setProgram(writeFile("twenty.hex", ":020000040800F2\n" + dataRecords(data, 0, 20) + endRecord() + "\n"),
                                       0, false, false, false);
        const size_t from = f->frameCount();
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        const QStringList writes = commandFrames(f->frames(from), "31ce");
        QCOMPARE(writes.size(), 2);
        QVERIFY(writes[0].startsWith("31ce 0800000008 ff"));
        QVERIFY(writes[1].startsWith("31ce 0800010009 8f")); // 144 bytes
        QCOMPARE(f->flashAt(0, 400), data);
    }

    // A block of 0xFF in a page just erased is not sent; without the erase,
    // or in SRAM, it is. The verify reads every block either way.
    void blankBlocks_data()
    {
        QTest::addColumn<quint32>("start");
        QTest::addColumn<bool>("skipErase");
        QTest::addColumn<int>("writes");
        QTest::newRow("erased flash") << 0x08000000u << false << 2;
        QTest::newRow("no erase") << 0x08000000u << true << 4;
        QTest::newRow("sram") << 0x20000000u << false << 4;
    }

    void blankBlocks()
    {
        QFETCH(quint32, start);
        QFETCH(bool, skipErase);
        QFETCH(int, writes);
        auto f = connected();
        // Pages are erased just for a flash target with erase left on. In the other two rows a
        // block of 0xFF has to be sent, since nothing has made the target blank.
        const bool erased = start == 0x08000000u && !skipErase;
        if (erased) // the blank blocks must come from the erase, not from before
            f->chip([](VirtualChip &c) { std::fill(c.flash().begin(), c.flash().begin() + 2048, 0); return 0; });
        // Four blocks of 256 bytes, the second and fourth blank. With the erase two writes remain;
        // without it all four go out.
        QByteArray image = pattern(256) + QByteArray(256, char(0xFF)) + pattern(256) + QByteArray(256, char(0xFF));
        f->setProgram(writeFile("padded.bin", image), start, skipErase, true, false);
        const size_t from = f->frameCount();
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        const QStringList frames = f->frames(from);
        QCOMPARE(commandFrames(frames, "31ce").size(), writes);
        QCOMPARE(commandFrames(frames, "11ee").size(), 4);
        if (erased)
            QCOMPARE(f->flashAt(0, image.size()).toHex(), image.toHex());
    }

    // Skip-unchanged end to end: only the pages that differ are erased and
    // written, and the flash ends as a plain download would leave it. The
    // chip starts with the image (`onChip`) or an older firmware, then each
    // offset in `changed` is altered.
    void skipUnchanged_data()
    {
        QTest::addColumn<bool>("gaps"); // a HEX with data in pages 0 and 2; else an 8 KB BIN
        QTest::addColumn<bool>("onChip");
        QTest::addColumn<QList<int>>("changed");
        QTest::addColumn<QString>("erased");
        QTest::addColumn<int>("writes");
        // Counts the comparing reads together with the read-back of what was written. Comparing a
        // page stops at its first block that differs, so a changed page costs between one and four
        // reads.
        QTest::addColumn<int>("reads");
        QTest::addColumn<QList<int>>("counts"); // compared, skipped, written
        // 8 KB is 8 pages of 1 KB or 32 blocks of 256 bytes. With nothing changed each block is
        // read once for the comparison and there is nothing to read back.
        QTest::newRow("unchanged: only reads") << false << true << QList<int>{} << "" << 0 << 32
                                               << QList<int>{8, 8, 0};
        // Page 3 is read up to its changed block, then written and read back.
        QTest::newRow("one block changed") << false << true << QList<int>{0xD10} << "3" << 4 << 28 + 2 + 4
                                           << QList<int>{8, 7, 1};
        // Page 0 differs in its first block and costs one read, pages 1 to 6 cost four each, and
        // page 7 differs in its last byte and also costs four. Reading back the two written pages
        // adds eight, 37 in all.
        QTest::newRow("changes at both ends") << false << true << QList<int>{0, 0x1FFF} << "0,7" << 8 << 1 + 24 + 4 + 8
                                              << QList<int>{8, 6, 2};
        // 32 blocks allow one wasted read: two pages, then the plain download.
        QTest::newRow("all new") << false << false << QList<int>{} << "0-7" << 32 << 2 + 32
                                 << QList<int>{2, 0, 8};
        // Erasing page 2 clears the old bytes beside its data: it differs.
        QTest::newRow("hex with gaps") << true << true << QList<int>{0xA00} << "2" << 1 << 4 + 3 + 1
                                       << QList<int>{2, 1, 1};
    }

    // Puts a known state into the flash, downloads with skipUnchanged on, and checks the traffic,
    // the page counts, the messages and the flash content against the row.
    void skipUnchanged()
    {
        QFETCH(bool, gaps);
        QFETCH(bool, onChip);
        QFETCH(QList<int>, changed);
        QFETCH(QString, erased);
        QFETCH(int, writes);
        QFETCH(int, reads);
        QFETCH(QList<int>, counts);

        auto f = connected();
        // Reaches four pages past the 8 KB image, so the final comparison also shows that pages
        // beyond the image keep their old bytes.
        const QByteArray older = pattern(12 * 1024, 9);
        QByteArray image = pattern(8192, 4);
        QByteArray expected = older; // as a plain download leaves the flash
        if (gaps) {
            // The HEX fills page 0 and puts 16 bytes at the start of page 2. Page 1 lies in the
            // gap and must keep the older firmware.
            image = pattern(1024, 4);
            const QByteArray tail = pattern(16, 5);
            f->setProgram(writeFile("gaps.hex", ":020000040800F2\n" + dataRecords(image, 0, 16)
                                                     + dataRecords(tail, 0x800, 16) + endRecord() + "\n"),
                          0, false, true, false);
            expected.replace(0, 1024, image);
            // Page 2 gets erased as a whole, so what follows the 16 bytes ends up as 0xFF and not
            // as the older firmware.
            expected.replace(0x800, 1024, tail + QByteArray(1024 - 16, char(0xFF)));
        } else {
            f->setProgram(writeFile("app.bin", image), 0x08000000, false, true, false);
            expected.replace(0, image.size(), image);
        }
        // The bytes altered next are what the comparison has to find. In the row with gaps, offset
        // 0xA00 falls in the third block of page 2, beside the file's data, so that page must
        // count as different although the file's own bytes match.
        QByteArray start = onChip ? expected : older;
        for (int offset : changed)
            start[offset] = char(start[offset] ^ 0x5A);
        // The flash is filled directly in the virtual chip, so this setup adds no frames to the
        // count taken below.
        f->chip([&](VirtualChip &c) { std::copy(start.begin(), start.end(), c.flash().begin()); return 0; });
        f->downloadRequest.skipUnchanged = true;
        const size_t from = f->frameCount();
        const JobResult r = f->controller.download(f->downloadRequest);
        QVERIFY2(r.ok, qPrintable(r.message));
        const QStringList frames = f->frames(from);
        QCOMPARE(erasedPages(frames), erased);
        QCOMPARE(commandFrames(frames, "31ce").size(), writes);
        QCOMPARE(commandFrames(frames, "11ee").size(), reads);
        // Written can exceed compared: when the comparison is given up after two pages, as in the
        // row for new firmware, all eight pages are still written.
        QCOMPARE((QList<int>{r.pages.compared, r.pages.skipped, r.pages.written}), counts);
        // With no write at all the job still succeeds, but it reports this flag and a message of
        // its own in place of the usual one.
        QCOMPARE(r.alreadyProgrammed, writes == 0);
        QCOMPARE(r.message, writes == 0 ? QStringLiteral("芯片中已是该程序：8页均与文件一致，未擦除、未写入")
                                        : QStringLiteral("程序下载成功"));
        QVERIFY(f->messageTexts().contains(QStringLiteral("比较%1页：%2页与文件一致，跳过；%3页需要写入")
                                               .arg(counts[0]).arg(counts[1]).arg(counts[2])));
        // Compared as hex text so that a failure prints readable bytes.
        QCOMPARE(f->flashAt(0, expected.size()).toHex(), expected.toHex());
    }

    // A board's serial number goes in with the image, in the same erase and
    // verify. In a page the image does not touch that page is not erased:
    // its other bytes stay, and the number needs blank flash where it goes.
    void serialNumber_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<bool>("dataAtSerial"); // page 2 holds bytes where the number goes
        QTest::addColumn<QString>("erased");
        QTest::addColumn<QString>("result");
        // The 600-byte image ends at 0x258, so the number at 0x300 lies past it but in the same
        // page, which is erased anyway.
        QTest::newRow("in a page the image writes") << 0x08000300u << false << "0" << "程序下载成功";
        QTest::newRow("in a blank spot of a page the image does not touch")
            << 0x08000900u << false << "0" << "程序下载成功";
        QTest::newRow("on data in a page not erased")
            << 0x08000900u << true << ""
            << "下载失败：序列号地址0x08000900处的Flash不是空白，且该页不在本次擦除范围内";
    }

    void serialNumber()
    {
        QFETCH(quint32, address);
        QFETCH(bool, dataAtSerial);
        QFETCH(QString, erased);
        QFETCH(QString, result);
        auto f = connected();
        const QByteArray kept = pattern(16, 8); // other data in page 2, at 0x800
        // Offset 0x800 holds data that must outlive the download. The four zero bytes at 0x900
        // make the place for the number not blank, and as that page is not erased they cannot be
        // cleared away.
        f->chip([&](VirtualChip &c) {
            std::copy(kept.begin(), kept.end(), c.flash().begin() + 0x800);
            if (dataAtSerial)
                std::fill_n(c.flash().begin() + 0x900, 4, uint8_t(0x00));
            return 0;
        });
        const QByteArray image = pattern(600, 9), serial("\x01\x02\x03\x04", 4);
        f->setProgram(writeFile("serial.bin", image), 0x08000000, false, true, false);
        f->downloadRequest.serialAddress = address;
        f->downloadRequest.serialBytes = serial;
        // Covers pages 0 to 2, which take in the image, both serial addresses and the data to be
        // kept.
        const QByteArray before = f->flashAt(0, 0xC00);
        const size_t from = f->frameCount();
        const JobResult r = f->controller.download(f->downloadRequest);
        QCOMPARE(r.message, result);
        QCOMPARE(erasedPages(f->frames(from)), erased);
        if (!r.ok) {
            QCOMPARE(f->flashAt(0, 0xC00), before); // refused before any erase or write
            return;
        }
        QCOMPARE(f->flashAt(0, image.size()), image);
        QCOMPARE(f->flashAt(int(address - 0x08000000), 4), serial);
        // Page 2 was not erased, so its other data is still there even when the number was written
        // into the same page.
        QCOMPARE(f->flashAt(0x800, 16), kept);
        // For the address in page 0, the bytes from the end of the image at 0x258 up to the number
        // at 0x300 must be blank.
        if (address < 0x08000400) // the rest of the erased page is blank
            QCOMPARE(f->flashAt(image.size(), 0x300 - image.size()), QByteArray(0x300 - image.size(), char(0xFF)));
    }

    // A chip under read protection refuses the comparing read: the download
    // goes on as a plain one and says why.
    void skipUnchangedUnderReadProtection()
    {
        // Built by hand because the option byte has to be set before the connect, and connected()
        // would have connected already.
        ChipFixture f(QStringLiteral("VM32C100"));
        f.chip([](VirtualChip &c) {
            c.optionArea()[0] = 0xBB;
            c.reset();
            return 0;
        });
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        const QByteArray image = pattern(2048, 6);
        // Verify is off because a protected chip refuses reads, and the read-back would need them.
        f.setProgram(writeFile("protected.bin", image), 0x08000000, false, false, false);
        f.downloadRequest.skipUnchanged = true;
        const size_t from = f.frameCount();
        const JobResult r = f.controller.download(f.downloadRequest);
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(f.messageTexts().contains(QStringLiteral("芯片拒绝读取Flash（读保护），无法比较，改为完整下载")));
        QCOMPARE(erasedPages(f.frames(from)), QStringLiteral("0-1"));
        // No page could be compared, so none is skipped and both pages of the 2 KB image are
        // written.
        QCOMPARE((QList<int>{r.pages.compared, r.pages.skipped, r.pages.written}), (QList<int>{0, 0, 2}));
        QCOMPARE(f.flashAt(0, image.size()).toHex(), image.toHex());
    }

    // With erase skipped, neither the erase command nor any message about erasing may appear.
    void skipErase()
    {
        auto f = connected();
        f->setProgram(writeFile("small.bin", pattern(64)), 0x08000000, true, true, false);
        const size_t from = f->frameCount();
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        QVERIFY(!f->frames(from).contains("44bb"));
        QVERIFY(!f->messageTexts().join('|').contains("擦除"));
    }

    // The start address is the second page, which shows that the jump goes to the image's address
    // and not to the base of the flash. The virtual chip must have left its boot loader
    // afterwards.
    void runAfterProgramming()
    {
        auto f = connected();
        f->setProgram(writeFile("run.bin", pattern(64)), 0x08000400, false, false, true);
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        QCOMPARE(result, QStringLiteral("程序运行成功"));
        QVERIFY(f->messageTexts().contains("正在运行程序，跳转地址：0x08000400"));
        QVERIFY(!f->chip([](VirtualChip &c) { return c.inBootloader(); }));
    }

    // Qt takes a plain function pointer as message handler, so the lambda that fills this list can
    // capture nothing. A static list gives it a place to write that the test can read as well.
    static QStringList &criticalMessages()
    {
        static QStringList messages;
        return messages;
    }

    // Writing over unerased flash only clears bits: the read-back catches it,
    // and the log gets a critical line.
    void verifyMismatch()
    {
        // The list outlives a single test run, so it is emptied before the handler is installed.
        criticalMessages().clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtCriticalMsg)
                    criticalMessages() << text;
            });
        auto f = connected();
        // Every byte holds 0x0F and the image is all 0xF0. Writing can just clear bits, so the
        // flash ends at 0x00, the AND of the two, and the read-back differs from the file.
        f->chip([](VirtualChip &c) { std::fill_n(c.flash().begin(), 256, 0x0F); return 0; });
        f->setProgram(writeFile("over.bin", QByteArray(256, char(0xF0))), 0x08000000, true, true, false);
        QString result;
        QVERIFY(!f->download(result));
        qInstallMessageHandler(previous);
        QCOMPARE(result, QStringLiteral("程序校验失败"));
        QCOMPARE(criticalMessages(), QStringList{"校验失败：Memory数据和文件数据不一致"});
    }

    // The rows follow the order of the job: opening and parsing the file, checking the address
    // range, then erase, write, read-back and jump. The expected text tells which stage stopped
    // it.
    void failures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("result");
        QTest::newRow("missing file") << "missing.bin" << 0x08000000u << "" << "下载失败：无法打开文件：文件不存在";
        QTest::newRow("bad hex, the reason on a second line")
            << "bad.hex" << 0u << "" << "下载失败：文件校验失败\n基地址行校验码错误，行号：1";
        QTest::newRow("overlapping hex records")
            << "overlap.hex" << 0u << "" << "下载失败：文件校验失败\n数据行地址重复，行号：3";
        QTest::newRow("hex cut short, no end record")
            << "cut.hex" << 0u << "" << "下载失败：文件校验失败\n文件缺少结束记录，行号：2";
        QTest::newRow("s-records cut short, no end record")
            << "cut.s19" << 0u << "" << "下载失败：文件校验失败\n文件缺少结束记录，行号：2";
        QTest::newRow("s-record checksum") << "bad.SREC" << 0u << "" << "下载失败：文件校验失败\n数据行校验码错误，行号：1";
        QTest::newRow("elf for another machine")
            << "x86.elf" << 0u << "" << "下载失败：文件校验失败\nELF文件不是32位小端ARM可执行文件";
        // The size is the span from the lowest to the highest address, not the sum of the
        // segments: 0x20000000 plus 4 less 0x08000000 is 402653188.
        QTest::newRow("elf segment in sram and flash")
            << "split.axf" << 0u << "" << "下载失败：空间不足，Flash大小：61440，起始地址：0x08000000，数据大小：402653188字节";
        QTest::newRow("elf with nothing to load") << "bss.elf" << 0u << "" << "下载失败：文件中没有数据";
        QTest::newRow("other suffix is bin at 0")
            << "app.txt" << 0u << "" << "下载失败：地址无效，请选择有效地址：0x08000000~0x0800f000";
        QTest::newRow("unaligned") << "app.bin" << 0x08000002u << "" << "下载失败：地址不合法，未按照word对齐";
        // 0x0800F000 is the first address past 60 KB of flash, so not a single byte fits.
        QTest::newRow("no space")
            << "app.bin" << 0x0800F000u << "" << "下载失败：空间不足，Flash大小：61440，起始地址：0x0800f000，数据大小：600字节";
        // The rows from here on use a valid image, so the job gets as far as the command named in
        // the fault.
        QTest::newRow("erase refused") << "app.bin" << 0x08000000u << "nack:0x44:1:1"
                                       << "Flash擦除失败：擦除Flash操作指令执行失败，响应应答码错误";
        QTest::newRow("write refused") << "app.bin" << 0x08000000u << "nack:0x31:2:3"
                                       << "程序下载失败：写Memory数据指令执行失败，响应应答码错误";
        QTest::newRow("read-back refused") << "app.bin" << 0x08000000u << "nack:0x11:3:2"
                                           << "程序校验失败：读Memory地址指令执行失败，响应应答码错误";
        QTest::newRow("go refused") << "app.bin" << 0x08000000u << "nack:0x21:1:2"
                                    << "跳转地址指令执行失败，响应应答码错误";
    }

    void failures()
    {
        QFETCH(QString, file);
        QFETCH(quint32, start);
        QFETCH(QString, fault);
        QFETCH(QString, result);
        writeFile("app.bin", pattern(600));
        writeFile("app.txt", pattern(600));
        // The correct checksum of this record is F2, as in the other HEX files here.
        writeFile("bad.hex", ":020000040800F3\n");
        writeFile("cut.hex", ":020000040800F2\n" + hexRecord(0, 0, pattern(16)) + "\n");

        // The header and one data record of a whole file, without the count and end records.
        writeFile("cut.s19", toSrecords(pattern(16), 0x08000000).split('\n').mid(0, 2).join('\n') + "\n");
        // The data record's bytes add up to 1B, so its checksum should be E4. The end record after
        // it is valid, which leaves the data record as the cause.
        writeFile("bad.SREC", "S30908000000010203047F\nS70508000000F2\n");
        // An ELF header with machine number 3 stands for Intel 80386, which the loader must turn
        // down.
        ElfFields x86;
        x86.machine = 3;
        writeFile("x86.elf", elfFile({ElfSegment{1, 0x08000000, 0, pattern(16)}}, x86));
        // A .data placed by its run-time address instead of its load address.
        writeFile("split.axf", elfFile({ElfSegment{1, 0x08000000, 0, pattern(16)},
                                        ElfSegment{1, 0x20000000, 0, pattern(4)}}));
        writeFile("bss.elf", elfFile({ElfSegment{1, 0x20000000, 0, {}, 0x100}}));
        writeFile("overlap.hex", ":020000040800F2\n" + hexRecord(0, 0, pattern(16)) + "\n" + hexRecord(0, 8, pattern(4)) + "\n:00000001FF\n");
        auto f = connected();
        // The text is parsed and the result used at once, so a row's fault string has to be one
        // that Fault::parse accepts.
        if (!fault.isEmpty())
            f->chip([&](VirtualChip &c) { c.addFault(*Fault::parse(fault.toStdString())); return 0; });
        // Erase, verify and run are all on, so a fault at any of these stages is reached.
        f->setProgram(dir.filePath(file), start, false, true, true);
        QString text;
        QVERIFY(!f->download(text));
        QCOMPARE(text, result);
    }

    // A BIN that starts mid-page and runs into the next page: that page is
    // erased too, so the flash holds the image even without a read-back.
    void midPageStartErasesEveryPageTouched()
    {
        auto f = connected();
        // The second image covers 0x200 to 0x5FF, so it touches pages 0 and 1. The first reaches
        // into page 2, which leaves data there to check.
        const QByteArray first = pattern(3000, 1), second = pattern(1024, 2);
        QString result;
        f->setProgram(writeFile("first.bin", first), 0x08000000, false, false, false);
        QVERIFY2(f->download(result), qPrintable(result));
        f->setProgram(writeFile("second.bin", second), 0x08000200, false, false, false);
        const size_t from = f->frameCount();
        QVERIFY2(f->download(result), qPrintable(result));
        QCOMPARE(result, QStringLiteral("程序下载成功"));
        // The page list reads count less one, page 0, page 1, checksum. The third frame is already
        // the first write command, so a single erase covers both pages.
        QCOMPARE(commandFrames(f->frames(from), "44bb"), QStringList{"44bb 00010000000100 31ce"});
        QCOMPARE(f->flashAt(0x200, 1024), second);
        QCOMPARE(f->flashAt(0x800, 3000 - 0x800), first.mid(0x800)); // page 2 untouched
    }

    // An image that leaves its region is refused before any traffic, with or without erase.
    void refusedBeforeTraffic_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("sparseSize");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<bool>("skipErase");
        QTest::addColumn<QString>("result");
        // 16 bytes at the start of flash and 16 at the start of SRAM. The span between them is
        // 0x18000010, or 402653200 bytes, the size in the expected message.
        const QByteArray flashAndSram = ":020000040800F2\n" + hexRecord(0, 0, pattern(16)) + "\n"
                                        + linearAddressRecord(0x2000) + "\n" + hexRecord(0, 0, pattern(16)) + "\n"
                                        + endRecord() + "\n";
        const QString spanning = "下载失败：空间不足，Flash大小：61440，起始地址：0x08000000，数据大小：402653200字节";
        QTest::newRow("hex in flash and sram, erase") << "both.hex" << flashAndSram << qint64(0) << 0u << false << spanning;
        QTest::newRow("hex in flash and sram, no erase") << "both.hex" << flashAndSram << qint64(0) << 0u << true << spanning;
        QTest::newRow("bin from flash into sram")
            << "long.bin" << QByteArray() << qint64(0x18000010) << 0x08000000u << true << spanning;
        QTest::newRow("bin past the sram window")
            << "ram.bin" << QByteArray() << qint64(0x1004) << 0x20000000u << false
            << "下载失败：空间不足，Flash大小：61440，起始地址：0x20000000，数据大小：4100字节";
    }

    void refusedBeforeTraffic()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(qint64, sparseSize);
        QFETCH(quint32, start);
        QFETCH(bool, skipErase);
        QFETCH(QString, result);
        const QString path = writeFile(name, content);
        // Extends the file to its full length without building the content in memory, which
        // matters for the row of about 400 MB.
        if (sparseSize > 0)
            QVERIFY(QFile::resize(path, sparseSize));
        auto f = connected();
        const QByteArray before = f->flashAt(0, 60 * 1024);
        f->setProgram(path, start, skipErase, true, true);
        const size_t from = f->frameCount();
        QString text;
        QVERIFY(!f->download(text));
        QCOMPARE(text, result);
        // No frame at all may have been sent, so the refusal comes before the erase and not just
        // before the first write.
        QCOMPARE(f->frames(from), QStringList());
        QCOMPARE(f->flashAt(0, 60 * 1024), before);
    }

    // A HEX with a page-sized gap and a small gap inside a block, written over
    // old flash without erase: the gaps keep their bytes, nothing is written
    // into the gap page, and verify compares only what the file gives.
    void hexGapsWithoutErase()
    {
        auto f = connected();
        // The 28 bytes fill the hole from 0x864 to 0x87F, between the 100 bytes at 0x800 and the
        // 16 bytes at 0x880.
        const QByteArray oldPage = pattern(1024, 5), oldWords = pattern(28, 8);
        f->chip([&](VirtualChip &c) {
            std::fill_n(c.flash().begin(), 3 * 1024, 0xFF);
            std::copy(oldPage.begin(), oldPage.end(), c.flash().begin() + 1024);
            std::copy(oldWords.begin(), oldWords.end(), c.flash().begin() + 0x864);
            return 0;
        });
        const QByteArray a = pattern(1024, 6), b = pattern(100, 7), c = pattern(16, 9);
        f->setProgram(writeFile("gap.hex", ":020000040800F2\n" + dataRecords(a, 0, 16)
                                                                  + dataRecords(b, 0x0800, 20)
                                                                  + dataRecords(c, 0x0880, 16) + endRecord() + "\n"),
                                       0, true, true, false);
        const size_t from = f->frameCount();
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        QCOMPARE(result, QStringLiteral("程序下载成功"));
        QCOMPARE(f->messageTexts().last(), QStringLiteral("校验成功"));
        QCOMPARE(f->flashAt(0, 1024), a);
        QCOMPARE(f->flashAt(1024, 1024), oldPage);
        QCOMPARE(f->flashAt(0x800, 100), b);
        // The hole was part of the block sent, yet its old bytes are intact: filler of 0xFF clears
        // no bits. The verify passes too, although these bytes differ from the filler.
        QCOMPARE(f->flashAt(0x864, 28), oldWords);
        QCOMPARE(f->flashAt(0x880, 16), c);
        QStringList writes; // address and length byte of each write
        for (const QString &w : commandFrames(f->frames(from), "31ce"))
            writes << w.section(' ', 1, 1) + ' ' + w.section(' ', 2, 2).left(2);
        // Four full blocks make up page 0 and none goes to page 1. The last block runs from 0x800
        // to 0x88F, which is 100 + 28 + 16 = 144 bytes, so its length byte is 8f.
        QCOMPARE(writes, (QStringList{"0800000008 ff", "0800010009 ff", "080002000a ff", "080003000b ff",
                                      "0800080000 8f"}));
    }

    // A HEX whose lowest address is not a word: written from the word below,
    // run from the lowest address itself.
    void unalignedHexStart()
    {
        auto f = connected();
        // Ten bytes from 0x402 end at 0x40B. With two filler bytes in front they make three whole
        // words from 0x400, hence the 12 bytes reported.
        const QByteArray data = pattern(10, 3);
        f->setProgram(
            writeFile("odd.hex", ":020000040800F2\n" + hexRecord(0, 0x0402, data) + "\n" + endRecord() + "\n"), 0,
            false, true, true);
        const size_t from = f->frameCount();
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        QCOMPARE(result, QStringLiteral("程序运行成功"));
        QVERIFY(f->messageTexts().contains("文件校验成功，数据大小：12字节"));
        QVERIFY(f->messageTexts().contains("正在运行程序，跳转地址：0x08000402"));
        const QStringList frames = f->frames(from);
        QCOMPARE(commandFrames(frames, "31ce").size(), 1);
        // 0b is the length 12 less one, and the two ff bytes after it are the filler at 0x400 and
        // 0x401.
        QVERIFY(commandFrames(frames, "31ce")[0].startsWith("31ce 080004000c 0bffff"));
        // The read-back starts at the file's own address and takes ten bytes: 09, with f6 as its
        // complement.
        QCOMPARE(commandFrames(frames, "11ee"), QStringList{"11ee 080004020e 09f6"});
        QCOMPARE(f->flashAt(0x400, 12), QByteArray(2, char(0xFF)) + data);
    }

    // Mass erase only for the whole flash of the connected chip.
    void eraseForm_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("mass");
        QTest::newRow("60 KB on a 60 KB chip") << "VM32C100" << 60 * 1024 << true;
        // The same image fills one model and not the other, so the choice must rest on the
        // connected chip's flash size and not on a fixed 60 KB.
        QTest::newRow("60 KB on an 80 KB chip") << "VM32D400" << 60 * 1024 << false;
        QTest::newRow("80 KB on an 80 KB chip") << "VM32D400" << 80 * 1024 << true;
        QTest::newRow("59 KB on a 60 KB chip") << "VM32C300" << 59 * 1024 << false;
    }

    void eraseForm()
    {
        QFETCH(QString, model);
        QFETCH(int, size);
        QFETCH(bool, mass);
        auto f = connected(model);
        // The flash is set to zero so that erased pages, which read 0xFF, can be told from pages
        // left alone.
        f->chip([](VirtualChip &c) { std::fill(c.flash().begin(), c.flash().end(), 0); return 0; });
        f->setProgram(writeFile("big.bin", pattern(size)), 0x08000000, false, false, false);
        const size_t from = f->frameCount();
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        const QStringList erase = commandFrames(f->frames(from), "44bb");
        QCOMPARE(erase.size(), 1);
        // The frame ffff00 is the mass erase. In the other rows the frame lists pages.
        QCOMPARE(erase[0].section(' ', 1, 1) == "ffff00", mass);
        const int flashSize = f->controller.identity().flashSize;
        if (size < flashSize) // pages past the image keep what they held
            QCOMPARE(f->flashAt(size, 1), QByteArray(1, '\0'));
    }

    // SRAM needs no erase, so the job must send no erase command and say so, even though the erase
    // was not switched off. The content is read straight from the virtual chip's SRAM.
    void sramTarget()
    {
        auto f = connected();
        const QByteArray data = pattern(1024);
        f->setProgram(writeFile("ram.bin", data), 0x20000000, false, true, false);
        const size_t from = f->frameCount();
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        QVERIFY(!f->frames(from).contains("44bb"));
        QVERIFY(f->messageTexts().contains("目标地址位于SRAM，无需擦除Flash"));
        QCOMPARE(f->chip([](VirtualChip &c) { return QByteArray(reinterpret_cast<const char *>(c.sram().data()), 1024); }),
                 data);
    }

    // An image without a data byte.
    void emptyImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // The HEX file is well formed, with an address record and an end record, so it gets past
        // parsing and is refused for its lack of data.
        QTest::newRow("empty bin") << "empty.bin" << QByteArray();
        QTest::newRow("hex without data") << "empty.hex" << QByteArray(":020000040800F2\n:00000001FF\n");
    }

    void emptyImage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        auto f = connected();
        f->setProgram(writeFile(name, content), 0x08000000, false, true, false);
        const size_t from = f->frameCount();
        QString result;
        // Nothing to write is no success: refused, and nothing sent.
        QVERIFY(!f->download(result));
        QCOMPARE(result, QStringLiteral("下载失败：文件中没有数据"));
        QCOMPARE(f->frames(from), QStringList());
    }

    // An application behind a boot loader: its pages only, at its address;
    // blocks in a gap are neither written nor read back.
    void hexPlacedByAddress()
    {
        auto f = connected();
        // The boot loader fills pages 0 to 7, right up to the application's first address.
        const QByteArray boot = pattern(0x2000, 7);
        f->chip([&](VirtualChip &c) { std::copy(boot.begin(), boot.end(), c.flash().begin()); return 0; });
        const QByteArray first = pattern(300, 8), second = pattern(100, 9);
        QByteArray text = ":020000040800F2\n" + dataRecords(first, 0x2000, 16) + dataRecords(second, 0x2600, 16) + endRecord() + "\n";
        f->setProgram(writeFile("app.hex", text), 0, false, true, true);
        const size_t from = f->frameCount();
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        // The program starts at the file's lowest address.
        QCOMPARE(commandFrames(f->frames(from), "21de"), QStringList{"21de 0800200028"});
        // The size counts the gap: from 0x2000 to the end of the second piece at 0x2600 + 100.
        QVERIFY(f->messageTexts().contains(QStringLiteral("文件校验成功，数据大小：%1字节").arg(0x600 + 100)));
        QCOMPARE(f->flashAt(0, 0x2000), boot);
        QCOMPARE(f->flashAt(0x2000, 300), first);
        QCOMPARE(f->flashAt(0x2600, 100), second);
        // The byte after the first piece is blank because its page was erased and nothing was
        // written there.
        QCOMPARE(f->flashAt(0x2000 + 300, 1), QByteArray(1, char(0xFF)));
        const QStringList frames = f->frames(from);
        QStringList writeAddresses;
        for (const QString &w : commandFrames(frames, "31ce"))
            writeAddresses << w.section(' ', 1, 1);
        // The 300 bytes at 0x2000 take two blocks and the 100 at 0x2600 take one. The blocks in
        // between are left out, and the count of three reads shows the same for the verify.
        QCOMPARE(writeAddresses, (QStringList{"0800200028", "0800210029", "080026002e"}));
        QCOMPARE(commandFrames(frames, "11ee").size(), 3);
    }

    // HEX files from standard tools, checked byte for byte in the chip.
    void standardToolFiles_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("crlf");
        QTest::newRow("objcopy") << "objcopy" << false;
        QTest::newRow("srec_cat crlf, two pieces") << "srec_cat" << true;
    }

    // Calls the real tool to make the HEX file. If the tool cannot be started, waiting for it
    // returns false and the test fails; it is not skipped.
    void standardToolFiles()
    {
        QFETCH(QString, tool);
        QFETCH(bool, crlf);
        auto f = connected("VM32D400");
        // 6000 bytes from 0x0800F000 end past 0x08010000. A data record carries just 16 address
        // bits, so the file needs a second upper-address record, and the larger 80 KB model is
        // needed to hold it.
        const QByteArray a = pattern(6000, 3), b = pattern(500, 4);
        const QString binA = writeFile("a.bin", a), binB = writeFile("b.bin", b);
        const QString hexPath = dir.filePath("tool.hex");
        QProcess process;
        if (tool == "objcopy")
            process.start("objcopy", {"-I", "binary", "-O", "ihex", "--change-addresses", "0x0800F000", binA, hexPath});
        else
            process.start("srec_cat", {binA, "-binary", "-offset", "0x0800F000", binB, "-binary", "-offset",
                                       "0x08012000", "-o", hexPath, "-intel"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        // Rewrites the tool's output under the same name with CR LF line ends, so the parser meets
        // those as well.
        if (crlf) {
            QFile hex(hexPath);
            hex.open(QIODevice::ReadOnly);
            const QByteArray text = hex.readAll().replace("\n", "\r\n");
            hex.close();
            writeFile("tool.hex", text);
        }
        f->setProgram(hexPath, 0, false, true, false);
        QString result;
        QVERIFY2(f->download(result), qPrintable(result));
        QCOMPARE(f->flashAt(0xF000, a.size()), a);
        if (tool == "srec_cat") {
            QCOMPARE(f->flashAt(0x12000, b.size()), b);
            // The space between the two pieces holds 0xFF after the erase, so nothing from the
            // file was put there.
            QCOMPARE(f->flashAt(0xF000 + a.size(), 1), QByteArray(1, char(0xFF)));
        }
    }
};

// Supplies main() with a core application and no GUI, so the tests run without a display. The
// include below it is needed because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
