/*
 * Runs firmware content through openImage and planDownload and compares the outcome with tables of
 * expected errors, runs and entry addresses. The S-record and ELF tables share one path: checkRow
 * wraps a row's bytes in a buffer through openBytes, open reads and plans it, and runs turns the
 * layout into text that a row can state. The demo firmware goes down the same path from disk and
 * from memory, with app.bin as the reference. The S-record writer and CombinedImageSource are
 * tested directly, without that path. The tests share no state beyond the static helpers.
 */
#include "ElfWriter.h"
#include "HexWriter.h"
#include "device/jobs/DownloadPlan.h"
#include "image/CombinedImage.h"
#include "image/ImageFormat.h"
#include "image/SrecFile.h"

#include <QBuffer>
#include <QFile>
#include <QtTest>

// S-record and ELF files as the download reads them, next to HEX and BIN:
// what each gives, what each refuses, and the demo firmware the ARM
// toolchain made in all four formats.
class TestFirmwareFormats : public QObject {
    Q_OBJECT

private:
    // One S-record line with its count and checksum worked out.
    static QByteArray srec(int type, quint32 address, const QByteArray &data, int checksumDelta = 0,
                           int countDelta = 0)
    {
        // Address bytes by record type: three for S2, S6 and S8, four for S3 and S7, two for the
        // rest. S5 and S6 carry their record count in this field.
        const int width = type == 2 || type == 6 || type == 8 ? 3 : type == 3 || type == 7 ? 4 : 2;
        QByteArray bytes;
        // The count covers address, data and checksum but not itself: an S3 record with 16 data
        // bytes says 4 + 16 + 1 = 21. countDelta goes in before the sum is taken, so a wrong count
        // still has a matching checksum and is the record's only fault.
        bytes.append(char(width + data.size() + 1 + countDelta));
        // Most significant byte first; address bits above the width are dropped.
        for (int i = width - 1; i >= 0; --i)
            bytes.append(char((address >> (8 * i)) & 0xFF));
        bytes.append(data);
        // The bound is everything appended so far, count byte included. It is worked out from the
        // real sizes, so countDelta cannot send the index past the end.
        int sum = 0;
        for (int i = 0; i < width + data.size() + 1; ++i)
            sum += quint8(bytes[i]);
        // Ones' complement of the sum's low byte. For the S7 record at 0x08000000, 05 + 08 = 0D,
        // which gives F2 and the line S70508000000F2.
        bytes.append(char((~sum + checksumDelta) & 0xFF));
        return "S" + QByteArray::number(type) + bytes.toHex().toUpper() + "\n";
    }

    // Holds copies only, so it stays valid after the source and the file are gone. When ok is
    // false, plan, layout and bytes keep their defaults.
    struct Opened {
        bool ok = false;
        DownloadPlan plan;
        QString error;
        quint32 entry = 0;
        ImageLayout layout;
        QByteArray bytes; // the image's span as the download reads it
    };

    static Opened open(QIODevice &file, ImageFormat format, quint32 binStart = 0x08000000)
    {
        Opened o;
        std::unique_ptr<ImageSource> source;
        // The same 64 KB serves here as the span limit and below as the flash size.
        o.ok = openImage(file, format, binStart, 0x10000, source, o.entry, o.error);
        if (o.ok) {
            o.layout = source->layout();
            // A separate string, so that a failed read or a refused plan leaves o.error as
            // openImage left it. Rows at 0x1000 can therefore check the reading alone, whatever
            // the plan says about that address.
            QString error;
            // An empty span or one above 64 KB is not read; bytes then stays empty.
            if (o.layout.size > 0 && o.layout.size <= 0x10000)
                source->read(o.layout.start, int(o.layout.size), o.bytes, error);
            planDownload(o.layout, 0x10000, true, o.plan, error);
        }
        return o;
    }

