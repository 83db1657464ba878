/*
 * Reads memory ranges from a virtual chip through the controller and compares both the frames sent
 * and the result that comes back: data, progress, message and block position. Each block takes
 * three frames, command, address and length, and the index arithmetic on the frame lists depends
 * on that. Tests that inspect frames note the frame count after connecting, because the connect
 * issues a read of its own. The failure tests change the chip first, by an injected fault or an
 * option byte, and then check what the failed result says.
 */
#include "ChipFixture.h"

#include <QtTest>

class TestMemoryRead : public QObject {
    Q_OBJECT

private:
    // Keeps the first argument of each recorded signal in order, repeats included, so a missing or
    // extra progress step fails the comparison.
    static QList<int> progress(const QSignalSpy &spy)
    {
        QList<int> values;
        for (const QList<QVariant> &v : spy)
            values << v.at(0).toInt();
        return values;
    }

private slots:
    void blocksAndProgress_data()
    {
        QTest::addColumn<quint32>("size");
        QTest::addColumn<QStringList>("lengths");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QString>("message");
        // A length frame is the count minus one, then its complement: 600 splits into 256, 256 and
        // 88, and 88 - 1 = 0x57 goes out as 57a8. Progress is cut to whole percent: 25600 / 600
        // gives 42, 51200 / 600 gives 85.
        QTest::newRow("600") << 600u << QStringList{"ff00", "ff00", "57a8"} << QList<int>{0, 42, 85, 100}
                             << "正在读Memory，起始地址：0x08000000，数据大小：0x258（600）字节";
        QTest::newRow("256") << 256u << QStringList{"ff00"} << QList<int>{0, 100}
                             << "正在读Memory，起始地址：0x08000000，数据大小：0x100（256）字节";
        // One byte past a full block needs a second block of length 1, sent as 00ff; 25600 / 257
        // is cut to 99, so 100 appears only at the end.
        QTest::newRow("257") << 257u << QStringList{"ff00", "00ff"} << QList<int>{0, 99, 100}
                             << "正在读Memory，起始地址：0x08000000，数据大小：0x101（257）字节";
        // An empty range succeeds without a frame, and progress stops at 0.
        QTest::newRow("0") << 0u << QStringList{} << QList<int>{0}
                           << "正在读Memory，起始地址：0x08000000，数据大小：0x0（0）字节";
    }

    void blocksAndProgress()
    {
        QFETCH(quint32, size);
        QFETCH(QStringList, lengths);
        QFETCH(QList<int>, steps);
        QFETCH(QString, message);
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        f.chip([](VirtualChip &c) {
            for (size_t i = 0; i < c.flash().size(); ++i)
                c.flash()[i] = uint8_t(i * 7);
            return 0;
        });
        f.messages.clear();
        QSignalSpy spy(&f.controller, &DeviceControler::sigUpdateProgress);
        const size_t from = f.frameCount();
        const JobResult result = f.controller.readMemoryRange({0x08000000, size});
        QVERIFY(result.ok);
        QCOMPARE(f.messageTexts(), QStringList{message});
        QCOMPARE(progress(spy), steps);
        QStringList lengthFrames;
        const QStringList frames = f.frames(from);
        // Length frames sit at 2, 5, 8, the third of each block's three.
        for (int i = 2; i < frames.size(); i += 3)
            lengthFrames << frames[i];
        QCOMPARE(lengthFrames, lengths);
        QByteArray expected;
        for (quint32 i = 0; i < size; ++i)
            expected.append(char(i * 7));
        QCOMPARE(result.data, expected);
        QCOMPARE(result.message, QString::fromLatin1(expected.toHex())); // the window's notification text
        // The last block asked for ends where the range does; none for an empty range.
        QCOMPARE(result.blockAddress + quint32(result.blockLength), size ? 0x08000000u + size : 0u);
    }

    void addressesOfTheBlocks()
    {
        ChipFixture f("VM32C200");
        QVERIFY(f.connect());
        const size_t from = f.frameCount();
        const JobResult result = f.controller.readMemoryRange({0x20000010, 600});
        QVERIFY(result.ok);
        const QStringList frames = f.frames(from);
        // This model takes the address low byte first, followed by the XOR of its four bytes:
        // 0x20000110 becomes 10 01 00 20, then 31.
        QCOMPARE((QStringList{frames[1], frames[4], frames[7]}),
                 (QStringList{"1000002030", "1001002031", "1002002032"}));
        QCOMPARE(result.data, QByteArray(600, '\0'));
    }

    void failureInTheSecondBlock()
    {
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        // The connect made read 1; the range's blocks are reads 2, 3 and 4.
        f.chip([](VirtualChip &c) { c.addFault(Fault::nack(0x11, 3, 2)); return 0; });
        const ReadRequest request{0x08000000, 600};
        const JobResult result = f.controller.readMemoryRange(request);
        QVERIFY(!result.ok);
        QCOMPARE(result.message, QStringLiteral("读Memory失败：读Memory地址指令执行失败，响应应答码错误"));
        // The refused block travels in the result; the request stays as asked.
        QCOMPARE(result.blockAddress, 0x08000100u);
        QCOMPARE(result.blockLength, 256);
        // These are the bytes of the first block, kept although the job failed; blockLength above
        // describes the refused second one.
        QCOMPARE(result.data.size(), 256);
        QCOMPARE(request.start, 0x08000000u);
    }

    void readProtectedFlash()
    {
        ChipFixture f("VM32C100");
        // Byte 0 holds RDP; it is changed and the chip reset before the connect, so the whole
        // session runs at that level.
        f.chip([](VirtualChip &c) { c.optionArea()[0] = 0xBB; c.reset(); return 0; });
        QVERIFY(f.connect()); // system memory stays readable
        const JobResult result = f.controller.readMemoryRange({0x08000000, 4});
        QVERIFY(!result.ok);
        QCOMPARE(result.message, QStringLiteral("读Memory失败：读Memory地址指令执行失败，响应应答码错误"));
    }
};

QTEST_GUILESS_MAIN(TestMemoryRead)
#include "tst_memory_read.moc"
