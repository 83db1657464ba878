/*
 * HEX text, built in memory or made by external tools, goes down two separate paths: check() asks
 * checkHexFile for a verdict, size and base, and read() collects what HexDataReader yields without
 * validating first. The size is the span from the lowest to the highest data address, rounded up
 * to a multiple of 4, while the reader gives each record's bytes unpadded. Both helpers open a
 * fresh buffer, so the tests share no state. standardTools also needs objcopy and srec_cat on the
 * search path.
 */
#include "HexWriter.h"
#include "image/BinFile.h"
#include "image/HexFile.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// HEX validation messages, the record reader, and files made by standard tools.
class TestHexFile : public QObject {
    Q_OBJECT

private:
    struct Result {
        bool ok;
        qint64 size;
        quint32 base;
        QString error;
    };

    static Result check(const QByteArray &text)
    {
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        // Starts as a refusal with size -1, a value no accepted file has in these tests.
        Result r{false, -1, 0, {}};
        r.ok = checkHexFile(buffer, r.size, r.base, r.error);
        return r;
    }

    // (address, bytes) of every record the reader yields.
    static QList<QPair<quint32, QByteArray>> read(const QByteArray &text)
    {
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        HexDataReader reader(buffer);
        QList<QPair<quint32, QByteArray>> records;
        quint32 address = 0;
        QByteArray data;
        while (reader.next(address, data))
            records.append({address, data});
        return records;
    }

private slots:
    void checksum_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        // The bytes before the checksum add up to 02 + 04 + 08 = 0x0E, and 0x100 - 0x0E = 0xF2, so
        // the whole record sums to 0 in its low byte.
        QTest::newRow("base line") << QByteArray(":020000040800F2") << true;
        QTest::newRow("lower case") << QByteArray(":020000040800f2") << true;
        // The checksum function accepts a line with or without its colon.
        QTest::newRow("without colon") << QByteArray("020000040800F2") << true;
        QTest::newRow("end record") << QByteArray(":00000001FF") << true;
        QTest::newRow("wrong last byte") << QByteArray(":020000040800F3") << false;
        QTest::newRow("odd digit count") << QByteArray(":020000040800F") << false;
        QTest::newRow("not hex") << QByteArray(":02000004080GF2") << false;
    }

    void checksum()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        QCOMPARE(hexRecordChecksumOk(line), ok);
    }

    void validation_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("size");
        // Type 04 with upper half 0x0800, which puts the records after it at 0x08000000. The first
        // line has to be such a record, 15 characters long.
        const QByteArray base = ":020000040800F2\n";
        const QByteArray rec16 = hexRecord(0, 0, pattern(16)) + "\n";
        // Refused rows carry -1 only to fill the column; validation() compares the size of
        // accepted files alone.
        QTest::newRow("empty file") << QByteArray() << "文件校验错误，文件为空" << qint64(-1);
        QTest::newRow("first line too short") << QByteArray(":0200000408F2\n") << "基地址行格式长度错误，行号：1" << qint64(-1);
        // A record with 16 data bytes has 1 + 2 * 21 = 43 characters, so the length check refuses
        // it before its type is looked at.
        QTest::newRow("starts with a data record") << rec16 << "基地址行格式长度错误，行号：1" << qint64(-1);
        // Two data bytes make 1 + 2 * 7 = 15 characters, the length of a base line, so this record
        // gets past the length check and fails on its type.
        QTest::newRow("15-character data record first")
            << QByteArray(hexRecord(0, 0, QByteArray(2, '\x11')) + "\n") << "基地址行数据类型错误，行号：1" << qint64(-1);
        // The checksum F1 fits the changed length byte (03 + 04 + 08 = 0x0F), which leaves the
        // length field as the only fault.
        QTest::newRow("base length field") << QByteArray(":030000040800F1\n") << "基地址行数据长度错误，行号：1" << qint64(-1);
        QTest::newRow("base checksum") << QByteArray(":020000040800F3\n") << "基地址行校验码错误，行号：1" << qint64(-1);
        QTest::newRow("blank line inside") << base + "\n" + rec16 << "数据行长度不符合要求，行号：2" << qint64(-1);
        // A blank line is refused even after the last record, whereas the S-record reader skips
        // blank lines.
        QTest::newRow("blank line at the end") << base + rec16 + "\n" << "数据行长度不符合要求，行号：3" << qint64(-1);
        QTest::newRow("short data line") << base + rec16 + ":1000\n" << "数据行长度不符合要求，行号：3" << qint64(-1);
        // The length byte 10 promises 16 data bytes, or 43 characters, but the line has 13.
        QTest::newRow("wrong length for n") << base + rec16 + ":10000000AABB\n" + rec16 << "数据行长度错误，行号：3" << qint64(-1);
        QTest::newRow("data checksum, third line")
            << base + rec16 + hexRecord(0, 16, pattern(16), 1) + "\n" << "数据行校验码错误，行号：3" << qint64(-1);
        // 37 bytes go out as records of 16, 16 and 5, and the size is rounded up to the next
        // multiple of 4.
        QTest::newRow("16 16 5 rounds to 40")
            << base + dataRecords(pattern(37), 0, 16) + endRecord() + "\n" << "" << qint64(40);
        QTest::newRow("lower-case digits")
            << base.toLower() + dataRecords(pattern(16), 0, 16).toLower() + endRecord().toLower() + "\n" << "" << qint64(16);
        QTest::newRow("last line without terminator")
            << base + dataRecords(pattern(8), 0, 8) + endRecord() << "" << qint64(8);
        QTest::newRow("crlf line ends")
            << QByteArray(base + dataRecords(pattern(20), 0, 16) + endRecord() + "\n").replace("\n", "\r\n") << "" << qint64(20);
        QTest::newRow("leading blanks are trimmed")
            << base + "  " + hexRecord(0, 0, pattern(4)) + "\n" + endRecord() + "\n" << "" << qint64(4);
        // A file cut short in copying: every line is sound, the end record is missing.
        QTest::newRow("no end record") << base + dataRecords(pattern(32), 0, 16) << "文件缺少结束记录，行号：3"
                                       << qint64(-1);
        // A base line and an end record are enough for a valid file; its size is 0 and its base
        // still comes from the address record.
        QTest::newRow("no data records") << base + endRecord() + "\n" << "" << qint64(0);
        // The length byte AA stands for 170 data bytes, or 1 + 2 * 175 = 351 characters, far fewer
        // than the 10000 here.
        QTest::newRow("a line of 10000 characters")
            << base + ":" + QByteArray(9999, 'A') + "\n" << "数据行长度错误，行号：2" << qint64(-1);
    }

    void validation()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QFETCH(qint64, size);
        const Result r = check(text);
        QCOMPARE(r.ok, error.isEmpty());
        QCOMPARE(r.error, error);
        if (r.ok) {
            QCOMPARE(r.size, size);
            // One value serves all accepted rows, since their data begin at offset 0 or, with no
            // data, the base line alone decides.
            QCOMPARE(r.base, 0x08000000u);
        }
    }

    void readerYieldsRecords()
    {
        const QByteArray data = pattern(37);
        const QByteArray text = ":020000040800F2\n" + dataRecords(data, 0, 16) + endRecord() + "\n";
        const auto records = read(text);
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0].first, 0x08000000u);
        QCOMPARE(records[2].first, 0x08000020u);
        // The third record comes back with its 5 bytes and no padding; the rounding to 40 belongs
        // to checkHexFile alone.
        QCOMPARE(records[0].second + records[1].second + records[2].second, data);
    }

    // Data go where their records say: offsets, gaps, further 04 and 02 records.
    void placementByAddress()
    {
        QByteArray text = ":020000040800F2\n";
        text += hexRecord(0, 0x2000, pattern(8, 1)) + "\n";      // 0x08002000
        text += hexRecord(0, 0x2100, pattern(4, 2)) + "\n";      // a gap before it
        // The upper half is shifted left by 16 and replaces the earlier base: 0x0801 gives
        // 0x08010000.
        text += linearAddressRecord(0x0801) + "\n";
        text += hexRecord(0, 0x0010, pattern(4, 3)) + "\n";      // 0x08010010
        // A segment is shifted left by 4 instead, so 0x2000 gives 0x20000, and it too replaces the
        // base rather than adding to it.
        text += segmentAddressRecord(0x2000) + "\n";             // 0x20000
        text += hexRecord(0, 0x0004, pattern(4, 4)) + "\n";      // 0x00020004
        text += endRecord() + "\n";
        const auto records = read(text);
        // Four data records come back; the address records only move the base and are not yielded.
        QCOMPARE(records.size(), 4);
        QCOMPARE(records[0].first, 0x08002000u);
        QCOMPARE(records[1].first, 0x08002100u);
        QCOMPARE(records[2].first, 0x08010010u);
        QCOMPARE(records[3].first, 0x00020004u);

        // Without the far record the span runs from 0x08002000 to 0x08010014.
        QByteArray near = ":020000040800F2\n" + hexRecord(0, 0x2000, pattern(8)) + "\n"
                          + linearAddressRecord(0x0801) + "\n" + hexRecord(0, 0x0010, pattern(3)) + "\n"
                          + endRecord() + "\n";
        const Result r = check(near);
        QVERIFY(r.ok);
        QCOMPARE(r.base, 0x08002000u);
        // The three bytes at 0x08010010 end with 0x08010012, a span of 0xE013 bytes, which rounds
        // up to 0xE014. The gap counts towards the size.
        QCOMPARE(r.size, qint64(0x08010013 - 0x08002000 + 1)); // 0xE014, already a multiple of 4
    }

    // A type 01 record with data ends the data; the usual :00000001FF does not.
    void endOfData()
    {
        const QByteArray text = ":020000040800F2\n" + hexRecord(0, 0, pattern(4)) + "\n" + endRecord() + "\n"
                                + hexRecord(0, 4, pattern(4, 2)) + "\n" + hexRecord(1, 0, QByteArray(1, '\0')) + "\n"
                                + hexRecord(0, 8, pattern(4, 3)) + "\n";
        // Stopping at the first end record would give 1 record here, and passing over the one with
        // data would give 3.
        QCOMPARE(read(text).size(), 2);
        QCOMPARE(check(text).size, qint64(8));
    }

    void binSize()
    {
        QBuffer buffer;
        buffer.setData(QByteArray(1001, 'x'));
        buffer.open(QIODevice::ReadOnly);
        qint64 size = 0;
        QVERIFY(checkBinFile(buffer, size));
        // A binary file's size is its length as it stands: 1001 is not rounded up to a multiple of
        // 4.
        QCOMPARE(size, qint64(1001));
    }

    // Files from objcopy and srec_cat read back as the bytes they were made from.
    void standardTools_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<bool>("crlf");
        QTest::newRow("objcopy") << "objcopy" << false;
        QTest::newRow("objcopy crlf") << "objcopy" << true;
        QTest::newRow("srec_cat") << "srec_cat" << false;
        QTest::newRow("srec_cat crlf") << "srec_cat" << true;
    }

    void standardTools()
    {
        QFETCH(QString, tool);
        QFETCH(bool, crlf);
        QTemporaryDir dir;
        const QByteArray data = pattern(5000);
        QFile bin(dir.filePath("image.bin"));
        QVERIFY(bin.open(QIODevice::WriteOnly));
        bin.write(data);
        // Closing flushes the data to disk, so the tool started below sees all 5000 bytes.
        bin.close();
        const QString hexPath = dir.filePath("image.hex");
        QProcess process;
        if (tool == "objcopy")
            process.start("objcopy", {"-I", "binary", "-O", "ihex", "--change-addresses", "0x0800F000",
                                      bin.fileName(), hexPath});
        else
            process.start("srec_cat", {bin.fileName(), "-binary", "-offset", "0x0800F000", "-o", hexPath, "-intel"});
        // This also fails when the tool cannot be started, for example because it is not
        // installed.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QFile hex(hexPath);
        QVERIFY(hex.open(QIODevice::ReadOnly));
        QByteArray text = hex.readAll();
        if (crlf)
            text.replace("\n", "\r\n");
        const Result r = check(text);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.base, 0x0800F000u);
        // 5000 is already a multiple of 4, so the rounding leaves it unchanged.
        QCOMPARE(r.size, qint64(5000));
        // The data cross 0x08010000, so a second 04 record moves them on.
        QByteArray image(5000, '\0');
        // Records are placed by address, so their order and length do not matter. One past the end
        // would make the array longer than 5000 bytes and fail the comparison; one left out would
        // leave zeros.
        for (const auto &record : read(text))
            image.replace(int(record.first - 0x0800F000), record.second.size(), record.second);
        QCOMPARE(image, data);
    }
};

// The test needs only a QCoreApplication and no display; QProcess works without a GUI.
QTEST_GUILESS_MAIN(TestHexFile)
#include "tst_hex_file.moc"