    // The buffer needs to live only until open returns, because the source that reads from it is
    // destroyed there.
    static Opened openBytes(const QByteArray &content, ImageFormat format)
    {
        QBuffer buffer;
        buffer.setData(content);
        buffer.open(QIODevice::ReadOnly);
        return open(buffer, format);
    }

    // A row of a file table (text, error, runs, entry) read as `format`:
    // refused with the error, or read into those runs and that entry.
    void checkRow(ImageFormat format)
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QFETCH(QString, runs);
        QFETCH(quint32, entry);
        const Opened o = openBytes(text, format);
        // The text is compared before the flag, so a mismatch shows which error came. A failed
        // QCOMPARE returns from checkRow only, not from the slot that called it, so a slot should
        // do nothing after this call that relies on it having passed.
        QCOMPARE(o.error, error);
        QCOMPARE(o.ok, error.isEmpty());
        // Refused rows stop here: their runs and entry columns are fillers and are not compared.
        if (!o.ok)
            return;
        // The QString that QFETCH declares hides the member function of the same name, hence
        // this->.
        QCOMPARE(this->runs(o.layout), runs);
        QCOMPARE(o.entry, entry);
    }

    // One "address:length" per run, the address as eight hex digits and the length in decimal,
    // joined by spaces: 24 bytes at 0x08000000 give "08000000:24". A layout without runs gives an
    // empty string.
    static QString runs(const ImageLayout &layout)
    {
        QStringList out;
        for (const ByteRun &r : layout.runs)
            out << QStringLiteral("%1:%2").arg(r.address, 8, 16, QLatin1Char('0')).arg(r.length);
        return out.join(' ');
    }

private slots:
    void formatsByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::newRow("hex") << "app.hex" << int(ImageFormat::Hex);
        QTest::newRow("HEX") << "APP.HEX" << int(ImageFormat::Hex);
        QTest::newRow("bin") << "app.Bin" << int(ImageFormat::Bin);
        QTest::newRow("elf") << "build/app.elf" << int(ImageFormat::Elf);
        QTest::newRow("Keil axf") << "Objects/app.AXF" << int(ImageFormat::Elf);
        for (const char *suffix : {"srec", "s19", "s28", "s37", "mot", "S19"})
            QTest::newRow(suffix) << QStringLiteral("app.%1").arg(QLatin1String(suffix)) << int(ImageFormat::Srec);
        // BySuffix coming back from formatOfName means that the name settles nothing.
        QTest::newRow("other") << "app.txt" << int(ImageFormat::BySuffix);
        QTest::newRow("none") << "app" << int(ImageFormat::BySuffix);
    }

    void formatsByName()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QCOMPARE(int(formatOfName(name)), format);
        // A job reads a name without a known suffix as raw binary.
        QCOMPARE(int(formatToRead(name, ImageFormat::BySuffix)),
                 format == int(ImageFormat::BySuffix) ? int(ImageFormat::Bin) : format);
        // A format given explicitly wins over the suffix, even for app.hex.
        QCOMPARE(int(formatToRead(name, ImageFormat::Elf)), int(ImageFormat::Elf));
        // Only a binary file takes the address the user gives.
        QCOMPARE(takesStartAddress(formatOfName(name)), format == int(ImageFormat::Bin));
    }

    // What an S-record file gives and what it is refused for, with its line.
    void srecords_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("runs");
        QTest::addColumn<quint32>("entry");

        const QByteArray head = srec(0, 0, "hdr");
        const QByteArray a = pattern(16, 1), b = pattern(8, 2);
        const QByteArray end = srec(7, 0x08000000, {});
        // The second record starts at 0x08000010, right where the first ends, so both become one
        // run of 16 + 8 bytes.
        QTest::newRow("S3 records") << head + srec(3, 0x08000000, a) + srec(3, 0x08000010, b) + end << ""
                                    << "08000000:24" << 0x08000000u;
        QTest::newRow("S1 and S2 addresses, S9 and S8 ends")
            << srec(1, 0x1000, a) + srec(2, 0x001800, b) + srec(8, 0, {}) << "" << "00001000:16 00001800:8"
            << 0x1000u;
        // The count is 2: data records only, without the header.
        QTest::newRow("counts that match") << head + srec(3, 0x08000000, a) + srec(3, 0x08000010, b) + srec(5, 2, {})
                                                  + end
                                           << "" << "08000000:24" << 0x08000000u;
        QTest::newRow("24-bit count") << srec(3, 0x08000000, a) + srec(6, 1, {}) + end << "" << "08000000:16"
                                      << 0x08000000u;
        // The S7 record names 0x08000000, yet the entry expected is 0x08000102, the lowest data
        // address.
        QTest::newRow("gaps between records and an odd start")
            << srec(3, 0x08000102, b) + srec(3, 0x08000400, a) + end << "" << "08000102:8 08000400:16" << 0x08000102u;
        // Lower-casing also hits the record mark, which is put back; "s3" cannot occur among hex
        // digits. The extra line break makes the blank line.
        QTest::newRow("CRLF, lower-case digits, blank lines")
            << (srec(3, 0x08000000, a).toLower().replace("s3", "S3").replace("\n", "\r\n") + "\r\n" + end)
            << "" << "08000000:16" << 0x08000000u;
        QTest::newRow("data after the end is not taken")
            << srec(3, 0x08000000, a) + end + srec(3, 0x08000100, b) << "" << "08000000:16" << 0x08000000u;
        // Accepted, not refused: no runs and entry 0.
        QTest::newRow("header only") << head + end << "" << "" << 0u;

        QTest::newRow("checksum") << head + srec(3, 0x08000000, a, 1) + end << "数据行校验码错误，行号：2" << ""
                                  << 0u;
        // The count says 22 where 21 bytes follow.
        QTest::newRow("count byte too large") << head + srec(3, 0x08000000, a, 0, 1) + end
                                              << "数据行长度错误，行号：2" << "" << 0u;
        // An S3 record needs a count of at least 5, four address bytes and the checksum; this one
        // says 3.
        QTest::newRow("count byte below the address")
            << head + QByteArray("S30300FC\n") + end << "数据行长度错误，行号：2" << "" << 0u;
        QTest::newRow("reserved S4") << head + srec(4, 0, a) + end << "数据行类型错误，行号：2" << "" << 0u;
        QTest::newRow("not a record") << head + QByteArray(":020000040800F2\n") + end << "数据行格式错误，行号：2"
                                      << "" << 0u;
        QTest::newRow("odd digit count") << head + QByteArray("S3150\n") + end << "数据行格式错误，行号：2" << ""
                                         << 0u;
        // Character 10 lies in the last address byte: the mark and type take 0 and 1, the count 2
        // and 3, the address 4 to 11.
        QTest::newRow("not hex") << head + srec(3, 0x08000000, a).replace(10, 1, "G") + end
                                 << "数据行格式错误，行号：2" << "" << 0u;
        // The line reported is that of the count record, not of a data record.
        QTest::newRow("count record that does not match")
            << srec(3, 0x08000000, a) + srec(3, 0x08000010, b) + srec(5, 3, {}) + end << "数据行数量错误，行号：3"
            << "" << 0u;
        QTest::newRow("no end record") << head + srec(3, 0x08000000, a) << "文件缺少结束记录，行号：2" << "" << 0u;
        QTest::newRow("empty") << QByteArray() << "文件校验错误，文件为空" << "" << 0u;
        QTest::newRow("a line far past any record") << head + "S3" + QByteArray(5000, '0') + "\n" + end
                                                    << "数据行长度错误，行号：2" << "" << 0u;
        // The first record covers 0x08000000 to 0x0800000F, so exactly one byte is shared.
        QTest::newRow("a byte given twice") << srec(3, 0x08000000, a) + srec(3, 0x0800000F, b) + end
                                            << "数据行地址重复，行号：2" << "" << 0u;
    }

    void srecords() { checkRow(ImageFormat::Srec); }

    // The writer's records read back as the same bytes at the same place,
    // with the count record the reader checks.
    void srecWriterRoundTrip_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<quint32>("start");
        QTest::newRow("one byte") << 1 << 0x08000000u;
        QTest::newRow("17 bytes") << 17 << 0x20000000u;
        QTest::newRow("60 KB") << 60 * 1024 << 0x08000000u;
        // 70000 records exceed 65535, the most an S5 record can state, so the count must come as
        // S6.
        QTest::newRow("more records than a 16-bit count") << 70000 * 16 << 0x08000000u;
    }

    void srecWriterRoundTrip()
    {
        QFETCH(int, size);
        QFETCH(quint32, start);
        const QByteArray data = pattern(size, 7);
        const QByteArray text = toSrecords(data, start);
        QVERIFY(text.startsWith("S0"));
        QVERIFY(text.contains(size / 16 > 0xFFFF ? "\nS6" : "\nS5"));
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        quint64 lowest = 0, highestEnd = 0;
        QString error;
        QVERIFY2(checkSrecFile(buffer, lowest, highestEnd, error), qPrintable(error));
        QCOMPARE(lowest, quint64(start));
        // The end is exclusive, one past the last byte.
        QCOMPARE(highestEnd, quint64(start) + quint64(size));
        SrecDataReader reader(buffer);
        QByteArray back, chunk;
        quint32 address = 0;
        while (reader.next(address, chunk)) {
            // Each chunk must start where the previous one stopped, so a gap or a reordering fails
            // here; a reader that stops early shows in the final comparison.
            QCOMPARE(address, start + quint32(back.size()));
            back += chunk;
        }
        QVERIFY(back == data);
    }

    // What an ELF file gives: each loadable segment's file bytes at its
    // physical address; and what it is refused for.
    void elfFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("runs");
        QTest::addColumn<quint32>("entry");

        const QByteArray text = pattern(200, 1), data = pattern(8, 2);
        ElfSegment code{1, 0x08000000, 0, text};
        // .data runs from SRAM but is loaded from flash after the code;
        // its memory size covers .bss, which has no bytes in the file.
        ElfSegment initialised{1, 0x080000C8, 0x20000000, data, 0x100};
        // The code is 200 bytes, 0xC8, so .data lands right behind it and the two join into 208.
        // Neither the SRAM address nor the 0x100 memory size may show in the runs.
        QTest::newRow("code and .data at their load addresses")
            << elfFile({code, initialised}) << "" << "08000000:208" << 0x08000000u;
        ElfSegment bss{1, 0x20000100, 0, {}, 0x400};
        ElfSegment note{4, 0x08004000, 0, pattern(16, 3)};
        // The note has 16 bytes in the file but is not PT_LOAD; bss is PT_LOAD but has no bytes in
        // the file.
        QTest::newRow("no-file-bytes and non-load segments are left out")
            << elfFile({note, code, bss}) << "" << "08000000:200" << 0x08000000u;
        ElfSegment apart{1, 0x08001000, 0, data};
        QTest::newRow("segments apart, in any order")
            << elfFile({apart, code}) << "" << "08000000:200 08001000:8" << 0x08000000u;
        // The header still names 0x08000000 as its entry, but without runs the expected entry is
        // 0.
        QTest::newRow("no loadable bytes") << elfFile({bss}) << "" << "" << 0u;
        ElfFields odd;
        odd.headerGap = 3; // found by the fuzzer: headers read in place would be unaligned
        QTest::newRow("program headers at an odd offset") << elfFile({code, initialised}, odd) << ""
                                                          << "08000000:208" << 0x08000000u;

        // This and the next three rows change one header field each and leave the rest valid, so
        // that field alone must cause the refusal. Even here elfFile writes the 32-bit layout.
        ElfFields wide;
        wide.elfClass = 2;
        QTest::newRow("64-bit") << elfFile({code}, wide) << "ELF文件不是32位小端ARM可执行文件" << "" << 0u;
        ElfFields big;
        big.data = 2;
        QTest::newRow("big-endian") << elfFile({code}, big) << "ELF文件不是32位小端ARM可执行文件" << "" << 0u;
        ElfFields x86;
        x86.machine = 3;
        QTest::newRow("another machine") << elfFile({code}, x86) << "ELF文件不是32位小端ARM可执行文件" << "" << 0u;
        ElfFields object;
        object.type = 1;
        QTest::newRow("an object file, not linked") << elfFile({code}, object) << "ELF文件不是32位小端ARM可执行文件"
                                                    << "" << 0u;
        QTest::newRow("not ELF at all") << QByteArray(":00000001FF\n") << "ELF文件格式错误：不是ELF文件" << "" << 0u;
        QTest::newRow("empty") << QByteArray() << "ELF文件格式错误：不是ELF文件" << "" << 0u;
        // The data sits at offset 52 + 32 = 84 in a file of 284 bytes; the recorded offset 184
        // plus 200 bytes would end at 384.
        ElfSegment past = code;
        past.offsetDelta = 100;
        QTest::newRow("segment past the end of the file")
            << elfFile({past}) << "ELF程序段数据超出文件范围，程序头：0" << "" << 0u;
        // The code ends at 0x080000C8, so its last eight bytes are claimed twice.
        ElfSegment overlapping{1, 0x080000C0, 0, data};
        QTest::newRow("overlapping segments") << elfFile({code, overlapping}) << "ELF程序段地址重叠，程序头：0和1"
                                              << "" << 0u;
        // 70 bytes hold the 52-byte ELF header and 18 bytes of the first 32-byte program header.
        QTest::newRow("cut inside the program headers")
            << elfFile({code, initialised}).left(70) << "ELF文件程序头读取失败" << "" << 0u;
    }

    void elfFiles() { checkRow(ImageFormat::Elf); }

    // The demo firmware as the toolchain left it, in four formats: the same
    // image, byte for byte, from the ELF on disk as from memory.
    void demoFirmwareInEveryFormat_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("format");
        QTest::newRow("elf") << "app.elf" << int(ImageFormat::Elf);
        QTest::newRow("hex") << "app.hex" << int(ImageFormat::Hex);
        QTest::newRow("srec") << "app.srec" << int(ImageFormat::Srec);
        QTest::newRow("bin") << "app.bin" << int(ImageFormat::Bin);
    }

    void demoFirmwareInEveryFormat()
    {
        QFETCH(QString, file);
        QFETCH(int, format);
        QFile bin(QStringLiteral(FIRMWARE_DIR "/app.bin"));
        QVERIFY(bin.open(QIODevice::ReadOnly));
        const QByteArray program = bin.readAll();
        QFile onDisk(QStringLiteral(FIRMWARE_DIR "/") + file);
        QVERIFY(onDisk.open(QIODevice::ReadOnly));
        const Opened o = open(onDisk, ImageFormat(format));
        QVERIFY2(o.ok, qPrintable(o.error));
        QCOMPARE(runs(o.layout), QStringLiteral("08000000:%1").arg(program.size()));
        // The same plan: one page, the same blocks and read-back ranges (256
        // bytes each, the most one command carries).
        QCOMPARE(o.plan.erasePages, std::vector<quint32>{0});
        // The last block takes what is left: a 600-byte program would give 256, 256 and 88.
        std::vector<ByteRun> blocks;
        for (quint64 at = 0; at < quint64(program.size()); at += 256)
            blocks.push_back({0x08000000 + at, qMin<quint64>(256, quint64(program.size()) - at)});
        QCOMPARE(o.plan.writeBlocks, blocks);
        QCOMPARE(o.plan.verifyRanges, blocks);
        QCOMPARE(o.entry, 0x08000000u);
        // Only the beginning is compared, so bytes in the span after the program would not fail
        // this.
        QVERIFY(o.bytes.startsWith(program));
        // Reading has moved the file position, and readAll starts from the current one; without
        // the seek the copy in memory could be short or empty.
        QVERIFY(onDisk.seek(0));
        const Opened inMemory = openBytes(onDisk.readAll(), ImageFormat(format));
        QVERIFY(inMemory.bytes == o.bytes);
    }

    // Several files as one image: each byte where its file puts it, 0xFF
    // between them, Go at the lowest entry, and a byte two files give refused
    // with the two files named by their order.
    void severalFilesAsOne_data()
    {
        QTest::addColumn<quint32>("binAt");
        QTest::addColumn<bool>("overlaps");
        QTest::newRow("a gap between them") << quint32(0x08000200) << false;
        // The HEX data ends at 0x0800010F, so this is the first free address.
        QTest::newRow("right behind the HEX data") << quint32(0x08000110) << false;
        QTest::newRow("one byte shared") << quint32(0x0800010F) << true;
    }

    void severalFilesAsOne()
    {
        QFETCH(quint32, binAt);
        QFETCH(bool, overlaps);
        // HEX: 16 bytes at 0x08000100; BIN: 8 bytes at binAt.
        QByteArray hexText = linearAddressRecord(0x0800) + "\n" + dataRecords(QByteArray(16, char(0x11)), 0x0100, 16) + endRecord();
        QBuffer hex(&hexText);
        QByteArray binBytes(8, char(0x22));
        QBuffer bin(&binBytes);
        QVERIFY(hex.open(QIODevice::ReadOnly) && bin.open(QIODevice::ReadOnly));
        CombinedImageSource image;
        QString error;
        // The BIN goes in first although it lies higher, so an entry of 0x08000100 below shows
        // that the lowest address counts, not the first file.
        QVERIFY2(image.add(bin, {QStringLiteral("b.bin"), ImageFormat::Bin, binAt}, 1 << 20, error), qPrintable(error));
        QVERIFY2(image.add(hex, {QStringLiteral("a.hex"), ImageFormat::Hex, 0}, 1 << 20, error), qPrintable(error));
        CombinedImageSource::Overlap overlap;
        // Returns false when two files give the same byte, and overlap then tells where and which.
        QCOMPARE(image.close(overlap), !overlaps);
        if (overlaps) {
            QCOMPARE(overlap.at, quint64(binAt));
            // Indexes follow the order of adding, not the addresses: 0 is the BIN, 1 the HEX,
            // which starts lower.
            QCOMPARE(overlap.first, size_t(0));
            QCOMPARE(overlap.second, size_t(1));
            return;
        }
        QCOMPARE(image.entry(), quint32(0x08000100));
        // Still two runs when the files touch, unlike adjoining records within one file.
        QCOMPARE(image.layout().runs.size(), size_t(2));
        QCOMPARE(image.layout().runs.front().address, quint64(0x08000100));
        QCOMPARE(image.layout().runs.back().address, quint64(binAt));
        QCOMPARE(image.layout().start, quint32(0x08000100));
        QCOMPARE(quint64(image.layout().start) + image.layout().size, quint64(binAt) + 8);
        QByteArray bytes;
        // Reads four bytes beyond the image on each side, which must come back as 0xFF. With binAt
        // 0x08000110 that is 4 + 16 + 8 + 4 = 32 bytes.
        QVERIFY2(image.read(0x080000FC, int(binAt + 12 - 0x080000FC), bytes, error), qPrintable(error));
        QByteArray expected(bytes.size(), char(0xFF));
        expected.replace(4, 16, QByteArray(16, char(0x11)));
        // Offset 260 in the row with the gap, 20 in the one without.
        expected.replace(int(binAt - 0x080000FC), 8, QByteArray(8, char(0x22)));
        QCOMPARE(bytes.toHex(), expected.toHex());
    }
};

// The Q_OBJECT class is defined in this .cpp, so moc's output has to be included after it; without
// that the meta-object would be undefined at link time.
QTEST_GUILESS_MAIN(TestFirmwareFormats)
#include "tst_firmware_formats.moc"
